#include "model/numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "model/failure.h"
#include "model/float_chars.h"

// Everything here formats and parses through <charconv> (float_chars.h for floating point): the
// terminal front end switches the C library to the user's locale, and a decimal comma must never
// reach a screen or a file.

namespace zd {

namespace {

Text wholeDigits(long long magnitude) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
  return Text(buf, res.ptr);
}

// The 7 significant digits of a positive finite value, rounded half up from its exact binary
// value, without trailing zeros; power is the decimal exponent of the first digit.
struct Significant {
  Text digits;
  int power = 0;
};

Significant sevenDigits(double magnitude) {
  Significant s;
  if (magnitude == std::floor(magnitude) && magnitude < 1e7) {
    // Whole values of up to 7 digits are their own decimal expansion; the common case, and far
    // cheaper than expanding the binary value.
    s.digits = wholeDigits(static_cast<long long>(magnitude));
    s.power = static_cast<int>(s.digits.size()) - 1;
  } else {
    // 120 places hold the complete expansion of every single-precision value, so the digits
    // are exact and none of them has been rounded yet; printf-style rounding (half to even on
    // exact ties) would be wrong here.
    char buf[160];
    auto res = floatToChars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 120);
    std::string_view out(buf, static_cast<size_t>(res.ptr - buf));
    s.digits.push_back(out[0]);
    s.digits.append(out.substr(2, 6));
    size_t e = out.find('e');
    int power = 0;
    std::from_chars(out.data() + e + 2, out.data() + out.size(), power);
    s.power = out[e + 1] == '-' ? -power : power;
    if (out[8] >= '5') {
      size_t i = s.digits.size();
      while (i > 0 && s.digits[i - 1] == '9') s.digits[--i] = '0';
      if (i == 0) {
        s.digits.insert(s.digits.begin(), '1');
        s.digits.pop_back();
        ++s.power;
      } else {
        ++s.digits[i - 1];
      }
    }
  }
  size_t last = s.digits.find_last_not_of('0');
  s.digits.resize(last == Text::npos ? 1 : last + 1);
  return s;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int digitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  return d < base ? d : -1;
}

// What the number at the start of a text looked like. The question-mark input and the value of
// a text read the same syntax; only what they do with the rest of the line differs.
struct Scanned {
  bool found = false;  // at least one digit was read
  double value = 0;
  size_t end = 0;  // just past the number and its type letter; 0 when none was found
  bool pointOrExponent = false;
  bool radixBeyond16Bits = false;  // an &H or &O number above 65535
  char typeLetter = 0;
};

Scanned scanNumber(std::string_view s) {
  Scanned r;
  size_t i = 0;
  size_t end = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && isBlank(s[i])) ++i;
  };
  auto take = [&] { end = ++i; };

  skipBlanks();
  if (i < s.size() && s[i] == '&') {
    take();
    skipBlanks();
    int base = 8;
    if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
      base = 16;
      take();
    } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
      take();
    }
    double v = 0;
    for (skipBlanks(); i < s.size() && digitValue(s[i], base) >= 0; skipBlanks()) {
      v = v * base + digitValue(s[i], base);
      r.found = true;
      take();
    }
    // Up to 16 bits the digits are the bit pattern of a whole number.
    if (v <= 65535) {
      r.value = v >= 32768 ? v - 65536 : v;
    } else {
      r.value = v;
      r.radixBeyond16Bits = true;
    }
  } else {
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negative = s[i] == '-';
      take();
    }
    Text digits;  // significant digits, leading zeros dropped
    long long afterPoint = 0;
    bool point = false;
    long long exponent = 0;
    for (skipBlanks(); i < s.size(); skipBlanks()) {
      char c = s[i];
      if (c >= '0' && c <= '9') {
        if (!digits.empty() || c != '0') digits.push_back(c);
        if (point) ++afterPoint;
        r.found = true;
        take();
      } else if (c == '.' && !point) {
        point = true;
        r.pointOrExponent = true;
        take();
      } else if (r.found && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
        r.pointOrExponent = true;
        take();
        skipBlanks();
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
          negativeExponent = s[i] == '-';
          take();
        }
        // Clamped far beyond any double's range so a long run of digits cannot overflow.
        for (skipBlanks(); i < s.size() && s[i] >= '0' && s[i] <= '9'; skipBlanks()) {
          exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000'000LL);
          take();
        }
        if (negativeExponent) exponent = -exponent;
        break;
      } else {
        break;
      }
    }
    if (!digits.empty()) {
      long long power = exponent - afterPoint;
      digits.push_back('e');
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, power);
      digits.append(buf, res.ptr);
      double v = 0;
      auto parsed = floatFromChars(digits.data(), digits.data() + digits.size(), v);
      if (parsed.ec == std::errc::result_out_of_range) {
        long long significant = static_cast<long long>(digits.find('e'));
        v = power + significant > 0 ? HUGE_VAL : 0.0;
      }
      r.value = negative ? -v : v;
    }
  }

  if (!r.found) return Scanned{};
  skipBlanks();
  if (i < s.size() && (s[i] == '%' || s[i] == '&' || s[i] == '!' || s[i] == '#')) {
    r.typeLetter = s[i];
    take();
  }
  r.end = end;
  if (r.value == 0) r.value = 0;  // no negative zero
  return r;
}

