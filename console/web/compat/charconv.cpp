#include "console/web/compat/charconv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when [p, last) starts with `word`, whatever its case.
bool startsWithWord(const char* p, const char* last, const char* word) {
  const std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(last - p) < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] + 32) : p[i];
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

_LIBCPP_BEGIN_NAMESPACE_STD

from_chars_result from_chars(const char* first, const char* last, double& value, chars_format) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  if (startsWithWord(p, last, "inf") || startsWithWord(p, last, "nan")) {
    const bool nan = startsWithWord(p, last, "nan");
    p += 3;
    if (!nan && startsWithWord(p, last, "inity")) p += 5;
    if (nan && p < last && *p == '(') {
      const char* q = p + 1;
      while (q < last &&
             (isDigit(*q) || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
        ++q;
      if (q < last && *q == ')') p = q + 1;
    }
    const double special = nan ? std::nan("") : HUGE_VAL;
    value = negative ? -special : special;
    return {p, errc{}};
  }
  const char* digits = p;
  while (p < last && isDigit(*p)) ++p;
  bool any = p > digits;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    while (p < last && isDigit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) return {first, errc::invalid_argument};
  // An exponent counts only when digits follow it.
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && isDigit(*q)) {
      while (q < last && isDigit(*q)) ++q;
      p = q;
    }
  }
  const std::string text(first, p);
  errno = 0;
  const double parsed = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (std::isinf(parsed) || parsed == 0.0)) {
    return {p, errc::result_out_of_range};
  }
  value = parsed;
  return {p, errc{}};
}

to_chars_result to_chars(char* first, char* last, double value) {
  char text[64];
  int length = 0;
  if (std::isnan(value)) {
    length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-nan" : "nan");
  } else if (std::isinf(value)) {
    length = std::snprintf(text, sizeof text, "%s", value < 0 ? "-inf" : "inf");
  } else if (value == 0.0) {
    length = std::snprintf(text, sizeof text, "%s", std::signbit(value) ? "-0" : "0");
  } else {
    // The fewest significant digits that read back exactly, and their decimal exponent.
    char scientific[40];
    int precision = 1;
    for (; precision <= 17; ++precision) {
      std::snprintf(scientific, sizeof scientific, "%.*e", precision - 1, value);
      if (std::strtod(scientific, nullptr) == value) break;
    }
    const char* p = scientific;
    std::string sign;
    if (*p == '-') {
      sign = "-";
      ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p) {
      if (isDigit(*p)) digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    const int count = static_cast<int>(digits.size());
    std::string sci = sign + digits.substr(0, 1);
    if (count > 1) sci += "." + digits.substr(1);
    char exponentText[8];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    sci += exponentText;
    std::string fixed = sign;
    if (exponent >= 0) {
      if (count - 1 <= exponent) {
        fixed += digits + std::string(static_cast<std::size_t>(exponent - (count - 1)), '0');
      } else {
        fixed += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                 digits.substr(static_cast<std::size_t>(exponent + 1));
      }
    } else {
      fixed += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const std::string& best = sci.size() < fixed.size() ? sci : fixed;
    length = std::snprintf(text, sizeof text, "%s", best.c_str());
  }
  if (length < 0 || last - first < length) return {last, errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, errc{}};
}

_LIBCPP_END_NAMESPACE_STD
