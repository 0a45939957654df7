// The keys a live back end keeps for itself before the game sees them: the shortcuts (the same in
// the window and the page), the answers to an error report's Yes/No question, and the replay
// viewer's keys.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keys.h"

namespace console::live {

// What a key-down asks of the program itself instead of the game.
enum class Shortcut : std::uint8_t {
  none,
  close,  // Alt+F4, Break (Ctrl+Pause, Ctrl+Scroll Lock)
  toggleFullScreen,
  zoomOut,
  zoomIn,
  slower,
  faster,
  volumeDown,
  volumeUp,
  toggleMute,
};
Shortcut shortcutFor(const KeyDown& key);

// The answer a key-down gives to an open Yes/No question: Enter or Y for Yes, Escape or N for
// No; nothing for any other key, or with Alt held (Alt+F4 closes instead).
std::optional<bool> answerFor(const KeyDown& key);

// What the player asks of a replay's viewer (console/live/viewer.h).
enum class ViewerCommand : std::uint8_t {
  togglePause,
  stepBack,     // while paused: one display frame back
  stepForward,  // and forward
  jumpBack,     // a few seconds back
  jumpForward,
  previousMark,
  nextMark,
  toStart,
  toEnd,
  slower,  // the next replay speed down
  faster,
  leave,  // the replay ends: a fresh game follows
};

// The viewer's key for a key-down while a replay is shown: Space, Enter, K or Pause pause and
// go on; comma and full stop step back and forward; Left and Right jump; Up or Page Up and Down
// or Page Down go to the previous and next mark; Home and End to the start and the end; minus
// and plus (or equals) slower and faster; Esc leaves the replay. Nothing for another key.
std::optional<ViewerCommand> viewerCommandFor(const KeyDown& key);

}  // namespace console::live
