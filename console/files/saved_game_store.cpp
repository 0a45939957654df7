#include "console/files/saved_game_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace console {

ErrorCode openForReadingError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return ErrorCode::fileNotFound;
    case ENOTDIR:
    case ELOOP:
      return ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
      return ErrorCode::permissionDenied;
    case ENAMETOOLONG:
      return ErrorCode::badFileName;
    default:
      return ErrorCode::pathFileAccessError;
  }
}

ErrorCode openForWritingError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::permissionDenied;
    case ENAMETOOLONG:
      return ErrorCode::badFileName;
    default:
      return ErrorCode::pathFileAccessError;
  }
}

ErrorCode writeError(int errorNumber) {
  if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS) {
    return ErrorCode::permissionDenied;
  }
  return ErrorCode::pathFileAccessError;
}

void readSavedGameFile(const std::string& where, SavedGameFound& found) {
  found.openError.reset();
  found.bytes.clear();
  found.readFailed = false;
  if (where.empty()) {
    found.openError = ErrorCode::pathNotFound;
    return;
  }
  // Only a regular file is read, so that a device or a pipe in its place can never block or
  // stream forever, and a file over the limit is refused as a bad file.
  const int fd = ::open(where.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    found.openError = openForReadingError(errno);
    return;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    found.openError = ErrorCode::pathFileAccessError;
  } else if (info.st_size > static_cast<off_t>(kSavedGameLimit)) {
    found.openError = ErrorCode::badFileName;
  } else {
    // One byte past the limit is asked for too: a file can grow, and some report no size.
    found.bytes.resize(kSavedGameLimit + 1);
    std::size_t size = 0;
    for (;;) {
      const ssize_t n = ::read(fd, found.bytes.data() + size, found.bytes.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        found.readFailed = true;
        break;
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
      if (size > kSavedGameLimit) {
        size = 0;
        found.openError = ErrorCode::badFileName;
        break;
      }
    }
    found.bytes.resize(size);
  }
  ::close(fd);
}

bool isSavedGameText(std::string_view bytes) {
  return bytes.size() <= kSavedGameLimit && std::all_of(bytes.begin(), bytes.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\r' || c == '\n' ||
                  byte == 26;
         });
}

// ---- The player's file.

std::string SavedGameFile::path() const { return path_.empty() ? savedGamePath() : path_; }

void SavedGameFile::read(SavedGameFound& found) { readSavedGameFile(path(), found); }

std::optional<ErrorCode> SavedGameFile::begin() {
  // A linked saved game (kept in a synced folder, say) is rewritten where it is, and the link
  // kept, where that is safe (see keptFilePlace): a link to anything but a file (a device, a
  // pipe, a folder) is a file the game cannot use, and one another user made, or that leads to
  // another user's file, is a file the user may not write.
  const KeptFilePlace place = keptFilePlace(path());
  switch (place.refusal) {
    case LinkRefusal::none:
      break;
    case LinkRefusal::loop:
      return openForWritingError(ELOOP);
    case LinkRefusal::notAFile:
      return ErrorCode::pathFileAccessError;
    case LinkRefusal::othersLink:
    case LinkRefusal::othersFile:
      return ErrorCode::permissionDenied;
  }
  if (const int error = file_.open(place.path)) return openForWritingError(error);
  if (place.linked) {
    // What a link leads to is replaced only when it is no file yet or looks like a saved game,
    // so that a link to a large or foreign file never loses it.
    SavedGameFound found;
    readSavedGameFile(place.path, found);
    const bool savedGame = found.openError ? *found.openError == ErrorCode::fileNotFound
                                           : !found.readFailed && isSavedGameText(found.bytes);
    if (!savedGame) {
      file_.discard();
      return ErrorCode::permissionDenied;
    }
  }
  return std::nullopt;
}

std::optional<ErrorCode> SavedGameFile::write(std::string_view bytes) {
  if (const int error = file_.write(bytes.data(), bytes.size())) return writeError(error);
  return std::nullopt;
}

std::optional<ErrorCode> SavedGameFile::commit() {
  if (const int error = file_.commit()) return writeError(error);
  return std::nullopt;
}

// ---- The copy in memory.

std::optional<ErrorCode> SavedGameCopy::nextStep() {
  ++step_;
  const auto failure = std::find_if(failures_.begin(), failures_.end(),
                                    [this](const Failure& f) { return f.step == step_; });
  if (failure == failures_.end()) return std::nullopt;
  return failure->code;
}

std::optional<ErrorCode> SavedGameCopy::begin() {
  new_.clear();
  step_ = 0;
  return nextStep();
}

std::optional<ErrorCode> SavedGameCopy::write(std::string_view bytes) {
  if (const auto error = nextStep()) return error;
  new_ += bytes;
  return std::nullopt;
}

std::optional<ErrorCode> SavedGameCopy::commit() {
  const auto error = nextStep();
  if (!error) content_ = {std::nullopt, new_, false};
  discard();
  return error;
}

void SavedGameCopy::discard() {
  // The failures told of belong to this save alone.
  new_.clear();
  failures_.clear();
  step_ = 0;
}

}  // namespace console
