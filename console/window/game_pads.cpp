#include "console/window/game_pads.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace console::window {

namespace {

// SDL's buttons of the standard layout, and the button each is.
struct ButtonOf {
  SDL_GameControllerButton sdl;
  live::PadButton button;
};
constexpr ButtonOf kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, live::PadButton::south},
    {SDL_CONTROLLER_BUTTON_B, live::PadButton::east},
    {SDL_CONTROLLER_BUTTON_X, live::PadButton::west},
    {SDL_CONTROLLER_BUTTON_Y, live::PadButton::north},
    {SDL_CONTROLLER_BUTTON_BACK, live::PadButton::back},
    {SDL_CONTROLLER_BUTTON_START, live::PadButton::start},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, live::PadButton::up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, live::PadButton::down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, live::PadButton::left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, live::PadButton::right},
};

float axisValue(Sint16 value) {
  return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

// Reads a non-blocking descriptor until it has nothing more; false when it failed (a device
// pulled out).
bool drain(int fd) {
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

bool GamePads::open(const char* programName, Sink sink) {
  programName_ = programName;
  sink_ = std::move(sink);
  // SIGINT and SIGTERM keep their own meaning; HIDAPI's drivers read raw reports that many pads
  // send hundreds of times a second, where the kernel's evdev devices report changes only;
  // inotify, rather than udev, tells SDL of new devices, as it tells this reader.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority("SDL_JOYSTICK_DISABLE_UDEV", "1", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "%s: game pads cannot be read: %s\n", programName_, SDL_GetError());
    return false;
  }
  started_ = true;
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ >= 0 && inotify_add_watch(inotifyFd_, "/dev/input",
                                           IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB) < 0) {
    ::close(inotifyFd_);
    inotifyFd_ = -1;
  }
  if (const char* fifo = std::getenv("KERBO2_TEST_PAD_FIFO"); fifo && *fifo) {
    // Opened for writing too, so that it never reads as ended between two writers.
    fifoFd_ = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifoFd_ < 0)
      std::fprintf(stderr, "%s: cannot open %s: %s\n", programName_, fifo, std::strerror(errno));
  }
  update();
  return true;
}

void GamePads::close() {
  if (!started_) return;
  for (Open& pad : open_) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    if (pad.fd >= 0) ::close(pad.fd);
    pad = Open{};
  }
  for (std::size_t i = 0; i < virtualCount_; ++i) SDL_JoystickClose(virtual_[i]);
  virtualCount_ = 0;
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (fifoFd_ >= 0) ::close(fifoFd_);
  inotifyFd_ = fifoFd_ = -1;
  SDL_Quit();
  started_ = false;
}

std::size_t GamePads::fds(pollfd* out, std::size_t room) const {
  std::size_t n = 0;
  auto add = [&](int fd) {
    if (fd >= 0 && n < room) out[n++] = {fd, POLLIN, 0};
  };
  add(inotifyFd_);
  add(fifoFd_);
  for (const Open& pad : open_) add(pad.fd);
  return n;
}

void GamePads::read(const pollfd* polled, std::size_t count) {
  if (!started_) return;
  bool look = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (polled[i].revents == 0) continue;
    const int fd = polled[i].fd;
    if (fd == fifoFd_) {
      readFifo();
      continue;
    }
    look = true;
    if (fd == inotifyFd_) {
      drain(fd);
      continue;
    }
    // A device that fails is gone: SDL finds out for itself and says so.
    if (!drain(fd) || (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      for (Open& pad : open_) {
        if (pad.fd == fd) {
          ::close(fd);
          pad.fd = -1;
        }
      }
    }
  }
  if (look) update();
}

void GamePads::update() {
  SDL_GameControllerUpdate();
  SDL_Event events[16];
  for (;;) {
    const int n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      const SDL_Event& event = events[i];
      switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
          added(event.cdevice.which);
          break;
        case SDL_CONTROLLERDEVICEREMOVED:
          removed(event.cdevice.which);
          break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
          Open* pad = find(event.cbutton.which);
          if (!pad) break;
          for (const ButtonOf& b : kButtons) {
            if (b.sdl != event.cbutton.button) continue;
            if (event.cbutton.state == SDL_PRESSED) {
              pad->state.buttons |= live::padBit(b.button);
            } else {
              pad->state.buttons &= ~live::padBit(b.button);
            }
            sink_({Change::Kind::state, pad->id, pad->state});
          }
          break;
        }
        case SDL_CONTROLLERAXISMOTION: {
          Open* pad = find(event.caxis.which);
          if (!pad) break;
          if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            pad->state.stickX = axisValue(event.caxis.value);
          } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            pad->state.stickY = axisValue(event.caxis.value);
          } else {
            break;
          }
          sink_({Change::Kind::state, pad->id, pad->state});
          break;
        }
        default:
          break;
      }
    }
  }
}

GamePads::Open* GamePads::find(std::int64_t id) {
  for (Open& pad : open_) {
    if (pad.controller && pad.id == id) return &pad;
  }
  return nullptr;
}

void GamePads::added(int deviceIndex) {
  const std::int64_t id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || find(id)) return;
  Open* slot = nullptr;
  for (Open& pad : open_) {
    if (!pad.controller) {
      slot = &pad;
      break;
    }
  }
  if (!slot) return;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return;
  *slot = Open{controller, id, -1, {}};
  // A virtual pad has no device; it is driven from the FIFO, which wakes the reader.
  if (const char* path = SDL_GameControllerPath(controller))
    slot->fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  sink_({Change::Kind::connected, id, {}});
}

void GamePads::removed(std::int64_t id) {
  Open* pad = find(id);
  if (!pad) return;
  SDL_GameControllerClose(pad->controller);
  if (pad->fd >= 0) ::close(pad->fd);
  *pad = Open{};
  sink_({Change::Kind::removed, id, {}});
}

void GamePads::readFifo() {
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fifoFd_, &c, 1);
    if (n <= 0) return;
    if (c != '\n') {
      if (fifoLength_ + 1 < fifoLine_.size()) fifoLine_[fifoLength_++] = c;
      continue;
    }
    fifoLine_[fifoLength_] = 0;
    fifoLength_ = 0;
    command(fifoLine_.data());
  }
}

void GamePads::command(const char* line) {
  char name[32] = {};
  int value = 0;
  _SDL_Joystick* last = virtualCount_ > 0 ? virtual_[virtualCount_ - 1] : nullptr;
  if (std::strcmp(line, "attach") == 0 && virtualCount_ < virtual_.size()) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) {
      if (SDL_Joystick* pad = SDL_JoystickOpen(index)) virtual_[virtualCount_++] = pad;
    }
  } else if (std::strcmp(line, "detach") == 0 && virtualCount_ > 0) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(virtual_[0]);
    SDL_JoystickClose(virtual_[0]);
    std::copy(virtual_.begin() + 1, virtual_.begin() + virtualCount_, virtual_.begin());
    --virtualCount_;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  } else if (std::sscanf(line, "button %31s %d", name, &value) == 2 && last) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
    if (button != SDL_CONTROLLER_BUTTON_INVALID)
      SDL_JoystickSetVirtualButton(last, button, static_cast<Uint8>(value != 0));
  } else if (std::sscanf(line, "axis %31s %d", name, &value) == 2 && last) {
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
    if (axis != SDL_CONTROLLER_AXIS_INVALID)
      SDL_JoystickSetVirtualAxis(last, axis, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
  } else {
    std::fprintf(stderr, "%s: test pad command not understood: %s\n", programName_, line);
    return;
  }
  update();
}

}  // namespace console::window
