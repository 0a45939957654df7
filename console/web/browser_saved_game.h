// The saved game in the browser's storage: one entry, read whole at every load as it is stored
// then (the newest save of any tab of the page) and replaced whole, in one transaction, at a
// save's commit. Each load and commit suspends the game until the browser has answered, so
// GAME SAVED shows only once the browser has the bytes.
#pragma once

#include <string>

#include "console/files/saved_game_store.h"

namespace console::web {

class BrowserSavedGame final : public SavedGameStore {
 public:
  // `path`: the saved game's path, which names its entry.
  explicit BrowserSavedGame(std::string path) : path_(std::move(path)) {}
  void read(SavedGameFound& found) override;
  std::optional<ErrorCode> begin() override;
  std::optional<ErrorCode> write(std::string_view bytes) override;
  std::optional<ErrorCode> commit() override;
  void discard() override { new_.clear(); }

 private:
  std::string path_;
  std::string new_;
};

}  // namespace console::web
