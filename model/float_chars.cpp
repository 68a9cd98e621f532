#include "model/float_chars.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>
#include <version>

// Some standard libraries (emscripten's libc++ among them) declare the floating-point overloads
// of <charconv> but do not provide them. The fallback works from the exact decimal expansion of
// the binary value, so it rounds as the library does: once, at the last place asked for, half to
// even on exact ties (printf's rule in the default rounding mode).

namespace zd {

namespace {

// A non-negative whole number in base 10^9 limbs, least significant first: enough to expand
// every double exactly (at most 767 significant digits).
class Decimal {
 public:
  explicit Decimal(uint64_t value) {
    do {
      limbs_.push_back(static_cast<uint32_t>(value % base));
      value /= base;
    } while (value != 0);
  }

  // Multiplies by factor^count, in steps whose products still fit 64 bits.
  void multiplyByPower(uint32_t factor, uint32_t stepFactor, int stepCount, int count) {
    for (; count >= stepCount; count -= stepCount) multiply(stepFactor);
    uint32_t rest = 1;
    for (; count > 0; --count) rest *= factor;
    multiply(rest);
  }

  std::string digits() const {
    std::string out = std::to_string(limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      std::string limb = std::to_string(limbs_[i]);
      out.append(9 - limb.size(), '0');
      out += limb;
    }
    return out;
  }

 private:
  static constexpr uint32_t base = 1'000'000'000;

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product % base);
      carry = product / base;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % base));
      carry /= base;
    }
  }

  std::vector<uint32_t> limbs_;
};

// A positive finite value as digits (no leading zeros) times 10^-places.
struct Expansion {
  std::string digits;
  int places = 0;
};

Expansion expand(double magnitude) {
  int exponent = 0;
  double fraction = std::frexp(magnitude, &exponent);
  // 53 bits hold every significand, subnormal ones included, so the scaling is exact.
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int power2 = exponent - 53;
  Decimal number(mantissa);
  Expansion e;
  if (power2 >= 0) {
    number.multiplyByPower(2, uint32_t{1} << 29, 29, power2);
  } else {
    // m * 2^-k = m * 5^k / 10^k
    number.multiplyByPower(5, 1'220'703'125, 13, -power2);  // 5^13
    e.places = -power2;
  }
  e.digits = number.digits();
  return e;
}

// Rounds the digit string to its first keep digits (keep >= 0), half to even; returns whether
// the rounding carried out of the first digit (the kept digits are then "1" and zeros, one more
// than before, and the caller's place of the first digit moves up by one).
bool roundDigits(std::string& digits, size_t keep) {
  if (digits.size() <= keep) return false;
  char first = digits[keep];
  bool up = first > '5';
  if (first == '5') {
    bool beyond = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    bool odd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
    up = beyond || odd;
  }
  digits.resize(keep);
  if (!up) return false;
  size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    return true;
  }
  ++digits[i - 1];
  return false;
}

std::string scientific(double magnitude, int precision) {
  std::string digits = "0";
  int power = 0;
  if (magnitude != 0) {
    Expansion e = expand(magnitude);
    digits = e.digits;
    power = static_cast<int>(digits.size()) - 1 - e.places;
    if (roundDigits(digits, static_cast<size_t>(precision) + 1)) {
      digits.pop_back();
      ++power;
    }
  }
  digits.resize(static_cast<size_t>(precision) + 1, '0');
  std::string out(1, digits[0]);
  if (precision > 0) out += '.' + digits.substr(1);
  out += power < 0 ? "e-" : "e+";
  std::string exponent = std::to_string(std::abs(power));
  if (exponent.size() < 2) out += '0';
  return out + exponent;
}

std::string fixed(double magnitude, int precision) {
  std::string digits = "0";
  int places = 0;
  if (magnitude != 0) {
    Expansion e = expand(magnitude);
    digits = e.digits;
    places = e.places;
  }
  // At least one digit before the point.
  if (digits.size() <= static_cast<size_t>(places))
    digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  if (places > precision) {
    size_t whole = digits.size() - static_cast<size_t>(places);
    roundDigits(digits, whole + static_cast<size_t>(precision));
  } else {
    digits.append(static_cast<size_t>(precision - places), '0');
  }
  size_t whole = digits.size() - static_cast<size_t>(precision);
  std::string out = digits.substr(0, whole);
  if (precision > 0) out += '.' + digits.substr(whole);
  return out;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::to_chars_result fallbackFloatToChars(char* first, char* last, double value,
                                          std::chars_format format, int precision) {
  std::string out = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  if (std::isnan(value))
    out += "nan";
  else if (std::isinf(value))
    out += "inf";
  else if (format == std::chars_format::fixed)
    out += fixed(magnitude, std::max(precision, 0));
  else
    out += scientific(magnitude, std::max(precision, 0));
  if (out.size() > static_cast<size_t>(last - first)) return {last, std::errc::value_too_large};
  return {std::copy(out.begin(), out.end(), first), std::errc{}};
}

std::from_chars_result fallbackFloatFromChars(const char* first, const char* last, double& value) {
  const char* p = first;
  bool negative = p != last && *p == '-';
  if (negative) ++p;
  // The digits without the point, leading zeros dropped, and the power of ten of the last one:
  // strtod then never meets a radix character, whatever the C library's locale.
  std::string digits;
  long long power = 0;
  bool anyDigit = false;
  bool point = false;
  for (; p != last; ++p) {
    if (isDigit(*p)) {
      anyDigit = true;
      if (!digits.empty() || *p != '0') digits.push_back(*p);
      if (point) --power;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = q != last && *q == '-';
    if (q != last && (*q == '-' || *q == '+')) ++q;
    if (q != last && isDigit(*q)) {
      long long exponent = 0;
      // Clamped far beyond any double's range so that no run of digits overflows.
      for (; q != last && isDigit(*q); ++q)
        exponent = std::min(exponent * 10 + (*q - '0'), 1'000'000'000LL);
      power += negativeExponent ? -exponent : exponent;
      p = q;
    }
  }
  if (digits.empty()) {
    value = negative ? -0.0 : 0.0;
    return {p, std::errc{}};
  }
  std::string text = digits + 'e' + std::to_string(power);
  double result = std::strtod(text.c_str(), nullptr);
  if (std::isinf(result) || result == 0) return {p, std::errc::result_out_of_range};
  value = negative ? -result : result;
  return {p, std::errc{}};
}

#if defined(__cpp_lib_to_chars)

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
  return std::to_chars(first, last, value, format, precision);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}

#else

std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision) {
  return fallbackFloatToChars(first, last, value, format, precision);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
  return fallbackFloatFromChars(first, last, value);
}

#endif

}  // namespace zd
