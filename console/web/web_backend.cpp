#include "console/web/web_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/clock.h"
#include "console/palette_table.h"
#include "console/web/page.h"

namespace console::web {

namespace {

// A wait shorter than this returns at once: logical time may run that far ahead of the page's
// clock, which no player sees, rather than sleep for nothing.
constexpr double kMinWaitMs = 0.25;

}  // namespace

WebBackend::WebBackend() : startSecondOfDay_(localSecondOfDay()) {
  live_.anchor(kerbo2_page_now(), 0);
}

void WebBackend::replay(Script script) {
  if (script.startSecondOfDay >= 0) startSecondOfDay_ = script.startSecondOfDay;
  player_ = std::make_unique<ScriptPlayer>(std::move(script.commands));
}

void WebBackend::reanchor() { live_.anchor(kerbo2_page_now(), device_ ? device_->nowMs() : 0.0); }

void WebBackend::anchorNow() {
  const double now = kerbo2_page_now();
  live_.anchor(now, live_.logicalOf(now));
}

// ---- The game.

double WebBackend::nextInputMs(double nowMs) {
  double next = live_.next(nowMs);
  if (player_) next = std::min(next, player_->nextMs());
  return next;
}

bool WebBackend::takeInput(double nowMs, Input& input) {
  if (player_ && player_->takeInput(nowMs, input, [this](const ScriptCommand& command) {
        if (command.kind == ScriptCommand::Kind::state && device_) device_->traceState();
      }))
    return true;
  return live_.take(nowMs, input);
}

void WebBackend::doGameTurnWork() {
  if (!workWanted_) return;
  workWanted_ = false;
  if (work_) work_();
}

bool WebBackend::waitUntil(double untilMs, double latestMs) {
  for (;;) {
    doGameTurnWork();
    // New inputs (the end request among them) are stamped before anything else happens.
    if (live_.unstamped()) return false;
    if (live_.held()) {
      publishScreen();
      kerbo2_page_sleep(std::numeric_limits<double>::infinity());
      continue;
    }
    double target = live_.wallOf(untilMs);
    const double now = kerbo2_page_now();
    if (target - now < kMinWaitMs) {
      // Catching up: still show the screen about once a frame.
      if (now - lastPublishWallMs_ >= kFrameMs) publishScreen();
      return true;
    }
    // Passes that need not be met exactly share a wake-up on a grid of the page's clock, but
    // the wake-up never passes the moment a key or a key repeat is due.
    if (latestMs > untilMs)
      target = std::min(std::ceil(target / kWakeGridMs) * kWakeGridMs, live_.wallOf(latestMs));
    // The screen as the game leaves it for this wait is the one to show.
    publishScreen();
    kerbo2_page_sleep(target);
  }
}

void WebBackend::publishScreen() {
  if (!device_) return;
  bool show = false;
  // Drawing the same pixels again (the title prints its name every pass) shows nothing new.
  if (device_->takeScreenChange() && (!publishedAny_ || device_->screen().pixels != published_)) {
    published_ = device_->screen().pixels;
    publishedAny_ = true;
    rgbaCurrent_ = false;
    show = true;
  }
  // A replay held by the player shows as paused too.
  const bool paused = device_->paused() || live_.held();
  if (paused != pausedShown_) {
    pausedShown_ = paused;
    show = true;
  }
  lastPublishWallMs_ = kerbo2_page_now();
  if (show) kerbo2_page_show(pausedShown_ ? 1 : 0);
}

const std::uint32_t* WebBackend::frame() {
  if (!rgbaCurrent_) {
    // The palette's 0xRRGGBB as the canvas's bytes R, G, B, A.
    for (int i = 0; i < kScreenPixels; ++i) {
      const std::uint32_t c = kPalette[published_[i]];
      rgba_[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    rgbaCurrent_ = true;
  }
  return rgba_.data();
}

bool WebBackend::askContinue(const ErrorReport& report) {
  if (player_) return player_->takeAnswer();
  publishScreen();
  char caption[64];
  char text[256];
  formatErrorCaption(report, caption, sizeof caption);
  formatErrorText(report, text, sizeof text);
  answered_ = false;
  questionOpen_ = true;
  // Inputs that arrive meanwhile wait for the game; only the answer or the end go on.
  while (!answered_ && !ending_) {
    doGameTurnWork();
    kerbo2_page_ask(caption, text);
  }
  questionOpen_ = false;
  // Logical time stood still while the player read the question.
  reanchor();
  // When the program is ending the game stops at once anyway; No says the same.
  return answered_ && answerYes_;
}

void WebBackend::tonesReady() {
  if (!device_) return;
  // Blocks are taken even while there is no sound, so that the stream never fills.
  while (device_->takeToneBlock(block_, device_->nowMs())) {
    if (soundOn_) kerbo2_page_play(block_.samples.data(), block_.frames);
  }
}

// ---- Page side.

void WebBackend::pushInput(const Input& input) {
  if (ending_) return;
  live_.push(input, kerbo2_page_now());
}

void WebBackend::requestEnd() {
  if (ending_) return;
  Input close;
  close.kind = Input::Kind::close;
  live_.push(close, kerbo2_page_now());
  ending_ = true;
}

void WebBackend::answer(bool yes) {
  if (!questionOpen_ || answered_) return;
  answered_ = true;
  answerYes_ = yes;
}

void WebBackend::holdClock(bool hold) {
  if (hold == live_.held()) return;
  anchorNow();
  live_.hold(hold);
}

void WebBackend::setClockRate(double rate) {
  anchorNow();
  live_.setRate(rate);
}

}  // namespace console::web
