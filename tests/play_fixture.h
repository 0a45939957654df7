// A console device on virtual time with a small map drawn in the window, for running play
// passes one by one in tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "play/play_pass.h"
#include "playfield/playfield.h"

namespace playtest {

struct Tone {
  float frequency = 0;
  float ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};

inline void PrintTo(const Tone& t, std::ostream* os) {
  *os << "{" << t.frequency << " Hz, " << t.ticks << " ticks}";
}

// Virtual time that moves only when the device sleeps; the tone stream is drained as a sound
// card would, so that long runs of tones never stall.
class VirtualBackend final : public console::Backend {
 public:
  void attach(console::ConsoleDevice& device) { device_ = &device; }

  double elapsedMs() override { return nowMs; }
  int startSecondOfDay() override { return startSecondOfDay_; }
  void sleepUntil(double untilMs) override {
    while (nowMs < untilMs) {
      nowMs = std::min(untilMs, nowMs + 16.0);
      device_->serviceTones(nowMs);
      console::ToneBlock block;
      while (device_->takeToneBlock(block, nowMs)) {
      }
    }
  }
  void yield() override {}
  void publishFrame(const console::Screen&) override {}
  bool askContinue(const console::ErrorReport& report) override {
    errors.push_back(report.code);
    return true;
  }
  void toneStarted(double frequency, double ticks, int) override {
    tones.push_back({static_cast<float>(frequency), static_cast<float>(ticks)});
  }

  double nowMs = 0;
  int startSecondOfDay_ = 12 * 3600;
  std::vector<Tone> tones;
  std::vector<int> errors;

 private:
  console::ConsoleDevice* device_ = nullptr;
};

// The map of a test: rows 1..12 from the top; rows not given stay empty.
using MapRows = std::vector<std::string_view>;

struct PlayFixture {
  VirtualBackend backend;
  console::ConsoleDevice con{backend};
  playfield::Playfield field;
  shell::GameProgress progress{1, 3, 0};
  shell::KeySettings keys;
  play::PlayState play;

  PlayFixture() {
    backend.attach(con);
    con.setGraphicsScreen();
    playfield::buildTileSpriteBank(con, field.sprites);
  }
  explicit PlayFixture(const MapRows& rows) : PlayFixture() { drawMap(rows); }

  // Draws `rows` as a level that has just started: window at the map's start, full life.
  void drawMap(const MapRows& rows) {
    field.map = playfield::LevelMap{};
    int row = 1;
    for (const std::string_view r : rows) field.map.rows[row++] = r;
    play.scrollOffset = 0;
    play.nextColumn = 33;
    play.life = 103;
    play.lifeBarEnd = 201;
    play.timeLeft = 150;
    playfield::drawLevelWindow(con, field, play);
  }

  std::optional<play::PlayExit> pass() { return play::playPass(con, field, progress, keys, play); }
  // Runs `n` passes that must all stay in the level.
  void passes(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(pass(), std::nullopt) << "pass " << i + 1;
  }
  void press(console::Key key) { con.keyDown({key, 0, false, false, false}); }
  void pressChar(char c) { con.keyDown({console::Key::character, c, false, false, false}); }

  int pixel(int x, int y) const { return con.screen().at(x, y); }
  // True when some pixel of text row `row`, from column `column` to the row's end, has
  // `colour`.
  bool textHasColour(int row, int column, int colour) const {
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
      for (int x = 8 * (column - 1); x < console::kScreenWidth; ++x) {
        if (pixel(x, y) == colour) return true;
      }
    }
    return false;
  }
  // The cell at (x, y) shows exactly `sprite`.
  bool cellShows(int x, int y, playfield::Sprite sprite) const {
    const std::uint8_t* p = field.sprites[sprite].bytes() + 4;
    for (int dy = 0; dy < 10; ++dy) {
      for (int dx = 0; dx < 10; ++dx) {
        if (pixel(x + dx, y + dy) != p[dy * 10 + dx]) return false;
      }
    }
    return true;
  }
};

// The map window (y 9 to 130) of `actual` equals that of a fresh drawing of `expected`.
inline ::testing::AssertionResult windowShows(const PlayFixture& actual, const MapRows& expected) {
  PlayFixture want(expected);
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 9; y <= 130; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      if (actual.pixel(x, y) == want.pixel(x, y)) continue;
      if (differing++ == 0) firstX = x, firstY = y;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixels differ, first at (" << firstX << ", " << firstY
         << "): " << actual.pixel(firstX, firstY) << " instead of " << want.pixel(firstX, firstY);
}

}  // namespace playtest
