#include "console/web/web_backend.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "console/palette_table.h"
#include "console/web/page.h"

namespace console::web {

namespace {

// A wait shorter than this returns at once: logical time may run that far ahead of the page's
// clock, which no player sees, rather than sleep for nothing.
constexpr double kMinWaitMs = 0.25;

int localSecondOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

WebBackend::WebBackend()
    : startSecondOfDay_(localSecondOfDay()), anchorWallMs_(kerbo2_page_now()) {}

void WebBackend::replay(Script script) {
  if (script.startSecondOfDay >= 0) startSecondOfDay_ = script.startSecondOfDay;
  player_ = std::make_unique<ScriptPlayer>(std::move(script.commands));
}

double WebBackend::wallOfLogical(double logicalMs) const {
  return anchorWallMs_ + (logicalMs - anchorLogicalMs_) / rate_;
}

double WebBackend::logicalNowMs() const {
  if (held_) return anchorLogicalMs_;
  return anchorLogicalMs_ + (kerbo2_page_now() - anchorWallMs_) * rate_;
}

void WebBackend::reanchor() {
  anchorWallMs_ = kerbo2_page_now();
  anchorLogicalMs_ = device_ ? device_->nowMs() : 0.0;
}

// ---- The game.

double WebBackend::nextInputMs(double nowMs) {
  if (unstamped_) {
    // Each input takes the logical moment it arrived at, never one the game has already
    // passed, and never one before an earlier input's.
    const auto nowUs = static_cast<std::int64_t>(std::floor(nowMs * 1000.0));
    const auto lastUs = static_cast<std::int64_t>(std::llround(lastStampMs_ * 1000.0));
    for (Live& live : live_) {
      if (live.stampMs >= 0) continue;
      const double arrival = held_
                                 ? anchorLogicalMs_
                                 : anchorLogicalMs_ + (live.arrivalWallMs - anchorWallMs_) * rate_;
      std::int64_t us = static_cast<std::int64_t>(std::ceil(arrival * 1000.0));
      us = std::max({us, nowUs + 1, lastUs});
      while (static_cast<double>(us) / 1000.0 <= nowMs) ++us;
      live.stampMs = static_cast<double>(us) / 1000.0;
      lastStampMs_ = live.stampMs;
    }
    unstamped_ = false;
  }
  double next = live_.empty() ? std::numeric_limits<double>::infinity() : live_.front().stampMs;
  if (player_) next = std::min(next, player_->nextMs());
  return next;
}

bool WebBackend::takeInput(double nowMs, Input& input) {
  if (player_ && player_->takeInput(nowMs, input, [this](const ScriptCommand& command) {
        if (command.kind == ScriptCommand::Kind::state && device_) device_->traceState();
      }))
    return true;
  if (live_.empty() || live_.front().stampMs < 0 || live_.front().stampMs > nowMs) return false;
  input = live_.front().input;
  live_.pop_front();
  return true;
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
    if (unstamped_) return false;
    if (held_) {
      publishScreen();
      kerbo2_page_sleep(std::numeric_limits<double>::infinity());
      continue;
    }
    double target = wallOfLogical(untilMs);
    const double now = kerbo2_page_now();
    if (target - now < kMinWaitMs) {
      // Catching up: still show the screen about once a frame.
      if (now - lastPublishWallMs_ >= kFrameMs) publishScreen();
      return true;
    }
    // Passes that need not be met exactly share a wake-up on a grid of the page's clock, but
    // the wake-up never passes the moment a key or a key repeat is due.
    if (latestMs > untilMs)
      target = std::min(std::ceil(target / kWakeGridMs) * kWakeGridMs, wallOfLogical(latestMs));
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
  const bool paused = device_->paused() || held_;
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
  live_.push_back({input, kerbo2_page_now(), -1});
  unstamped_ = true;
}

void WebBackend::requestEnd() {
  if (ending_) return;
  Input close;
  close.kind = Input::Kind::close;
  live_.push_back({close, kerbo2_page_now(), -1});
  unstamped_ = true;
  ending_ = true;
}

void WebBackend::answer(bool yes) {
  if (!questionOpen_ || answered_) return;
  answered_ = true;
  answerYes_ = yes;
}

void WebBackend::holdClock(bool hold) {
  if (hold == held_) return;
  if (hold) anchorLogicalMs_ = logicalNowMs();
  anchorWallMs_ = kerbo2_page_now();
  held_ = hold;
}

void WebBackend::setClockRate(double rate) {
  anchorLogicalMs_ = logicalNowMs();
  anchorWallMs_ = kerbo2_page_now();
  rate_ = rate;
}

}  // namespace console::web
