// bare_sound: the least a key-to-sound path can cost, to measure the game's sound against. A
// bare Xlib window titled "Floor sound" (320x200) and one OpenAL source holding a 20 ms tone,
// the game's step tone (a 200 Hz triangle wave, 44,100 Hz stereo 16-bit); every key-down
// plays it from its start, Escape ends the program. Between keys it sleeps on the X
// connection: no timer, no other thread of its own.
#include <AL/al.h>
#include <AL/alc.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kFrequency = 200.0;
// The game's step tone, trimmed at its last rising zero crossing.
constexpr int kToneFrames = 883;

// A triangle wave of full amplitude that starts at zero and rises, as the game's tones do.
std::vector<std::int16_t> stepTone() {
  std::vector<std::int16_t> stereo(2 * kToneFrames);
  const double step = 4.0 * kFrequency / kRate;
  double w = 0.0;
  bool rising = true;
  for (int i = 0; i < kToneFrames; ++i) {
    const auto sample = static_cast<std::int16_t>(std::trunc(w * 32767.0));
    stereo[2 * i] = stereo[2 * i + 1] = sample;
    w += rising ? step : -step;
    if (w >= 1.0) {
      w = 2.0 - w;
      rising = false;
    } else if (w <= -1.0) {
      w = -2.0 - w;
      rising = true;
    }
  }
  return stereo;
}

}  // namespace

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "bare_sound: cannot open the X display\n");
    return 1;
  }
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    std::fprintf(stderr, "bare_sound: no audio device\n");
    return 1;
  }
  ALuint source = 0, buffer = 0;
  alGenSources(1, &source);
  alGenBuffers(1, &buffer);
  const std::vector<std::int16_t> tone = stepTone();
  alBufferData(buffer, AL_FORMAT_STEREO16, tone.data(),
               static_cast<ALsizei>(tone.size() * sizeof tone[0]), kRate);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));

  const Window window =
      XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 200, 0,
                          BlackPixel(dpy, DefaultScreen(dpy)), WhitePixel(dpy, DefaultScreen(dpy)));
  XStoreName(dpy, window, "Floor sound");
  XSelectInput(dpy, window, KeyPressMask | KeyReleaseMask);
  XkbSetDetectableAutoRepeat(dpy, True, nullptr);
  XMapWindow(dpy, window);
  XFlush(dpy);

  for (bool down[256] = {};;) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const unsigned code = event.xkey.keycode & 0xFF;
    if (event.type == KeyRelease) {
      down[code] = false;
      continue;
    }
    if (down[code]) continue;  // the desktop's auto-repeat
    down[code] = true;
    if (XLookupKeysym(&event.xkey, 0) == XK_Escape) break;
    alSourcePlay(source);  // from the start, also while it still sounds
  }

  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  XCloseDisplay(dpy);
  return 0;
}
