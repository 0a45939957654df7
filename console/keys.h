// Key codes, the key-down events the back ends deliver, and the 16-slot key queue.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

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
};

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

// A ring of 16 slots with one producer (the window or script) and one consumer (the game); at
// most 15 keys wait, and a key pressed while it is full is dropped.
class KeyQueue {
 public:
  static constexpr int kSlots = 16;
  // Returns false when the queue was full and the key is lost.
  bool push(KeySlot slot);
  std::optional<KeySlot> pop();
  bool empty() const { return head_.load() == tail_.load(); }

 private:
  std::array<KeySlot, kSlots> slots_{};
  std::atomic<int> head_{0};
  std::atomic<int> tail_{0};
};

}  // namespace console
