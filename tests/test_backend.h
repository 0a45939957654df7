// A back end for unit tests: virtual time, keys scheduled by time, recorded error reports and
// tones. Sleeping advances the clock and delivers due keys; nothing waits on the wall clock.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "console/console.h"

namespace testing_support {

class TestBackend final : public console::Backend {
 public:
  struct Tone {
    double frequency, ticks;
    int frames;
  };

  explicit TestBackend(double stopAfterMs = 600000.0) : stopAfterMs_(stopAfterMs) {}

  void attach(console::ConsoleDevice& device) { device_ = &device; }
  // Delivers `key` once virtual time reaches `atMs`.
  void pressAt(double atMs, console::KeyDown key) { pending_.push_back({atMs, key}); }
  // Delivers a printable character or Enter/Esc-like key at `atMs`.
  void typeAt(double atMs, char c) { pressAt(atMs, {console::Key::character, c}); }
  // Runs `action` once virtual time reaches `atMs` (a screenshot, a check, a close request).
  void at(double atMs, std::function<void()> action) {
    actions_.push_back({atMs, std::move(action)});
  }
  void answer(bool yes) { answerYes_ = yes; }

  double elapsedMs() override { return nowMs_; }
  int startSecondOfDay() override { return startSecondOfDay_; }
  void sleepUntil(double untilMs) override { advanceTo(std::max(untilMs, nowMs_)); }
  void yield() override { advanceTo(nowMs_ + 0.001); }
  void publishFrame(const console::Screen&) override {}
  bool askContinue(const console::ErrorReport& report) override {
    reports.push_back(report);
    return answerYes_;
  }
  void toneStarted(double frequency, double ticks, int frames) override {
    tones.push_back({frequency, ticks, frames});
  }

  std::vector<console::ErrorReport> reports;
  std::vector<Tone> tones;
  int startSecondOfDay_ = 12 * 3600;

 private:
  struct Pending {
    double atMs;
    console::KeyDown key;
  };
  struct Action {
    double atMs;
    std::function<void()> run;
  };

  void advanceTo(double untilMs) {
    for (;;) {
      deliverDue();
      if (nowMs_ >= untilMs) return;
      double next = untilMs;
      for (const Pending& p : pending_) next = std::min(next, std::max(p.atMs, nowMs_));
      for (const Action& a : actions_) next = std::min(next, std::max(a.atMs, nowMs_));
      if (next >= nextHousekeepingMs_) next = nextHousekeepingMs_;
      nowMs_ = next;
      if (nowMs_ >= nextHousekeepingMs_) drainTones();
      if (nowMs_ >= stopAfterMs_ && device_) device_->requestStop();
    }
  }
  // Plays the part of the audio device: takes every ready tone block, as a housekeeping
  // cycle would, so that long tones never fill the stream.
  void drainTones() {
    nextHousekeepingMs_ = nowMs_ + 16.0;
    if (!device_) return;
    device_->serviceTones(nowMs_);
    console::ToneBlock block;
    while (device_->takeToneBlock(block, nowMs_)) {
    }
  }
  void deliverDue() {
    if (!device_) return;
    for (std::size_t i = 0; i < pending_.size();) {
      if (pending_[i].atMs <= nowMs_) {
        const console::KeyDown key = pending_[i].key;
        pending_.erase(pending_.begin() + static_cast<long>(i));
        device_->keyDown(key);
      } else {
        ++i;
      }
    }
    for (std::size_t i = 0; i < actions_.size();) {
      if (actions_[i].atMs <= nowMs_) {
        auto run = std::move(actions_[i].run);
        actions_.erase(actions_.begin() + static_cast<long>(i));
        run();
      } else {
        ++i;
      }
    }
  }

  console::ConsoleDevice* device_ = nullptr;
  std::vector<Pending> pending_;
  std::vector<Action> actions_;
  double nowMs_ = 0.0;
  double nextHousekeepingMs_ = 16.0;
  double stopAfterMs_;
  bool answerYes_ = true;
};

// A console device on a test back end, with the graphics screen selected.
struct TestDevice {
  TestBackend backend;
  console::ConsoleDevice con{backend};
  TestDevice() {
    backend.attach(con);
    con.setGraphicsScreen();
  }
  int pixel(int x, int y) const { return con.screen().at(x, y); }
};

}  // namespace testing_support
