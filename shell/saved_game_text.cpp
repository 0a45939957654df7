#include "shell/saved_game_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/text.h"

namespace shell {

namespace {

// Significant decimal digits kept for the conversion; later ones only scale the value.
constexpr int kMaxDigits = 64;
// Decimal exponents are clamped here: far beyond single precision, far from overflowing.
constexpr long long kExponentLimit = 1000000;
// The smallest magnitude that rounds to infinity in single precision.
constexpr double kSingleOverflow = 0x1.ffffffp127;

bool isSeparator(int c) { return c == ',' || c == '\r' || c == '\n'; }

int digitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

long long clampExponent(long long e) { return std::clamp(e, -kExponentLimit, kExponentLimit); }

// Turns a magnitude into single precision; false when it is too large.
bool toSingle(double magnitude, bool negative, float& out) {
  if (!(magnitude < kSingleOverflow)) return false;
  const float f = magnitude > FLT_MAX ? FLT_MAX : static_cast<float>(magnitude);
  out = negative ? -f : f;
  if (out == 0.0f) out = 0.0f;  // no negative zero in a field
  return true;
}

}  // namespace

console::NumberText formatSaveNumber(float value) { return console::plainNumberText(value); }

SaveLine saveFileLine(float value) {
  const console::NumberText text = formatSaveNumber(value);
  SaveLine line;
  std::memcpy(line.chars, text.chars, static_cast<std::size_t>(text.length));
  line.length = text.length;
  line.chars[line.length++] = '\r';
  line.chars[line.length++] = '\n';
  return line;
}

int SaveFileReader::peek() {
  if (ended_) return kEnd;
  if (lookahead_ == kNone) {
    int c = kEnd;
    if (position_ < size_) {
      c = data_[position_++];
    } else {
      readFailed_ = endIsReadError_;
    }
    if (c == kEnd || c == 26) {
      ended_ = true;
      return kEnd;
    }
    lookahead_ = c;
  }
  return lookahead_;
}

void SaveFileReader::skipRestOfItem() {
  for (;;) {
    const int c = peek();
    if (c == kEnd) return;
    if (c == ',') {
      advance();
      return;
    }
    if (c == '\r' || c == '\n') {
      advance();
      if (peek() == (c == '\r' ? '\n' : '\r')) advance();
      return;
    }
    if (c == ' ') {
      while (peek() == ' ') advance();
      const int next = peek();
      // A run of spaces before anything but a separator ends the item there.
      if (next != kEnd && !isSeparator(next)) return;
      continue;
    }
    advance();
  }
}

SaveRead SaveFileReader::readValue() {
  while (peek() == ' ') advance();
  if (peek() == kEnd) {
    if (readFailed_) return {0, console::ErrorCode::pathFileAccessError};
    return {0, console::ErrorCode::inputPastEndOfFile};
  }

  bool negative = false;
  bool sawDigit = false;
  bool overflow = false;
  double magnitude = 0;

  if (peek() == '&') {
    // &H hexadecimal or &O octal, a whole number in that base.
    advance();
    int base = 0;
    if (peek() == 'H' || peek() == 'h') base = 16;
    if (peek() == 'O' || peek() == 'o') base = 8;
    if (base != 0) {
      advance();
      while (digitValue(peek()) < base) {
        sawDigit = true;
        if (!overflow) {
          magnitude = magnitude * base + digitValue(peek());
          overflow = !(magnitude < kSingleOverflow);
        }
        advance();
      }
    }
  } else {
    // Sign, digits, point and digits, exponent; the value is the significant digits kept
    // times ten to `scale`.
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      advance();
    }
    char digits[kMaxDigits + 1];
    int count = 0;
    long long scale = 0;
    auto takeDigits = [&](bool fraction) {
      while (peek() >= '0' && peek() <= '9') {
        const char d = static_cast<char>(peek());
        sawDigit = true;
        if (count == 0 && d == '0') {
          if (fraction) scale = clampExponent(scale - 1);
        } else if (count < kMaxDigits) {
          digits[count++] = d;
          if (fraction) scale = clampExponent(scale - 1);
        } else if (!fraction) {
          scale = clampExponent(scale + 1);
        }
        advance();
      }
    };
    takeDigits(false);
    if (peek() == '.') {
      advance();
      takeDigits(true);
    }
    if (peek() == 'E' || peek() == 'e' || peek() == 'D' || peek() == 'd') {
      advance();
      bool negativeExponent = false;
      if (peek() == '+' || peek() == '-') {
        negativeExponent = peek() == '-';
        advance();
      }
      long long exponent = 0;
      while (peek() >= '0' && peek() <= '9') {
        exponent = clampExponent(exponent * 10 + (peek() - '0'));
        advance();
      }
      scale = clampExponent(scale + (negativeExponent ? -exponent : exponent));
    }
    if (count > 0) {
      digits[count] = '\0';
      char text[kMaxDigits + 16];
      std::snprintf(text, sizeof text, "%se%lld", digits, scale);
      magnitude = std::strtod(text, nullptr);
      overflow = !(magnitude < kSingleOverflow);
    }
  }

  skipRestOfItem();
  SaveRead read;
  if (!sawDigit) return read;
  if (overflow || !toSingle(magnitude, negative, read.value)) {
    read.value = 0;
    read.error = console::ErrorCode::overflow;
  }
  return read;
}

std::array<SaveRead, 3> readSaveValues(const unsigned char* data, std::size_t size) {
  SaveFileReader reader(data, size);
  std::array<SaveRead, 3> values;
  for (SaveRead& value : values) value = reader.readValue();
  return values;
}

}  // namespace shell
