// Key codes, the key-down events the back ends deliver, and the 16-slot key queue.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace console {

// The game's own key repeat, the same in the window and headless: the first repeat after
// `delayMs`, longer than a tap; then the first repeats come slowly enough that a player can
// stop after two, three or four steps, and the pace rises to `intervalMs` the longer the key is
// held, fast enough for a long run. No interval is shorter than a step tone (20 ms), so a held
// walk sounds in step.
struct RepeatTiming {
  int delayMs = 250;
  int intervalMs = 33;
  friend bool operator==(const RepeatTiming&, const RepeatTiming&) = default;
};
inline constexpr int kMinRepeatDelayMs = 100;
inline constexpr int kMaxRepeatDelayMs = 1000;
inline constexpr int kMinRepeatIntervalMs = 20;
inline constexpr int kMaxRepeatIntervalMs = 500;
// True when both values lie in their ranges.
bool validRepeatTiming(const RepeatTiming& timing);
// The intervals before the second, third, ... repeat, before the pace reaches `intervalMs`; a
// slower `intervalMs` is used from the start.
inline constexpr std::array<int, 6> kRepeatRampMs{100, 100, 100, 66, 50, 40};
// The time from repeat number `repeat` (1 for the first) to the next one.
int repeatIntervalMs(const RepeatTiming& timing, int repeat);
// The time from the key-down of a press to its repeat number `repeat` (1 for the first).
int repeatOffsetMs(const RepeatTiming& timing, int repeat);

// A key code as the game reads it: empty, one character, or the character 0 followed by a
// scan code for an extended key.
struct KeyCode {
  std::array<char, 2> chars{};
  std::uint8_t length = 0;

  static KeyCode ordinary(char c) { return {{c, 0}, 1}; }
  static KeyCode extended(std::uint8_t scan) { return {{0, static_cast<char>(scan)}, 2}; }
  bool empty() const { return length == 0; }
  std::string_view view() const { return {chars.data(), length}; }
  // Letters a to z become A to Z in either character.
  KeyCode upperCased() const;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// The keys the game reads for walking right and left and for jumping, as SET KEYS chose them
// (upper-cased codes): controls that stand for them, touch buttons and a pad's, send these.
struct KeyBindings {
  KeyCode right = KeyCode::extended('M');
  KeyCode left = KeyCode::extended('K');
  KeyCode jump = KeyCode::ordinary(' ');
  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;
};

// The keys a back end can report, besides printable characters.
enum class Key : std::uint8_t {
  character,  // a printable character, as typed (Shift already applied)
  enter,
  escape,
  tab,
  backspace,
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  pause,
  breakKey,
  modifier,  // Shift, Ctrl, Alt or a lock key pressed alone
};

struct KeyDown {
  Key key = Key::character;
  char character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

// The character Shift gives for `c` on a US keyboard, and the other way round; other characters
// stay as they are.
char shiftedCharacter(char c);
char unshiftedCharacter(char c);
// True when two key-downs come from the same key, whatever the modifiers and Shift did to its
// character; a release finds its held key this way.
bool sameKeyCap(const KeyDown& a, const KeyDown& b);
// True for keys that repeat while held: not the modifiers, Pause or Break.
bool repeatsWhenHeld(const KeyDown& key);

// Two bytes a key stores in the queue: character code and scan code.
struct KeySlot {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

// Returns the two bytes the keyboard table gives a key-down, or nothing for keys that queue no
// code (modifiers alone, Pause, and combinations the table does not know).
std::optional<KeySlot> keySlotFor(const KeyDown& key);
// Turns a queue slot into the code `readKeyCode` returns.
KeyCode keyCodeOf(KeySlot slot);
// The plainest key-down whose code, upper-cased, is `code` upper-cased (no modifier before one,
// a small letter before its capital), or nothing when no key gives it.
std::optional<KeyDown> keyDownFor(const KeyCode& code);

// A ring of 16 slots with one producer (the window or script) and one consumer (the game); at
// most 15 keys wait, and a key pressed while it is full is dropped.
class KeyQueue {
 public:
  static constexpr int kSlots = 16;
  KeyQueue() = default;
  // A copy is taken and put back on the game thread alone (a replay's key frame).
  KeyQueue(const KeyQueue& other) { *this = other; }
  KeyQueue& operator=(const KeyQueue& other) {
    slots_ = other.slots_;
    head_.store(other.head_.load());
    tail_.store(other.tail_.load());
    return *this;
  }
  // Returns false when the queue was full and the key is lost.
  bool push(KeySlot slot);
  std::optional<KeySlot> pop();
  bool empty() const { return head_.load() == tail_.load(); }

 private:
  std::array<KeySlot, kSlots> slots_{};
  std::atomic<int> head_{0};
  std::atomic<int> tail_{0};
};

// The keys held down and when each gives its next repeated key-down, in logical time. Every
// held key repeats on its own schedule, so keys held together interleave.
class KeyRepeat {
 public:
  static constexpr int kMaxHeld = 16;

  // The timing of repeats from now on; keys already held keep the schedule they have.
  void setTiming(const RepeatTiming& timing) { timing_ = timing; }
  const RepeatTiming& timing() const { return timing_; }
  // A key goes down at `nowMs`: it repeats after the delay; pressed again while held, its delay
  // starts afresh. Keys that do not repeat, and a seventeenth key, are not held.
  void press(const KeyDown& key, double nowMs);
  // The key goes up: its repeats stop at once.
  void release(const KeyDown& key);
  // The time of the next repeat, or infinity when no key is held.
  double nextDueMs() const;
  // Takes the earliest repeat due by `nowMs` (ties in the order the keys went down) and
  // schedules the one after it; false when none is due.
  bool takeDue(double nowMs, KeyDown& out);

 private:
  struct Held {
    KeyDown key;
    double nextMs = 0;
    int repeats = 0;  // repeats given so far
  };
  std::array<Held, kMaxHeld> held_{};
  int count_ = 0;
  RepeatTiming timing_;
};

}  // namespace console
