// The saved game as one session's game reaches it: the store it plays against (the player's
// file, a platform's own store, or a replay's copy in memory), the save in progress, and what
// the session's recording must tell of both so that its replay meets the same saved game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/files/saved_game_store.h"
#include "console/script/recorder.h"

namespace console {

class SavedGameSession {
 public:
  // `recorder` hears of every load that finds what it did not expect and of every failed step.
  explicit SavedGameSession(Recorder& recorder) : recorder_(recorder) {}
  SavedGameSession(const SavedGameSession&) = delete;
  SavedGameSession& operator=(const SavedGameSession&) = delete;

  // ---- Where the saved game is kept (before the game starts).
  // Keeps it in `store` (which outlives the session) instead of the player's file.
  void useStore(SavedGameStore& store) { store_ = &store; }
  // Plays against a copy in memory that starts as `found`: the player's file is never read nor
  // written, and a script's saved-game lines change the copy.
  void useCopy(const SavedGameFound& found) {
    copy_.set(found);
    store_ = &copy_;
  }
  // A script's word on the saved game: it changes a replay's copy; the player's file is never
  // changed by one.
  void applyNote(const SavedGameNote& note);
  // Tells the recording, when one is open, what the saved game holds as the session begins.
  void begin(double nowMs);
  // A replay's copy as it is now, and put back (a key frame): the save in progress is dropped.
  const SavedGameCopy& copy() const { return copy_; }
  void restoreCopy(const SavedGameCopy& copy);

  // ---- The game's steps (game thread). The results are the errors of the steps.
  // Reads the whole saved game; `openError` is the error of the open step.
  const SavedGameFound& read(double nowMs);
  // Begins a new saved game (the save's open step).
  std::optional<ErrorCode> open(double nowMs);
  // Writes one line's bytes; "Bad file name or number" when the open failed.
  std::optional<ErrorCode> write(std::string_view bytes);
  // Closes the new saved game: it replaces the old one whole when `keep` and every line was
  // written, and is dropped otherwise. Closing what is not open does nothing.
  std::optional<ErrorCode> close(bool keep);

 private:
  // A step of the save in progress ended with `error`; a recording keeps its failures.
  std::optional<ErrorCode> step(std::optional<ErrorCode> error);

  Recorder& recorder_;
  SavedGameFile playerFile_;
  SavedGameCopy copy_;
  SavedGameStore* store_ = &playerFile_;
  SavedGameFound found_;

  // The save in progress.
  std::string written_;      // its lines so far
  bool open_ = false;        // a save was begun and is not closed yet
  bool begun_ = false;       // and its open step went well
  bool lineFailed_ = false;  // one of its lines could not be written
  int steps_ = 0;            // the store's steps so far
  double beganMs_ = 0.0;
};

}  // namespace console
