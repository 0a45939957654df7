#include "console/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/font_table.h"

namespace console {

void drawCharacter(Screen& screen, const TextState& text, unsigned char c) {
  const auto fg = static_cast<std::uint8_t>(text.foregroundColour);
  const auto bg = static_cast<std::uint8_t>(text.backgroundColour);
  const int x0 = 8 * (text.cursorColumn - 1), y0 = 8 * (text.cursorRow - 1);
  if (!Screen::onScreen(x0, y0)) return;
  const auto& glyph = kFont8x8[c];
  for (int row = 0; row < 8; ++row) {
    std::uint8_t* out = &screen.at(x0, y0 + row);
    for (int bit = 0; bit < 8; ++bit) out[bit] = (glyph[row] & (0x80 >> bit)) ? fg : bg;
  }
  screen.changed = true;
}

void lineBreak(Screen& screen, TextState& text) {
  text.cursorColumn = 1;
  text.cursorRow += 1;
  if (text.cursorRow > TextState::scrollBottom) {
    const int top = 8 * (TextState::scrollTop - 1), bottom = 8 * TextState::scrollBottom;
    std::memmove(&screen.at(0, top), &screen.at(0, top + 8),
                 static_cast<std::size_t>(bottom - top - 8) * kScreenWidth);
    screen.fillRows(bottom - 8, bottom - 1, static_cast<std::uint8_t>(text.backgroundColour));
    text.cursorRow = TextState::scrollBottom;
  }
}

void printText(Screen& screen, TextState& text, std::string_view item) {
  const int n = static_cast<int>(item.size());
  if (!text.pendingLineBreak && text.cursorColumn > 1 &&
      8 * (text.cursorColumn - 1) + 8 * n > kScreenWidth) {
    lineBreak(screen, text);
  }
  if (text.pendingLineBreak && n > 0) {
    text.pendingLineBreak = false;
    lineBreak(screen, text);
  }
  for (int i = 0; i < n; ++i) {
    drawCharacter(screen, text, static_cast<unsigned char>(item[i]));
    text.cursorColumn += 1;
    if (text.cursorColumn == kTextColumns + 1) {
      if (i + 1 < n) {
        lineBreak(screen, text);
      } else {
        text.cursorColumn = kTextColumns;
        text.pendingLineBreak = true;
      }
    }
  }
}

void endLine(Screen& screen, TextState& text) {
  text.pendingLineBreak = false;
  lineBreak(screen, text);
}

NumberText plainNumberText(float value) {
  NumberText out;
  auto put = [&out](char c) { out.chars[out.length++] = c; };
  if (value == 0.0f) {
    put('0');
    return out;
  }
  if (std::isnan(value) || std::isinf(value)) {
    // Game values are always finite; keep the text well defined anyway.
    const char* s = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
    while (*s) put(*s++);
    return out;
  }
  char sci[32];
  std::snprintf(sci, sizeof sci, "%.6e", std::fabs(static_cast<double>(value)));
  char digits[8];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 6);
  const int e = std::atoi(sci + 9);
  int k = 7;
  while (k > 1 && digits[k - 1] == '0') --k;
  if (value < 0) put('-');
  if (e >= 7 || e - k < -8) {
    put(digits[0]);
    if (k > 1) {
      put('.');
      for (int i = 1; i < k; ++i) put(digits[i]);
    }
    put('E');
    put(e < 0 ? '-' : '+');
    const int a = std::abs(e);
    if (a >= 100) put(static_cast<char>('0' + a / 100));
    put(static_cast<char>('0' + a / 10 % 10));
    put(static_cast<char>('0' + a % 10));
    return out;
  }
  if (e >= 0) {
    for (int i = 0; i <= e; ++i) put(i < k ? digits[i] : '0');
    if (k > e + 1) {
      put('.');
      for (int i = e + 1; i < k; ++i) put(digits[i]);
    }
  } else {
    put('.');
    for (int i = 0; i < -e - 1; ++i) put('0');
    for (int i = 0; i < k; ++i) put(digits[i]);
  }
  return out;
}

NumberText numberText(float value) {
  NumberText plain = plainNumberText(value);
  if (value < 0 || std::isnan(value)) return plain;
  NumberText out;
  out.chars[0] = ' ';
  std::memcpy(out.chars + 1, plain.chars, plain.length);
  out.length = plain.length + 1;
  return out;
}

}  // namespace console
