// The shortcut controller: what each shortcut does to the player's settings, the notice that
// says so and the effects the live session carries out, in the window and in the page.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/live/shortcut_controller.h"

using namespace console;
using namespace console::live;

namespace {

constexpr Room kWindow{3, false, true};  // a screen that holds three times 320x200
constexpr Room kPage{2, false, false};

Settings with(int zoom, double speed, int volume, bool muted = false) {
  Settings s;
  s.zoom = zoom;
  s.speed = speed;
  s.volume = volume;
  s.muted = muted;
  return s;
}

TEST(ShortcutController, EachShortcutChangesItsSettingSaysSoAndAsksItsEffect) {
  struct Case {
    const char* name;
    Settings before;
    Shortcut shortcut;
    Room room;
    Settings after;
    const char* notice;
    std::optional<int> zoom = {};
    std::optional<double> gain = {};
    std::optional<double> speedInput = {};
  };
  const Case cases[] = {
      {"zoom in", with(1, 1, 100), Shortcut::zoomIn, kWindow, with(2, 1, 100), "Zoom 2x", 2},
      {"zoom in stops at what fits", with(3, 1, 100), Shortcut::zoomIn, kWindow, with(3, 1, 100),
       "Zoom 3x", 3},
      {"zoom out stops at 1", with(1, 1, 100), Shortcut::zoomOut, kWindow, with(1, 1, 100),
       "Zoom 1x", 1},
      {"the page's zoom starts from what shows: 16 shown at 2", with(16, 1, 100), Shortcut::zoomOut,
       kPage, with(1, 1, 100), "Zoom 1x", 1},
      {"faster", with(1, 1, 100), Shortcut::faster, kWindow, with(1, 1.5, 100), "Speed 1.5x",
       std::nullopt, std::nullopt, 1.5},
      {"slower", with(1, 1, 100), Shortcut::slower, kWindow, with(1, 0.75, 100), "Speed 0.75x",
       std::nullopt, std::nullopt, 0.75},
      {"the fastest stays", with(1, 4, 100), Shortcut::faster, kWindow, with(1, 4, 100), "Speed 4x",
       std::nullopt, std::nullopt, 4},
      {"volume down: the gain is its square", with(1, 1, 100), Shortcut::volumeDown, kWindow,
       with(1, 1, 90), "Volume 90%", std::nullopt, 0.81},
      {"volume up unmutes and stops at 100", with(1, 1, 100, true), Shortcut::volumeUp, kPage,
       with(1, 1, 100), "Volume 100%", std::nullopt, 1.0},
      {"volume down stops at 0", with(1, 1, 0), Shortcut::volumeDown, kWindow, with(1, 1, 0),
       "Volume 0%", std::nullopt, 0.0},
      {"mute", with(1, 1, 50), Shortcut::toggleMute, kWindow, with(1, 1, 50, true), "Sound off",
       std::nullopt, 0.0},
      {"unmute", with(1, 1, 50, true), Shortcut::toggleMute, kWindow, with(1, 1, 50), "Sound on",
       std::nullopt, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutController comforts(c.before, false);
    const ShortcutEffects effects = comforts.apply(c.shortcut, c.room);
    EXPECT_EQ(comforts.settings(), c.after);
    EXPECT_EQ(std::string(effects.noticeText()), c.notice);
    EXPECT_EQ(effects.zoom, c.zoom);
    if (c.gain) {
      ASSERT_TRUE(effects.gain.has_value());
      EXPECT_DOUBLE_EQ(*effects.gain, *c.gain);
    } else {
      EXPECT_FALSE(effects.gain.has_value());
    }
    if (c.speedInput) {
      ASSERT_TRUE(effects.input.has_value());
      EXPECT_EQ(effects.input->kind, Input::Kind::speed);
      EXPECT_EQ(effects.input->speed, *c.speedInput);
    } else {
      EXPECT_FALSE(effects.input.has_value());
    }
    EXPECT_TRUE(effects.keepSettings);
    EXPECT_FALSE(effects.fullScreen.has_value());
    EXPECT_FALSE(effects.viewer.has_value());
  }
}

TEST(ShortcutController, FullScreenFollowsTheRoomAndIsKeptOnlyWhereItCanBeRestored) {
  // The window: on, kept for the next start.
  ShortcutController window(Settings{}, false);
  ShortcutEffects effects = window.apply(Shortcut::toggleFullScreen, {3, false, true});
  EXPECT_EQ(effects.fullScreen, true);
  EXPECT_TRUE(window.settings().fullScreen);
  EXPECT_TRUE(effects.keepSettings);
  // The page, after the browser's own Esc ended full screen: Alt+Enter turns it on again at
  // once, and the kept value stays as it was.
  ShortcutController page(Settings{}, false);
  EXPECT_EQ(page.apply(Shortcut::toggleFullScreen, {2, true, false}).fullScreen, false);
  effects = page.apply(Shortcut::toggleFullScreen, {2, false, false});
  EXPECT_EQ(effects.fullScreen, true);
  EXPECT_FALSE(page.settings().fullScreen);
  EXPECT_FALSE(effects.keepSettings);
}

TEST(ShortcutController, AReplayIsShownFasterOrSlowerAndKeepsItsOwnSpeedsAndRepeat) {
  Settings kept;
  kept.speed = 2;
  kept.repeatDelayMs = 400;
  ShortcutController replay(kept, true);
  ShortcutEffects effects = replay.apply(Shortcut::faster, kWindow);
  EXPECT_EQ(effects.viewer, ViewerCommand::faster);
  effects = replay.apply(Shortcut::slower, kWindow);
  EXPECT_EQ(effects.viewer, ViewerCommand::slower);
  EXPECT_FALSE(effects.input.has_value());
  EXPECT_FALSE(effects.keepSettings);
  EXPECT_EQ(replay.settings(), kept);
  EXPECT_EQ(std::string(replay.startNotice().data()), "");

  // A live session says a kept speed at start.
  ShortcutController live(kept, false);
  EXPECT_EQ(std::string(live.startNotice().data()), "Speed 2x");
  EXPECT_EQ(std::string(ShortcutController(Settings{}, false).startNotice().data()), "");
}

}  // namespace
