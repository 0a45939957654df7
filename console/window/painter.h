// Drawing in the window with OpenGL (main thread only): the newest frame as a texture,
// scaled by a whole factor and centred on black, and the window's own overlays (the error
// report's box, a short notice such as the play speed, "PAUSED") drawn over it with the 8x8
// font. Overlays never touch the game's screen pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/live/live_backend.h"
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

class Painter {
 public:
  // Creates the textures; needs the window's GL context.
  void init();
  void resize(int windowWidth, int windowHeight);
  const View& view() const { return view_; }
  // Loads a new frame into the picture texture.
  void upload(const Frame& frame);
  // Draws the picture (when one was loaded) and the overlays; the caller swaps buffers.
  void paint(const Question* question, std::string_view notice, bool paused);

 private:
  void fill(int x, int y, int width, int height, unsigned rgb);
  void text(int x, int y, std::string_view s, unsigned rgb);
  void drawQuestion(const Question& question);

  unsigned pictureTexture_ = 0;
  unsigned fontTexture_ = 0;
  bool havePicture_ = false;
  int windowWidth_ = 640, windowHeight_ = 400;
  View view_;
};

}  // namespace console::window
