#include "console/web/web_platform.h"

#include <optional>

#include "console/palette_table.h"
#include "console/web/page.h"

namespace console::web {

double WebPlatform::wallMs() { return kerbo2_page_now(); }

void WebPlatform::sleepUntil(double wallMs) { kerbo2_page_sleep(wallMs); }

void WebPlatform::show(live::Pacer& pacer) {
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

void WebPlatform::tonesReady(live::Pacer& pacer) {
  // Blocks are taken even while there is no sound, so that the stream never fills.
  while (pacer.takeToneBlock(block_, pacer.nowMs())) {
    if (soundOn_) kerbo2_page_play(block_.samples.data(), block_.frames);
  }
}

const std::uint32_t* WebPlatform::frame(live::Pacer& pacer) {
  if (pacer.takeScreen(pixels_)) {
    // The palette's 0xRRGGBB as the canvas's bytes R, G, B, A.
    for (int i = 0; i < kScreenPixels; ++i) {
      const std::uint32_t c = kPalette[pixels_[i]];
      rgba_[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
  }
  return rgba_.data();
}

}  // namespace console::web
