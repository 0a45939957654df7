// A live platform for tests whose wall clock moves only when the game sleeps, and a view that
// notes what the live session asks of it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/live/live_backend.h"
#include "console/live/platform.h"

namespace tests {

// A platform whose wall clock moves only when the game sleeps: to the end of the sleep, or to the
// next thing the test has happen on the wall clock (an input, an answer), which wakes it.
class TestPlatform final : public console::live::Platform {
 public:
  void at(double wallMs, std::function<void()> what) {
    events_.push_back({wallMs, std::move(what)});
  }

  double wallMs() override { return nowMs; }
  void sleepUntil(double wallMs) override {
    if (woken_) {
      woken_ = false;
      return;
    }
    sleeps.push_back(wallMs);
    std::size_t first = events_.size();
    for (std::size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].atMs < wallMs &&
          (first == events_.size() || events_[i].atMs < events_[first].atMs))
        first = i;
    }
    if (first == events_.size()) {
      if (std::isinf(wallMs)) throw std::runtime_error("the game would sleep for ever");
      nowMs = std::max(nowMs, wallMs);
      return;
    }
    const Event event = std::move(events_[first]);
    events_.erase(events_.begin() + static_cast<long>(first));
    nowMs = std::max(nowMs, event.atMs);
    event.what();
    woken_ = false;
  }
  void wake() override { woken_ = true; }
  void show(console::live::LiveBackend& backend) override {
    ++shows;
    paused = backend.showsPaused();
    const std::optional<console::live::Question> open = backend.question();
    question = open ? open->caption : "";
    if (takesScreens) backend.takeScreen(screen);
  }
  void tonesReady(console::live::LiveBackend&) override {}

  double nowMs = 0;
  // Takes each screen published into `screen`, as a platform that shows it does.
  bool takesScreens = false;
  std::array<std::uint8_t, console::kScreenPixels> screen{};
  std::vector<double> sleeps;  // the end of each sleep that slept
  int shows = 0;
  bool paused = false;
  std::string question;

 private:
  struct Event {
    double atMs;
    std::function<void()> what;
  };
  std::vector<Event> events_;
  bool woken_ = false;
};

// Notes each effect the session asks for.
class TestView final : public console::live::View {
 public:
  console::live::Room room() override { return roomNow; }
  void setZoom(int zoom) override { zooms.push_back(zoom); }
  void setFullScreen(bool on) override { roomNow.fullScreen = on; }
  void setGain(double gain) override { gains.push_back(gain); }
  void notice(std::string_view text) override { notices.emplace_back(text); }
  void storeSettings() override { ++stores; }

  console::live::Room roomNow{4, false, true};
  std::vector<int> zooms;
  std::vector<double> gains;
  std::vector<std::string> notices;
  int stores = 0;
};

}  // namespace tests
