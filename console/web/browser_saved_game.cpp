#include "console/web/browser_saved_game.h"

#include "console/web/files.h"

namespace console::web {

void BrowserSavedGame::read(SavedGameFound& found) {
  found.openError.reset();
  found.readFailed = false;
  // One byte past the limit is asked for too, so that a larger entry is seen as one.
  found.bytes.resize(kSavedGameLimit + 1);
  const int size = path_.empty() ? kUnreadableFile
                                 : kerbo2_page_read_file(path_.c_str(), found.bytes.data(),
                                                         static_cast<int>(found.bytes.size()));
  if (size >= 0 && static_cast<std::size_t>(size) <= kSavedGameLimit) {
    found.bytes.resize(static_cast<std::size_t>(size));
    return;
  }
  found.bytes.clear();
  // As on the desktop: nothing there, a file too large to be a saved game, or one that cannot
  // be read.
  found.openError = size == kNoFile           ? ErrorCode::fileNotFound
                    : size == kUnreadableFile ? ErrorCode::pathFileAccessError
                                              : ErrorCode::badFileName;
}

std::optional<ErrorCode> BrowserSavedGame::begin() {
  new_.clear();
  if (path_.empty()) return ErrorCode::pathNotFound;
  return std::nullopt;
}

std::optional<ErrorCode> BrowserSavedGame::write(std::string_view bytes) {
  new_ += bytes;
  return std::nullopt;
}

std::optional<ErrorCode> BrowserSavedGame::commit() {
  const int error =
      kerbo2_page_write_file(path_.c_str(), new_.data(), static_cast<int>(new_.size()));
  new_.clear();
  if (error != 0) return ErrorCode::pathFileAccessError;
  return std::nullopt;
}

}  // namespace console::web
