// Text in 40x25 cells of 8x8 pixels, and the standard text form of numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace console {

inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 40;

// The text cursor and colours; rows 1..24 scroll, row 25 can be written but never scrolls.
struct TextState {
  int foregroundColour = 15;
  int backgroundColour = 0;
  int cursorRow = 1;
  int cursorColumn = 1;
  bool pendingLineBreak = false;
  static constexpr int scrollTop = 1;
  static constexpr int scrollBottom = 24;
};

// Draws one 8x8 character at the cursor's cell in the text colours.
void drawCharacter(Screen& screen, const TextState& text, unsigned char c);
// Prints one item at the cursor without ending the line (fit rule, owed break, wrapping).
void printText(Screen& screen, TextState& text, std::string_view item);
// Ends a print statement with one line break.
void endLine(Screen& screen, TextState& text);
// Moves the cursor to the next row's start, scrolling rows 1..24 when it runs off row 24.
void lineBreak(Screen& screen, TextState& text);

// The text of a single-precision number: up to 7 significant digits, a leading space unless
// negative; held inline so that printing numbers allocates nothing.
struct NumberText {
  char chars[24] = {};
  int length = 0;
  std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};
NumberText numberText(float value);
// The same text without the leading space of a non-negative value.
NumberText plainNumberText(float value);

}  // namespace console
