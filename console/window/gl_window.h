// The game's window on the main thread: freeglut for the window and its events, OpenGL through
// GLEW for the picture, drawn by the Painter. Titled "Untitled", class kerbo2 and the icon's
// sizes (_NET_WM_ICON); it opens at 640x400 and, once the first frame shows, holds its client
// area at the zoom's whole multiple of 320x200; full screen shows the largest whole factor,
// centred on black.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/live/live_backend.h"
#include "console/window/painter.h"

namespace console::window {

// One size of the window's icon: `size` x `size` pixels of 0xAARRGGBB, row by row.
struct WindowIcon {
  int size = 0;
  std::vector<std::uint32_t> argb;
};

class GlWindow {
 public:
  // Starts freeglut (its X connection); then the window is opened with its icon and GL set up.
  // The caller sets freeglut's callbacks.
  void init();
  void open(const std::vector<WindowIcon>& icons, const char* programName);
  // The X connection and window freeglut made.
  Display* display() const { return display_; }
  Window id() const { return window_; }

  // The largest zoom whose window fits the screen.
  int mostZoom() const;
  // The whole factor the window holds; the size is asked for at once.
  void setZoom(int zoom);
  bool fullScreen() const { return fullScreen_; }
  void setFullScreen(bool on);
  // freeglut's reshape: the client area's new size.
  void reshaped(int width, int height);
  // Asks for the zoom's size when the window has another, no more than a few times a second,
  // so that a window manager that insists on another size cannot drive a loop of reshapes.
  void holdSize(double nowMs);
  // When holdSize next has something to do; nothing while the window has its size.
  std::optional<double> nextSizeRequestMs() const;

  // Loads a new frame of palette indices; the first one makes the window shown.
  void upload(const std::array<std::uint8_t, kScreenPixels>& pixels);
  bool shown() const { return shown_; }
  // Draws the picture and the overlays and shows them.
  void paint(const live::Question* question, std::string_view notice, bool paused,
             const TimelineView* timeline);
  // The moment of a run `endMs` long under window point (x, y) on the timeline, or nothing.
  std::optional<double> timelineMomentAt(int x, int y, double endMs) const;
  // A window y on the timeline's strip.
  int timelineTopY() const {
    return painter_.view().top + TimelineLayout::kTop * painter_.view().scale;
  }
  void setTitle(const char* title);
  // The error box's button under window point (x, y): 1 for Yes, 0 for No, -1 for neither.
  int buttonAt(const live::Question& question, int x, int y) const;

 private:
  void setIcon(const std::vector<WindowIcon>& icons);

  Display* display_ = nullptr;
  Window window_ = 0;
  Painter painter_;
  Frame frame_{};
  bool shown_ = false;
  bool fullScreen_ = false;
  int zoom_ = 1;
  int width_ = 640;
  int height_ = 400;
  double lastSizeRequestMs_ = -1.0e9;
};

}  // namespace console::window
