// The saved game file: three lines of number text, the reader of its values, and a writer
// that replaces the file only once the new one is whole on disk.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/file_replacement.h"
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

// The error an operation on the saved game reports for a system error number.
console::ErrorCode openForReadingError(int errorNumber);
console::ErrorCode openForWritingError(int errorNumber);
console::ErrorCode writeError(int errorNumber);

// The most a load looks at: a saved game is three short lines, and a larger file is refused
// at once instead of being read for as long as it goes on.
inline constexpr std::size_t kSaveFileLimit = 65536;

// The saved game's bytes as a load reads them.
struct SaveFileContent {
  unsigned char bytes[kSaveFileLimit];
  std::size_t size = 0;
  // A read failed after `size` bytes.
  bool readFailed = false;
};

// Opens the saved game and reads its whole content into `content`; the error of the open step
// when that fails. Only a regular file is opened, so that a device or a pipe in its place can
// never block or stream forever, and a file over the limit is refused as a bad file.
std::optional<console::ErrorCode> readSaveFile(const std::string& path, SaveFileContent& content);

// Writes a new saved game line by line and puts it in place whole (console::FileReplacement),
// with the errors of the saved game's steps.
class SaveFileWriter {
 public:
  // Creates the file's folder when missing, locks it and opens the new file; refuses to
  // replace a saved game that the user may not write.
  std::optional<console::ErrorCode> open(const std::string& path);
  bool isOpen() const { return file_.isOpen(); }
  std::optional<console::ErrorCode> writeLine(float value);
  // Flushes the new file to disk and renames it over the saved game; does nothing but
  // discard it when a line failed.
  std::optional<console::ErrorCode> commit();

 private:
  console::FileReplacement file_;
  bool lineFailed_ = false;
};

}  // namespace shell