bool within(double v, double low, double high) {
  return v >= low && v <= high;
}

// The largest double that still rounds to a finite single: above FLT_MAX by less than half its
// last place. The tie itself goes to infinity (FLT_MAX's significand is odd).
constexpr double singleLimit = static_cast<double>(FLT_MAX) + 0x1p103;

Converted convertNumber(std::string_view line, ValueKind kind) {
  Converted c;
  Scanned n = scanNumber(line);
  size_t i = n.end;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size()) {
    c.outcome = Conversion::notReadable;
    return c;
  }
  bool outOfRange = n.radixBeyond16Bits;
  if (n.typeLetter == '%') {
    outOfRange |= n.pointOrExponent || !within(n.value, -32768, 32767);
  } else if (n.typeLetter == '&') {
    outOfRange |= n.pointOrExponent || !within(n.value, -2147483648.0, 2147483647.0);
  }
  if (kind == ValueKind::whole) {
    double rounded = std::nearbyint(n.value);
    outOfRange |= !within(rounded, -32768, 32767);
    if (!outOfRange) c.whole = static_cast<int16_t>(rounded);
  } else {
    outOfRange |= !(std::fabs(n.value) < singleLimit);
    if (!outOfRange) c.decimal = static_cast<float>(n.value);
  }
  if (outOfRange) c.outcome = Conversion::outOfRange;
  return c;
}

bool isLeadingTextBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

Converted convertText(std::string_view line) {
  Converted c;
  size_t i = 0;
  while (i < line.size() && isLeadingTextBlank(line[i])) ++i;
  std::string_view rest = line.substr(i);
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      c.text = Text(rest.substr(1));
      return c;
    }
    c.text = Text(rest.substr(1, close - 1));
    for (char after : rest.substr(close + 1)) {
      if (!isBlank(after)) {
        c.outcome = Conversion::notReadable;
        c.text.clear();
        break;
      }
    }
    return c;
  }
  if (rest.find(',') != std::string_view::npos) {
    c.outcome = Conversion::notReadable;
    return c;
  }
  c.text = trimRight(rest);
  return c;
}

}  // namespace

Text textForm(int16_t value) {
  long long v = value;
  return (v < 0 ? "-" : " ") + wholeDigits(v < 0 ? -v : v);
}

Text textForm(float value) {
  Text out(1, value < 0 ? '-' : ' ');
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return out + "INF";
  if (value == 0) return " 0";
  Significant s = sevenDigits(std::fabs(static_cast<double>(value)));
  int n = static_cast<int>(s.digits.size());
  int e = s.power - (n - 1);  // power of ten of the last digit
  if (e >= -7 && e <= 7 && n + e <= 7) {
    if (e >= 0) {
      out += s.digits;
      out.append(static_cast<size_t>(e), '0');
    } else if (n + e >= 1) {
      out.append(s.digits, 0, static_cast<size_t>(n + e));
      out += '.';
      out.append(s.digits, static_cast<size_t>(n + e));
    } else {
      out += '.';
      out.append(static_cast<size_t>(-(n + e)), '0');
      out += s.digits;
    }
  } else {
    out += s.digits[0];
    if (n > 1) {
      out += '.';
      out.append(s.digits, 1);
    }
    out += 'E';
    out += s.power < 0 ? '-' : '+';
    Text power = wholeDigits(std::abs(s.power));
    if (power.size() < 2) out += '0';
    out += power;
  }
  return out;
}

Text printForm(int16_t value) {
  return textForm(value) + ' ';
}
Text printForm(float value) {
  return textForm(value) + ' ';
}

int16_t roundToWhole(double value) {
  // The default rounding mode is to nearest with ties to even, which is the rule wanted here.
  double rounded = std::nearbyint(value);
  if (!within(rounded, -32768, 32767)) fail(code::overflow, step::numberRange);
  return static_cast<int16_t>(rounded);
}

Text formatWidthField(float value) {
  if (!std::isfinite(value))
    return Text("%") + (value < 0 ? "-" : "") + (std::isnan(value) ? "NAN" : "INF");
  double magnitude = std::fabs(static_cast<double>(value));
  Text whole;
  int tenth = 0;
  if (magnitude >= 0x1p23) {
    // Every single this large is a whole number.
    char buf[64];
    auto res = floatToChars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 0);
    whole.assign(buf, res.ptr);
  } else {
    // Exact: a 24-bit significand times 10 fits a double, and so does the difference below.
    double tenths = magnitude * 10;
    double rounded = std::floor(tenths);
    if (tenths - rounded >= 0.5) rounded += 1;
    auto count = static_cast<long long>(rounded);
    whole = wholeDigits(count / 10);
    tenth = static_cast<int>(count % 10);
  }
  bool negative = value < 0 && (whole != "0" || tenth != 0);
  Text body = (negative ? "-" : "") + whole + '.' + static_cast<char>('0' + tenth);
  if (body.size() > 4) return '%' + body;
  return Text(4 - body.size(), ' ') + body;
}

double valueOfText(std::string_view text) {
  return scanNumber(text).value;
}

Converted convertLine(std::string_view line, ValueKind kind) {
  Converted c = kind == ValueKind::text ? convertText(line) : convertNumber(line, kind);
  c.blank = std::all_of(line.begin(), line.end(), isBlank);
  return c;
}

}  // namespace zd
