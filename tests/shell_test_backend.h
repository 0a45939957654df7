// A console back end for tests of the shell's screens: virtual time, keys pressed at set
// moments, and error reports recorded and answered from a list.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

namespace shell_test {

struct Report {
  int code = 0;
  int line = 0;
  bool answeredYes = true;
  friend bool operator==(const Report&, const Report&) = default;
};

class TestBackend final : public console::Backend {
 public:
  double elapsedMs() override { return nowMs_; }
  int startSecondOfDay() override { return 12 * 3600; }
  void sleepUntil(double untilMs) override {
    while (!snapshotTimes_.empty() && snapshotTimes_.front() <= untilMs) {
      snapshotTimes_.pop_front();
      snapshots.push_back(device->screen());
    }
    while (!keys_.empty() && keys_.front().first <= untilMs) {
      nowMs_ = std::max(nowMs_, keys_.front().first);
      const console::KeyDown key = keys_.front().second;
      keys_.pop_front();
      device->keyDown(key);
    }
    nowMs_ = std::max(nowMs_, untilMs);
  }
  void yield() override { sleepUntil(nowMs_ + 0.001); }
  void publishFrame(const console::Screen&) override {}
  bool askContinue(const console::ErrorReport& report) override {
    bool yes = true;
    if (!answers.empty()) {
      yes = answers.front();
      answers.pop_front();
    }
    reports.push_back({report.code, report.line, yes});
    return yes;
  }

  void toneStarted(double frequency, double ticks, int) override {
    tones.emplace_back(frequency, ticks);
  }

  // Copies the screen when virtual time first passes `atMs` (times in order).
  void snapshotAt(double atMs) { snapshotTimes_.push_back(atMs); }
  // Presses a key at virtual time `atMs` (keys must be given in time order).
  void pressAt(double atMs, console::KeyDown key) { keys_.emplace_back(atMs, key); }
  void pressCharacterAt(double atMs, char c) {
    console::KeyDown key;
    key.character = c;
    pressAt(atMs, key);
  }

  console::ConsoleDevice* device = nullptr;
  std::vector<Report> reports;
  std::deque<bool> answers;  // Yes when empty
  std::vector<console::Screen> snapshots;
  std::vector<std::pair<double, double>> tones;  // frequency, ticks

 private:
  double nowMs_ = 0;
  std::deque<std::pair<double, console::KeyDown>> keys_;
  std::deque<double> snapshotTimes_;
};

// A fresh folder for the saved game, with XDG_DATA_HOME pointing at it while it lives.
class DataHome {
 public:
  DataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kerbo2-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~DataHome() {
    unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path savedFile() const { return root_ / "kerbo2" / "SAVED.BAS"; }

 private:
  std::filesystem::path root_;
};

}  // namespace shell_test
