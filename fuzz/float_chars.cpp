// The floating-point fallback of <charconv> against the library's own conversions: any text read
// the same way (outcome, length and value), and the value given by the input's first 8 bytes
// written the same way at every precision up to 120 and in both forms.
#include "model/float_chars.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The text forms the fallback reads: no "inf", "nan" or hexadecimal (the library reads those).
bool plainDecimal(std::string_view text) {
  for (char c : text)
    if ((c >= 'a' && c <= 'z' && c != 'e') || (c >= 'A' && c <= 'Z' && c != 'E')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (plainDecimal(text)) {
    double mine = -1, library = -1;
    auto a = zd::fallbackFloatFromChars(text.data(), text.data() + text.size(), mine);
    auto b = std::from_chars(text.data(), text.data() + text.size(), library);
    if (a.ec != b.ec || a.ptr != b.ptr) std::abort();
    if (std::memcmp(&mine, &library, sizeof mine) != 0) std::abort();
  }
  if (size >= 9) {
    double value;
    std::memcpy(&value, data, sizeof value);
    int precision = data[8] % 121;
    for (auto format : {std::chars_format::scientific, std::chars_format::fixed}) {
      if (format == std::chars_format::fixed && std::fabs(value) > 1e40) continue;
      char mine[1600], library[1600];
      auto a = zd::fallbackFloatToChars(mine, mine + sizeof mine, value, format, precision);
      auto b = std::to_chars(library, library + sizeof library, value, format, precision);
      if (a.ec != b.ec || (a.ptr - mine) != (b.ptr - library) ||
          std::memcmp(mine, library, static_cast<size_t>(a.ptr - mine)) != 0)
        std::abort();
    }
  }
  return 0;
}
