#pragma once
// The host error table lives in host/errors.h; this name stays for the image code until it moves.

#include "host/errors.h"

namespace zd {
using host::failureCodeOf;
}  // namespace zd
