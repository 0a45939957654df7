#include "console/files/saved_game_session.h"

#include <utility>

namespace console {

void SavedGameSession::applyNote(const SavedGameNote& note) {
  if (store_ != &copy_) return;
  if (note.kind == SavedGameNote::Kind::found) {
    copy_.set(note.found);
  } else {
    copy_.failSaveStep(note.step, note.code);
  }
}

void SavedGameSession::restoreCopy(const SavedGameCopy& copy) {
  open_ = false;
  begun_ = false;
  copy_ = copy;
}

void SavedGameSession::begin(double nowMs) {
  if (!recorder_.isOpen()) return;
  // A recording starts with what the saved game holds, so that its replay finds the same.
  store_->read(found_);
  recorder_.savedGameAtStart(nowMs, found_);
}

const SavedGameFound& SavedGameSession::read(double nowMs) {
  store_->read(found_);
  // Another program may have changed the saved game meanwhile: the replay's copy then changes
  // too, just before this load.
  recorder_.savedGameFound(nowMs, found_);
  return found_;
}

std::optional<ErrorCode> SavedGameSession::step(std::optional<ErrorCode> error) {
  ++steps_;
  // A replay's copy fails the same step the same way, and the game goes on as it went on here.
  if (error) recorder_.saveFailure(beganMs_, steps_, *error);
  return error;
}

std::optional<ErrorCode> SavedGameSession::open(double nowMs) {
  close(false);
  open_ = true;
  lineFailed_ = false;
  written_.clear();
  steps_ = 0;
  beganMs_ = nowMs;
  const std::optional<ErrorCode> error = step(store_->begin());
  begun_ = !error;
  return error;
}

std::optional<ErrorCode> SavedGameSession::write(std::string_view bytes) {
  if (!begun_) return ErrorCode::badFileNameOrNumber;
  const std::optional<ErrorCode> error = step(store_->write(bytes));
  if (error) {
    lineFailed_ = true;
  } else {
    written_ += bytes;
  }
  return error;
}

std::optional<ErrorCode> SavedGameSession::close(bool keep) {
  if (!std::exchange(open_, false)) return std::nullopt;
  const bool begun = std::exchange(begun_, false);
  // A save with a failed step is no saved game: the old one stays.
  if (!keep || !begun || lineFailed_) {
    store_->discard();
    return std::nullopt;
  }
  const std::optional<ErrorCode> error = step(store_->commit());
  if (!error) recorder_.savedGameWritten(written_);
  return error;
}

}  // namespace console
