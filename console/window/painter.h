// Drawing in the window with OpenGL (main thread only): the newest frame as a texture,
// scaled by a whole factor and centred on black, and the window's own overlays (the error
// report's box, a short notice such as the play speed, "PAUSED", a replay's timeline) drawn
// over it with the 8x8 font. Overlays never touch the game's screen pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/live/live_backend.h"
#include "console/live/viewer.h"
#include "console/screen.h"

namespace console::window {

using live::Question;

// One frame as the window draws it: 0xAARRGGBB per pixel, row by row from the top.
using Frame = std::array<std::uint32_t, kScreenPixels>;

// Where the 320x200 picture lies in a window of a given size.
struct View {
  int scale = 1;
  int left = 0;
  int top = 0;
  // Picks the largest whole factor that fits (at least 1) and centres the picture.
  static View fit(int windowWidth, int windowHeight);
};

// The error box's layout in screen coordinates (320x200), shared by drawing and the mouse.
struct BoxLayout {
  int x = 0, y = 0, width = 0, height = 0;
  int yesX = 0, noX = 0, buttonY = 0;
  static constexpr int kButtonWidth = 48, kButtonHeight = 14;
  static BoxLayout of(const Question& question);
  // 1 for Yes, 0 for No, -1 for neither, at screen point (sx, sy).
  int buttonAt(int sx, int sy) const;
};

// A replay's timeline as the window shows it, over the bottom rows of the picture: a track of
// the run's length with its marks and the moment shown, and below it the time and the speed.
struct TimelineView {
  live::ViewerState state;
  const std::vector<live::TimelineEntry>* marks = nullptr;
};
struct TimelineLayout {
  // In screen coordinates (320x200).
  static constexpr int kTop = 178;
  static constexpr int kTrackLeft = 8, kTrackRight = 311, kTrackY = 182, kTrackHeight = 4;
  static constexpr int kTextY = 190;
  // The moment of the run under screen point (sx, sy): on the strip, x held to the track;
  // nothing above it.
  static std::optional<double> momentAt(int sx, int sy, double endMs);
  // The track's x for `ms` of a run `endMs` long.
  static int xOf(double ms, double endMs);
};

class Painter {
 public:
  // Creates the textures; needs the window's GL context.
  void init();
  void resize(int windowWidth, int windowHeight);
  const View& view() const { return view_; }
  // Loads a new frame into the picture texture.
  void upload(const Frame& frame);
  // Draws the picture (when one was loaded) and the overlays; the caller swaps buffers.
  void paint(const Question* question, std::string_view notice, bool paused,
             const TimelineView* timeline);

 private:
  void fill(int x, int y, int width, int height, unsigned rgb);
  void text(int x, int y, std::string_view s, unsigned rgb);
  void drawQuestion(const Question& question);
  void drawTimeline(const TimelineView& timeline);

  unsigned pictureTexture_ = 0;
  unsigned fontTexture_ = 0;
  bool havePicture_ = false;
  int windowWidth_ = 640, windowHeight_ = 400;
  View view_;
};

}  // namespace console::window
