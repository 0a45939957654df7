// Where a key of a live player goes: the rules the window and the page share, in one pure object.
// Fed the key-downs and key-ups of any device (a keyboard, touch buttons, a game pad) and what the
// program is doing, it says what each means:
//  - a key already down is not pressed again: the desktop's and the browser's own repeats are
//    ignored, and the core repeats held keys itself;
//  - a modifier (Shift, Ctrl, Alt) may begin a shortcut, so it reaches the game only pressed and
//    released alone, as one key-down at its release, and not while a question is open or a replay
//    plays;
//  - any other key-down, in this order: a close shortcut ends the program; while an error report
//    asks its question, Yes or No answers it and nothing else counts; another shortcut is the
//    shortcut controller's; while a replay is shown, the viewer's keys are the viewer's and no
//    key reaches the game; otherwise the key goes down in the game and is held until its key-up;
//  - losing the keyboard lets go of every key held and pauses the game (not a replay).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/input.h"
#include "console/keys.h"
#include "console/live/shortcuts.h"

namespace console::live {

// Which key of which device: the device's number (the keyboard's is 0; a back end numbers its
// others) and the key's number on it (an X key code, the number the page gives a key's place, a
// touch or pad button's number). The router only compares them.
struct KeyId {
  std::uint16_t device = 0;
  std::uint16_t code = 0;
  friend bool operator==(const KeyId&, const KeyId&) = default;
};
inline constexpr std::uint16_t kKeyboard = 0;
// The page's touch controls (console/live/touch.h).
inline constexpr std::uint16_t kTouch = 1;

// A key going down: which it is, the key-down it means to the game, and whether it is a modifier
// key itself (Shift, Ctrl, Alt, a lock key), which waits for its release.
struct KeyEvent {
  KeyId id;
  KeyDown key;
  bool modifier = false;
};

// What the program is doing, as far as keys are concerned.
struct Routing {
  bool questionOpen = false;  // an error report waits for Yes or No
  bool replaying = false;     // a replay plays: the player's keys do not reach the game
};

// What a key event means.
struct Action {
  enum class Kind : std::uint8_t {
    input,     // `input` for the game: a key pressed, released, a key-down alone, a pause
    answer,    // `yes` answers the open question
    shortcut,  // `shortcut` for the shortcut controller
    viewer,    // `viewer` for the replay's viewer
    close,     // the program ends
  };
  Kind kind = Kind::input;
  Input input;
  Shortcut shortcut = Shortcut::none;
  ViewerCommand viewer = ViewerCommand::togglePause;
  bool yes = false;
};

class KeyRouter {
 public:
  // The most keys down at once that the router follows; a key beyond them is ignored, up and down.
  static constexpr std::size_t kMaxDown = 32;

  // The actions of one event, in order: none or one for a key, one for each key let go and a
  // pause when the keyboard is lost.
  class Actions {
   public:
    const Action* begin() const { return items_.data(); }
    const Action* end() const { return items_.data() + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Action& operator[](std::size_t i) const { return items_[i]; }
    void add(const Action& action) {
      if (count_ < items_.size()) items_[count_++] = action;
    }

   private:
    std::array<Action, kMaxDown + 1> items_{};
    std::size_t count_ = 0;
  };

  Actions keyDown(const KeyEvent& event, const Routing& routing);
  Actions keyUp(KeyId id, const Routing& routing);
  // Something else took the keyboard's key-ups (a window manager's grab): every key down is let
  // go, the game's held keys released.
  Actions letGo();
  // The program lost the keyboard: every key is let go, and the game pauses until the player
  // comes back and presses a key (which is not queued); a replay goes on.
  Actions focusLost(const Routing& routing);

 private:
  struct Down {
    KeyId id;
    KeyDown key;
    bool inGame = false;  // the game was told it went down
  };
  Down* find(KeyId id);
  void letGo(Actions& actions);

  std::array<Down, kMaxDown> down_{};
  std::size_t count_ = 0;
  // A modifier down with no key after it, given to the game at its release.
  bool loneModifier_ = false;
  Down lone_;
};

}  // namespace console::live
