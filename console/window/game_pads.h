// The window's game pads: SDL2's game controllers (SDL started for them alone, with its database
// of mappings, so that common pads work without set-up), read on the main thread only when a
// descriptor it polls says something came, never on a timer:
//  - each open pad's own device (its evdev node, opened a second time here only to be woken:
//    the kernel gives every reader each event, and SDL reads its own);
//  - /dev/input, watched with inotify for pads plugged in and pulled out (SDL is told to watch
//    it the same way, rather than through udev, so that one wake-up finds what it found).
// What comes is handed on as the pads' states in the standard layout, in order.
//
// What comes is handed on for every pad the live layer follows or lets wait (live::Pads), so
// that a pad waiting for a place takes it as soon as one goes.
//
// For tests without hardware, KERBO2_TEST_PAD_FIFO names a FIFO of commands that drive SDL
// virtual pads, each line its own moment:
//   attach | detach | button NAME 0|1 | axis NAME VALUE
// attach plugs in one more pad, detach pulls out the one plugged in first, and the buttons and
// axes are the last one's, with SDL's names of buttons (a, b, x, y, back, start, dpup, dpdown,
// dpleft, dpright) and axes (leftx, lefty; -32768 to 32767).
#pragma once

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "console/live/pads.h"

struct _SDL_GameController;
struct _SDL_Joystick;

namespace console::window {

class GamePads {
 public:
  // A pad connected, showing a new state, or removed; `id` is SDL's number for it.
  struct Change {
    enum class Kind : std::uint8_t { connected, state, removed };
    Kind kind = Kind::state;
    std::int64_t id = 0;
    live::PadState state;
  };
  using Sink = std::function<void(const Change&)>;

  // The most pads open at once: those followed and those that wait.
  static constexpr std::size_t kMaxOpen = live::Pads::kMaxPads + live::Pads::kMaxWaiting;
  // The most descriptors fds() gives.
  static constexpr std::size_t kMaxFds = kMaxOpen + 2;

  GamePads() = default;
  GamePads(const GamePads&) = delete;
  GamePads& operator=(const GamePads&) = delete;
  ~GamePads() { close(); }

  // Starts SDL's game controllers and hands the pads already there to `sink`; false, with one
  // line on standard error, when SDL cannot start (the game goes on without pads).
  bool open(const char* programName, Sink sink);
  void close();
  // The descriptors to poll for input (main thread).
  std::size_t fds(pollfd* out, std::size_t room) const;
  // Reads what the descriptors polled (as fds() gave them, with their revents) say came, and
  // hands each change to the sink.
  void read(const pollfd* polled, std::size_t count);

 private:
  struct Open {
    _SDL_GameController* controller = nullptr;
    std::int64_t id = 0;
    int fd = -1;  // the device, opened only to be woken
    live::PadState state;
  };

  // Lets SDL look at its devices and hands on what it found.
  void update();
  void added(int deviceIndex);
  void removed(std::int64_t id);
  Open* find(std::int64_t id);
  void readFifo();
  void command(const char* line);

  const char* programName_ = "kerbo2";
  Sink sink_;
  bool started_ = false;
  int inotifyFd_ = -1;
  std::array<Open, kMaxOpen> open_{};

  // The test FIFO and its virtual pad.
  int fifoFd_ = -1;
  std::array<char, 256> fifoLine_{};
  std::size_t fifoLength_ = 0;
  std::array<_SDL_Joystick*, kMaxOpen + 1> virtual_{};  // the first plugged in first
  std::size_t virtualCount_ = 0;
};

}  // namespace console::window
