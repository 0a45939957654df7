// A console back end for unit tests: virtual time that moves only when the game sleeps or
// yields, key-downs delivered at set times, and the tones and error reports recorded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "console/console.h"

namespace testsupport {

inline console::KeyDown keyOf(console::Key key) { return {key, 0, false, false, false}; }
inline console::KeyDown charKey(char c) {
  return {console::Key::character, c, false, false, false};
}

class TestBackend final : public console::Backend {
 public:
  struct Tone {
    double atMs;
    double frequency;
    double ticks;
  };
  struct Error {
    int code;
    int line;
  };

  void attach(console::ConsoleDevice& device) { device_ = &device; }
  // Delivers `key` once virtual time reaches `atMs`; keys arrive in the order they were given.
  void keyAt(double atMs, console::KeyDown key) { keys_.push_back({atMs, key}); }
  // Asks the program to end once virtual time reaches `atMs`, so that a test of a loop that
  // never leaves ends all the same.
  void stopAt(double atMs) { stopAtMs_ = atMs; }

  double elapsedMs() override { return now_; }
  int startSecondOfDay() override { return startSecondOfDay_; }
  void sleepUntil(double untilMs) override { advanceTo(untilMs); }
  void yield() override { advanceTo(now_ + 0.001); }
  void publishFrame(const console::Screen&) override {}
  bool askContinue(const console::ErrorReport& report) override {
    errors.push_back({report.code, report.line});
    return answerYes;
  }
  void toneStarted(double frequency, double ticks, int) override {
    tones.push_back({now_, frequency, ticks});
  }

  // The screen as it was just before each scripted key arrived.
  std::vector<std::unique_ptr<console::Screen>> screensAtKeys;
  std::vector<Tone> tones;
  std::vector<Error> errors;
  bool answerYes = true;
  int startSecondOfDay_ = 12 * 3600;

 private:
  struct TimedKey {
    double atMs;
    console::KeyDown key;
  };

  void advanceTo(double untilMs) {
    while (next_ < keys_.size() && keys_[next_].atMs <= untilMs) {
      now_ = std::max(now_, keys_[next_].atMs);
      screensAtKeys.push_back(std::make_unique<console::Screen>(device_->screen()));
      device_->keyDown(keys_[next_++].key);
    }
    now_ = std::max(now_, untilMs);
    if (now_ >= stopAtMs_) device_->requestStop();
  }

  console::ConsoleDevice* device_ = nullptr;
  std::vector<TimedKey> keys_;
  std::size_t next_ = 0;
  double now_ = 0;
  double stopAtMs_ = 10 * 60 * 1000.0;
};

}  // namespace testsupport
