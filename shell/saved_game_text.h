// The saved game file's content: three lines of number text, and the reader of its values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/errors.h"
#include "console/text.h"

namespace shell {

// The number text of a value as the file holds it: the screen's number text without its
// leading space.
console::NumberText formatSaveNumber(float value);

// One line of the file: the number text of a value followed by CR LF.
struct SaveLine {
  char chars[32] = {};
  int length = 0;
  std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};
SaveLine saveFileLine(float value);

// A value read from the file; on an error the value is 0.
struct SaveRead {
  float value = 0;
  std::optional<console::ErrorCode> error;
};

// Reads values one item at a time from the file's bytes in memory; byte 26 and the end of the
// data both end the file. `endIsReadError` marks data cut short by a failed read, whose end
// reports a failed read rather than the end of the file.
class SaveFileReader {
 public:
  SaveFileReader(const unsigned char* data, std::size_t size, bool endIsReadError = false)
      : data_(data), size_(size), endIsReadError_(endIsReadError) {}

  // Reads the next value and skips the rest of its item up to and including its separator.
  SaveRead readValue();

 private:
  static constexpr int kEnd = -1;
  static constexpr int kNone = -2;

  int peek();
  void advance() { lookahead_ = kNone; }
  void skipRestOfItem();

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool endIsReadError_ = false;
  std::size_t position_ = 0;
  int lookahead_ = kNone;
  bool ended_ = false;
  bool readFailed_ = false;
};

// Reads the three values of a whole file held in memory, each as the game loads it.
std::array<SaveRead, 3> readSaveValues(const unsigned char* data, std::size_t size);

}  // namespace shell
