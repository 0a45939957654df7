// Where a session keeps the saved game. The game reads and writes it only through the console
// device, which hands each step to the session's store: the player's own file, or a copy in
// memory that a replay plays against, so that a replay never touches the player's saved game.
//
// A platform provides its own store by implementing SavedGameStore and handing it to the
// console device (ConsoleDevice::useSavedGameStore) before the game starts. Every call comes
// from the game thread, one save or load at a time, and may take as long as the platform needs
// (a page suspends the game's stack while the browser's storage answers). A load is one call
// that reads the whole content at that moment; a save is begin, its lines, and commit (or
// discard), and the content changes only at the commit, whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "console/files/file_replacement.h"
#include "console/files/kept_paths.h"

namespace console {

// The most a load looks at: a saved game is three short lines, and a larger file is refused
// as a bad file at once instead of being read for as long as it goes on.
inline constexpr std::size_t kSavedGameLimit = 65536;

// What a load found: the error of the open step, or the bytes (at most kSavedGameLimit).
struct SavedGameFound {
  std::optional<ErrorCode> openError;
  std::string bytes;
  // A read failed after `bytes`.
  bool readFailed = false;

  bool operator==(const SavedGameFound&) const = default;
};

// What a load finds where there is no saved game at all.
inline SavedGameFound noSavedGame() { return {ErrorCode::fileNotFound, {}, false}; }

class SavedGameStore {
 public:
  virtual ~SavedGameStore() = default;
  // Reads the whole saved game into `found` (its buffer is reused).
  virtual void read(SavedGameFound& found) = 0;
  // Begins a new saved game: the open step of a save; its error, if any.
  virtual std::optional<ErrorCode> begin() = 0;
  // Adds one line's bytes to the new saved game; the write step's error, if any.
  virtual std::optional<ErrorCode> write(std::string_view bytes) = 0;
  // Puts the new saved game in place whole; its error, and the old one kept, when it cannot.
  virtual std::optional<ErrorCode> commit() = 0;
  // Drops a new saved game that is not to be kept; the old one stays.
  virtual void discard() = 0;
};

// The player's own saved game: one file, read only when it is a regular file of at most
// kSavedGameLimit bytes and never waited on, replaced whole (FileReplacement) at a save; a
// symbolic link is written through only where keptFilePlace allows, to a saved game.
class SavedGameFile final : public SavedGameStore {
 public:
  // `path` empty: savedGamePath() as it is at each load and save.
  explicit SavedGameFile(std::string path = {}) : path_(std::move(path)) {}
  void read(SavedGameFound& found) override;
  std::optional<ErrorCode> begin() override;
  std::optional<ErrorCode> write(std::string_view bytes) override;
  std::optional<ErrorCode> commit() override;
  void discard() override { file_.discard(); }

 private:
  std::string path() const;

  std::string path_;
  FileReplacement file_;
};

// A copy in memory: loads read it and saves change only it. A replay's recording sets what it
// holds and how the steps of a save end, so that the replay meets what the recorded session met.
class SavedGameCopy final : public SavedGameStore {
 public:
  // From now on loads find `found`.
  void set(const SavedGameFound& found) { content_ = found; }
  // The `step`th call of the next save (1 is begin, then each write, then commit) fails with
  // `code`.
  void failSaveStep(int step, ErrorCode code) { failures_.push_back({step, code}); }

  void read(SavedGameFound& found) override { found = content_; }
  std::optional<ErrorCode> begin() override;
  std::optional<ErrorCode> write(std::string_view bytes) override;
  std::optional<ErrorCode> commit() override;
  void discard() override;

 private:
  std::optional<ErrorCode> nextStep();

  struct Failure {
    int step;
    ErrorCode code;
  };
  SavedGameFound content_ = noSavedGame();
  std::string new_;
  std::vector<Failure> failures_;
  int step_ = 0;
};

// What a script says of the saved game at its moment: what loads find from now on, or that a
// step of the next save fails.
struct SavedGameNote {
  enum class Kind : unsigned char { found, saveFailure };
  Kind kind = Kind::found;
  SavedGameFound found;  // found
  int step = 0;          // saveFailure: as SavedGameCopy::failSaveStep takes it
  ErrorCode code = ErrorCode::pathFileAccessError;
};

// Reads the saved game at `path` as SavedGameFile does: only a regular file of at most
// kSavedGameLimit bytes, never waited on.
void readSavedGameFile(const std::string& path, SavedGameFound& found);
// Whether `bytes` can be a saved game: at most kSavedGameLimit bytes of text lines (printable
// ASCII, tabs, line ends and the end-of-file mark some editors add). A file a link leads to
// is replaced by a save only when it is one.
bool isSavedGameText(std::string_view bytes);

// The error a step of the saved game reports for a system error number.
ErrorCode openForReadingError(int errorNumber);
ErrorCode openForWritingError(int errorNumber);
ErrorCode writeError(int errorNumber);

}  // namespace console
