#pragma once
// The keys that a terminal's description names, by terminfo capability. Their strings are added
// to the key decoder's table when the front end starts, beside the built-in forms of the common
// terminals, so that a key works whichever of its usual forms the terminal sends.

#include <span>

#include "model/keys.h"

namespace zd {

struct DescribedKey {
  const char* capability;  // terminfo name of the key string
  Key key;
};

std::span<const DescribedKey> describedKeys();

}  // namespace zd
