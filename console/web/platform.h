// The page's side of the pacer: the page's clock, the game's sleep (its stack suspended with
// ASYNCIFY, the page given back to the browser until a timer or an event wakes it), the frame and
// the Yes/No box shown over the canvas, and the tones played through the page's audio.
//
// One thread: the game runs on the page's main thread; the page's event handlers run while it
// sleeps, and the page wakes it after every event it hands over.
#pragma once

#include <array>
#include <cstdint>

#include "console/live/live_backend.h"

namespace console::web {

class WebPlatform final : public live::Platform {
 public:
  // ---- live::Platform.
  double wallMs() override;
  void sleepUntil(double wallMs) override;
  // The page wakes the game itself once the event that called this has been handed over.
  void wake() override {}
  void show(live::LiveBackend& pacer) override;
  void tonesReady(live::LiveBackend& pacer) override;
  void cutSound() override;

  // Whether tone blocks reach the page's audio (once the player has given a key) or are dropped.
  void setSoundOn(bool on) { soundOn_ = on; }
  // The newest screen `pacer` published, as 0xAABBGGRR pixels (canvas byte order), and the
  // rows that changed since the last call (none when nothing did): the page puts only those.
  const std::uint32_t* frame(live::LiveBackend& pacer);
  int changedFirstRow() const { return changedFirst_; }
  int changedRows() const { return changedRows_; }

 private:
  bool soundOn_ = false;
  bool questionShown_ = false;
  ToneBlock block_{};
  std::array<std::uint8_t, kScreenPixels> pixels_{};
  std::array<std::uint32_t, kScreenPixels> rgba_{};
  int changedFirst_ = 0;
  int changedRows_ = 0;
};

}  // namespace console::web
