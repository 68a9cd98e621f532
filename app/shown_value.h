#pragma once
// How a setting of the command line or of a DOSBox configuration that the program cannot accept
// is reported: one WrongSetting line, with every value it quotes kept short and printable.

#include <string>
#include <string_view>

#include "console/frontend.h"

namespace zd {

// The longest part of a value that a message shows.
inline constexpr size_t shownValueLimit = 200;

// value as a message shows it: control characters as '?', and past shownValueLimit bytes cut at
// a character boundary with "..." after it.
std::string shownValue(std::string_view value);

}  // namespace zd
