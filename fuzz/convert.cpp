// The conversions of the question-mark input and the value of a text, on any line: no crash,
// and the same line always gives the same outcome.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  for (auto kind : {zd::ValueKind::whole, zd::ValueKind::decimal, zd::ValueKind::text}) {
    zd::Converted first = zd::convertLine(line, kind);
    zd::Converted again = zd::convertLine(line, kind);
    if (first.outcome != again.outcome || first.whole != again.whole || first.text != again.text ||
        std::memcmp(&first.decimal, &again.decimal, sizeof first.decimal) != 0)
      std::abort();
    if (kind != zd::ValueKind::text && first.outcome == zd::Conversion::ok) {
      if (kind == zd::ValueKind::decimal && !std::isfinite(first.decimal)) std::abort();
    }
  }
  double value = zd::valueOfText(line);
  double valueAgain = zd::valueOfText(line);
  if (!(value == valueAgain || (std::isnan(value) && std::isnan(valueAgain)))) std::abort();
  if (std::isnan(value)) std::abort();
  return 0;
}
