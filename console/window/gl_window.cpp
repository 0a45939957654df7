#include "console/window/gl_window.h"

// GLEW must come before any other GL header.
#include <GL/glew.h>
// (a separate block, so that include sorting keeps it first)
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/live/settings.h"
#include "console/palette_table.h"

namespace console::window {

namespace {

// The shortest time between two requests to put the window back to its size.
constexpr double kSizeRequestMs = 250.0;

}  // namespace

void GlWindow::init() {
  int argc = 1;
  char name[] = "kerbo2";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
}

void GlWindow::open(const std::vector<WindowIcon>& icons, const char* programName) {
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
  glutInitWindowSize(width_, height_);
  glutInitWindowPosition(0, 0);
  glutCreateWindow("Untitled");
  display_ = glXGetCurrentDisplay();
  window_ = glXGetCurrentDrawable();

  // The class ties the window to the desktop entry and its icon.
  XClassHint hint;
  char name[] = "kerbo2";
  hint.res_name = name;
  char className[] = "kerbo2";
  hint.res_class = className;
  XSetClassHint(display_, window_, &hint);
  setIcon(icons);

  glewExperimental = GL_TRUE;
  if (const GLenum status = glewInit(); status != GLEW_OK) {
    std::fprintf(stderr, "%s: GLEW: %s\n", programName,
                 reinterpret_cast<const char*>(glewGetErrorString(status)));
  }
  painter_.init();
  painter_.resize(width_, height_);
}

// A task bar that does not find the desktop entry shows the window's own icon: every size
// given, from the smallest, as far as one request to the X server holds.
void GlWindow::setIcon(const std::vector<WindowIcon>& icons) {
  std::vector<unsigned long> data;
  const long most = std::max(XExtendedMaxRequestSize(display_), XMaxRequestSize(display_));
  constexpr long kRequestWords = 6;  // the request's own header, in 4-byte units
  std::vector<const WindowIcon*> sorted;
  for (const WindowIcon& icon : icons) sorted.push_back(&icon);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->size < b->size; });
  for (const WindowIcon* icon : sorted) {
    const auto pixels = static_cast<std::size_t>(icon->size) * icon->size;
    if (icon->size <= 0 || icon->argb.size() != pixels ||
        kRequestWords + static_cast<long>(data.size() + 2 + pixels) > most)
      continue;
    data.push_back(static_cast<unsigned long>(icon->size));
    data.push_back(static_cast<unsigned long>(icon->size));
    data.insert(data.end(), icon->argb.begin(), icon->argb.end());
  }
  if (data.empty()) return;
  // Format 32 property data is an array of long, whatever its width.
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

int GlWindow::mostZoom() const {
  return std::clamp(std::min(glutGet(GLUT_SCREEN_WIDTH) / kScreenWidth,
                             glutGet(GLUT_SCREEN_HEIGHT) / kScreenHeight),
                    1, live::kMaxZoom);
}

void GlWindow::setZoom(int zoom) {
  zoom_ = zoom;
  lastSizeRequestMs_ = -1.0e9;
}

void GlWindow::setFullScreen(bool on) {
  if (on == fullScreen_) return;
  fullScreen_ = on;
  glutFullScreenToggle();
}

void GlWindow::reshaped(int width, int height) {
  width_ = width;
  height_ = height;
  painter_.resize(width, height);
}

void GlWindow::holdSize(double nowMs) {
  if (!nextSizeRequestMs() || nowMs - lastSizeRequestMs_ < kSizeRequestMs) return;
  lastSizeRequestMs_ = nowMs;
  glutReshapeWindow(kScreenWidth * zoom_, kScreenHeight * zoom_);
}

std::optional<double> GlWindow::nextSizeRequestMs() const {
  if (!shown_ || fullScreen_ ||
      (width_ == kScreenWidth * zoom_ && height_ == kScreenHeight * zoom_))
    return std::nullopt;
  return lastSizeRequestMs_ + kSizeRequestMs;
}

void GlWindow::upload(const std::array<std::uint8_t, kScreenPixels>& pixels) {
  for (int i = 0; i < kScreenPixels; ++i) frame_[i] = 0xFF000000u | kPalette[pixels[i]];
  painter_.upload(frame_);
  shown_ = true;
}

void GlWindow::paint(const live::Question* question, std::string_view notice, bool paused,
                     const TimelineView* timeline) {
  painter_.paint(question, notice, paused, timeline);
  glutSwapBuffers();
}

std::optional<double> GlWindow::timelineMomentAt(int x, int y, double endMs) const {
  const View& v = painter_.view();
  const int sx = static_cast<int>(std::floor(static_cast<double>(x - v.left) / v.scale));
  const int sy = static_cast<int>(std::floor(static_cast<double>(y - v.top) / v.scale));
  return TimelineLayout::momentAt(sx, sy, endMs);
}

void GlWindow::setTitle(const char* title) { glutSetWindowTitle(title); }

int GlWindow::buttonAt(const live::Question& question, int x, int y) const {
  const View& v = painter_.view();
  const int sx = static_cast<int>(std::floor(static_cast<double>(x - v.left) / v.scale));
  const int sy = static_cast<int>(std::floor(static_cast<double>(y - v.top) / v.scale));
  return BoxLayout::of(question).buttonAt(sx, sy);
}

}  // namespace console::window
