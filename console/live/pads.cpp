#include "console/live/pads.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace console::live {

namespace {

// A pad's keys, each the router's code on the pad's device.
enum PadKeyCode : std::uint16_t {
  walkRight,
  walkLeft,
  up,
  down,
  jump,
  escape,
  enter,
  pause,
  space
};

// The stick's four directions.
enum StickDirection : std::uint8_t { stickRight, stickLeft, stickUp, stickDown };

constexpr std::uint16_t keyBit(int code) { return static_cast<std::uint16_t>(1u << code); }

// The d-pad button and the stick direction behind each of the first four keys; the buttons
// behind the others.
constexpr PadButton kDpad[] = {PadButton::right, PadButton::left, PadButton::up, PadButton::down};
constexpr PadButton kButtonOf[] = {PadButton::south, PadButton::east, PadButton::start,
                                   PadButton::back, PadButton::west};

// Whether the stick counts as pushed towards +1 on an axis at `value`, given whether it did.
bool pushed(float value, bool was) { return was ? value > kStickDeadZone : value >= kStickPush; }

std::optional<KeyDown> keyDownOf(int code, const Routing& routing, const KeyBindings& bindings) {
  switch (code) {
    case walkRight:
      return keyDownFor(bindings.right);
    case walkLeft:
      return keyDownFor(bindings.left);
    case up:
      return KeyDown{Key::up};
    case down:
      return KeyDown{Key::down};
    case jump:
      // The question takes Yes or No and nothing else: south is its Yes.
      if (routing.questionOpen) return KeyDown{Key::enter};
      return keyDownFor(bindings.jump);
    case escape:
      return KeyDown{Key::escape};
    case enter:
      return KeyDown{Key::enter};
    case pause:
      return KeyDown{Key::pause};
    case space:
      return KeyDown{Key::character, ' '};
    default:
      return std::nullopt;
  }
}

}  // namespace

Pads::Pad* Pads::find(std::int64_t padId) {
  for (Pad& pad : pads_) {
    if (pad.used && pad.id == padId) return &pad;
  }
  return nullptr;
}

std::size_t Pads::count() const {
  std::size_t n = 0;
  for (const Pad& pad : pads_) n += pad.used ? 1 : 0;
  return n;
}

Pads::Events Pads::connect(std::int64_t padId) {
  Events events;
  const auto waitingEnd = waiting_.begin() + waitingCount_;
  if (find(padId) || std::find(waiting_.begin(), waitingEnd, padId) != waitingEnd) return events;
  for (std::size_t slot = 0; slot < pads_.size(); ++slot) {
    if (pads_[slot].used) continue;
    pads_[slot] = Pad{true, padId, 0, 0, {}};
    std::snprintf(events.notice.data(), events.notice.size(), "Pad %zu connected", slot + 1);
    return events;
  }
  if (waitingCount_ < waiting_.size()) {
    waiting_[waitingCount_++] = padId;
    std::snprintf(events.notice.data(), events.notice.size(), "Pad waits: %zu in use", kMaxPads);
  }
  return events;
}

Pads::Events Pads::update(std::int64_t padId, const PadState& state, const Routing& routing,
                          const KeyBindings& bindings) {
  Events events;
  Pad* pad = find(padId);
  if (!pad || pad->state == state) return events;
  pad->state = state;

  const bool was[] = {(pad->stick & (1u << stickRight)) != 0, (pad->stick & (1u << stickLeft)) != 0,
                      (pad->stick & (1u << stickUp)) != 0, (pad->stick & (1u << stickDown)) != 0};
  const bool stick[] = {pushed(state.stickX, was[stickRight]),
                        pushed(-state.stickX, was[stickLeft]), pushed(-state.stickY, was[stickUp]),
                        pushed(state.stickY, was[stickDown])};
  std::uint8_t stickBits = 0;
  std::uint16_t keys = 0;
  for (int d = 0; d < 4; ++d) {
    if (stick[d]) stickBits |= static_cast<std::uint8_t>(1u << d);
    if (stick[d] || (state.buttons & padBit(kDpad[d])) != 0) keys |= keyBit(d);
  }
  for (int k = jump; k <= space; ++k) {
    if ((state.buttons & padBit(kButtonOf[k - jump])) != 0) keys |= keyBit(k);
  }
  pad->stick = stickBits;

  const auto device =
      static_cast<std::uint16_t>(kFirstPadDevice + static_cast<std::size_t>(pad - pads_.data()));
  const std::uint16_t changed = keys ^ pad->keys;
  pad->keys = keys;
  for (int k = 0; k < static_cast<int>(kKeys); ++k) {
    if ((changed & keyBit(k)) && !(keys & keyBit(k)))
      events.add({false, {{device, static_cast<std::uint16_t>(k)}, {}, false}});
  }
  for (int k = 0; k < static_cast<int>(kKeys); ++k) {
    if (!(changed & keyBit(k)) || !(keys & keyBit(k))) continue;
    // A binding no key gives (none is chosen) leaves the button without a key.
    if (const std::optional<KeyDown> key = keyDownOf(k, routing, bindings))
      events.add({true, {{device, static_cast<std::uint16_t>(k)}, *key, false}});
  }
  return events;
}

Pads::Events Pads::remove(std::int64_t padId) {
  Events events;
  Pad* pad = find(padId);
  if (!pad) {
    const auto end = waiting_.begin() + waitingCount_;
    if (std::remove(waiting_.begin(), end, padId) != end) --waitingCount_;
    return events;
  }
  const std::size_t slot = static_cast<std::size_t>(pad - pads_.data());
  const auto device = static_cast<std::uint16_t>(kFirstPadDevice + slot);
  for (int k = 0; k < static_cast<int>(kKeys); ++k) {
    if (pad->keys & keyBit(k))
      events.add({false, {{device, static_cast<std::uint16_t>(k)}, {}, false}});
  }
  *pad = Pad{};
  if (waitingCount_ == 0) {
    std::snprintf(events.notice.data(), events.notice.size(), "Pad %zu removed", slot + 1);
    return events;
  }
  *pad = Pad{true, waiting_[0], 0, 0, {}};
  std::copy(waiting_.begin() + 1, waiting_.begin() + waitingCount_, waiting_.begin());
  --waitingCount_;
  std::snprintf(events.notice.data(), events.notice.size(), "Waiting pad is Pad %zu", slot + 1);
  return events;
}

}  // namespace console::live
