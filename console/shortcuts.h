// The keys a live back end keeps for itself before the game sees them: the window's shortcuts
// (the page has the same ones) and the answers to an error report's Yes/No question.
#pragma once

#include <optional>

#include "console/keys.h"

namespace console {

// What the window (or the page) does with a key-down instead of giving it to the game.
enum class WindowCommand {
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
WindowCommand windowCommandFor(const KeyDown& key);

// The answer a key-down gives to an open Yes/No question: Enter or Y for Yes, Escape or N for
// No; nothing for any other key, or with Alt held (Alt+F4 closes instead).
std::optional<bool> answerFor(const KeyDown& key);

}  // namespace console
