// Game pads as a live player holds them, the same in the window and the page: a back end reads
// each pad's buttons and left stick in the standard layout (SDL's game controllers, the
// browser's standard mapping) and gives them here; out come key-downs and key-ups for the key
// router, so that a pad's button is held, repeated by the core and recorded like a key.
//
//  - the d-pad and the left stick walk with the keys SET KEYS chose for walking right and left,
//    and give the up and down arrows (the menus);
//  - south jumps with the key SET KEYS chose for jumping; while an error report asks its
//    question, south is Yes;
//  - east is Esc (No to the question), Start is Enter, Back (Select) is Pause, west is the
//    space bar (the level's banner waits for it whatever key jumps);
//  - the stick counts as pushed past half its way and as let go back within its dead zone, a
//    third of its way, so that a stick held near one mark does not flicker;
//  - a direction held on the d-pad and the stick together is one key, held until both let go;
//  - a pad connected or removed says so in a notice; removal lets go of what it held;
//  - a pad that comes while kMaxPads are followed waits, and the first to wait takes the place
//    of the next pad that goes.
// A key-up lets go of the key its key-down pressed (the key router keeps it), even when SET
// KEYS chose another key meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "console/live/key_router.h"

namespace console::live {

// The buttons of the standard layout that the game uses.
enum class PadButton : std::uint8_t {
  south,
  east,
  west,
  north,
  back,
  start,
  up,
  down,
  left,
  right
};
constexpr std::uint32_t padBit(PadButton button) { return 1u << static_cast<unsigned>(button); }

// What a pad shows at one moment.
struct PadState {
  std::uint32_t buttons = 0;  // padBit of each button held
  float stickX = 0.0f;        // the left stick: -1 full left to 1 full right
  float stickY = 0.0f;        // -1 full up to 1 full down
  friend bool operator==(const PadState&, const PadState&) = default;
};

// Where the stick counts as pushed, and where as let go (its dead zone), of its full way.
inline constexpr float kStickPush = 0.5f;
inline constexpr float kStickDeadZone = 0.3f;

// Pad number n (from 0) is the key router's device kFirstPadDevice + n, clear of the keyboard's
// and the touch buttons' numbers.
inline constexpr std::uint16_t kFirstPadDevice = 0x100;

// A key of a pad going down (with its key-down) or up (its id alone counts).
struct PadKey {
  bool down = false;
  KeyEvent event;
};

class Pads {
 public:
  // The most pads followed at once; another one waits until one goes.
  static constexpr std::size_t kMaxPads = 8;
  // The most pads that wait; one more is not used at all.
  static constexpr std::size_t kMaxWaiting = 8;
  // The keys a pad gives the router.
  static constexpr std::size_t kKeys = 9;

  // What one change of the pads gives: the keys in the order they are to be routed, and a
  // notice for the player (empty for none).
  class Events {
   public:
    const PadKey* begin() const { return keys_.data(); }
    const PadKey* end() const { return keys_.data() + count_; }
    std::size_t size() const { return count_; }
    void add(const PadKey& key) {
      if (count_ < keys_.size()) keys_[count_++] = key;
    }
    std::string_view noticeText() const { return notice.data(); }

    std::array<char, 24> notice{};  // shown for kNoticeMs, or empty

   private:
    std::array<PadKey, 2 * kKeys> keys_{};
    std::size_t count_ = 0;
  };

  // A pad came, known by the back end's number for it; while kMaxPads are followed, it waits.
  Events connect(std::int64_t padId);
  // The pad shows `state` now: its keys that went up, then those that went down. `routing`
  // and `bindings` are what the program is doing and the keys SET KEYS chose, now.
  Events update(std::int64_t padId, const PadState& state, const Routing& routing,
                const KeyBindings& bindings);
  // The pad went: each key it held goes up, and the pad that waited longest takes its place,
  // holding nothing until it shows a state.
  Events remove(std::int64_t padId);
  // How many pads are followed.
  std::size_t count() const;

 private:
  struct Pad {
    bool used = false;
    std::int64_t id = 0;
    std::uint16_t keys = 0;  // bit of each of its keys held
    std::uint8_t stick = 0;  // bit of each direction the stick counts as pushed
    PadState state;
  };
  Pad* find(std::int64_t padId);

  std::array<Pad, kMaxPads> pads_{};
  // The pads that wait for a place, the first first.
  std::array<std::int64_t, kMaxWaiting> waiting_{};
  std::size_t waitingCount_ = 0;
};

}  // namespace console::live
