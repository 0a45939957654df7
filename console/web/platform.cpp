#include "console/web/platform.h"

#include <algorithm>
#include <optional>

#include "console/palette_table.h"
#include "console/web/page.h"

namespace console::web {

double WebPlatform::wallMs() { return kerbo2_page_now(); }

void WebPlatform::sleepUntil(double wallMs) { kerbo2_page_sleep(wallMs); }

void WebPlatform::show(live::LiveBackend& pacer) {
  kerbo2_page_show(pacer.showsPaused() ? 1 : 0);
  const std::optional<live::Question> question = pacer.question();
  if (question.has_value() != questionShown_) {
    questionShown_ = question.has_value();
    if (question) {
      kerbo2_page_question(question->caption.c_str(), question->text.c_str());
    } else {
      kerbo2_page_question(nullptr, nullptr);
    }
  }
}

void WebPlatform::cutSound() { kerbo2_page_cut_sound(); }

void WebPlatform::tonesReady(live::LiveBackend& pacer) {
  // Blocks are taken even while there is no sound, so that the stream never fills.
  while (pacer.takeToneBlock(block_, pacer.nowMs())) {
    if (soundOn_) kerbo2_page_play(block_.samples.data(), block_.frames);
  }
}

const std::uint32_t* WebPlatform::frame(live::LiveBackend& pacer) {
  changedFirst_ = 0;
  changedRows_ = 0;
  if (!pacer.takeScreen(pixels_)) return rgba_.data();
  // The palette's 0xRRGGBB as the canvas's bytes R, G, B, A; the rows whose pixels differ from
  // the last frame are the only ones the page puts on the canvas.
  int first = kScreenHeight;
  int last = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    bool changed = false;
    for (int x = 0; x < kScreenWidth; ++x) {
      const int i = y * kScreenWidth + x;
      const std::uint32_t c = kPalette[pixels_[i]];
      const std::uint32_t rgba = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      changed |= rgba != rgba_[i];
      rgba_[i] = rgba;
    }
    if (changed) {
      first = std::min(first, y);
      last = y;
    }
  }
  if (last >= 0) {
    changedFirst_ = first;
    changedRows_ = last - first + 1;
  }
  return rgba_.data();
}

}  // namespace console::web
