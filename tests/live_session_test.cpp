// The live session the window and the page share: the speeds a session starts with, what a
// shortcut asks of the platform's view, and the kept settings' rewrites.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/live/session.h"
#include "tests/live_platform.h"

using namespace console;
using namespace console::live;

namespace {

struct LiveSession {
  tests::TestPlatform platform;
  tests::TestView view;
  Session session{platform, view};

  // Starts the session with `settings` kept at a path, and `replay` when it is not empty.
  void start(const Settings& settings, const char* replay = nullptr, bool replaceable = true) {
    SessionStart start;
    start.settingsPath = "/nowhere/settings.conf";
    start.settings = {settings, replaceable};
    if (replay) {
      std::istringstream text(replay);
      Script script;
      std::string error;
      ASSERT_TRUE(parseScript(text, script, error)) << error;
      start.replay = std::move(script);
    }
    OutputRefused refused;
    ASSERT_TRUE(session.start(std::move(start), refused));
  }
  // What the game plays at: its speed factor and key repeat. A replay's viewer shows its end
  // until the player closes the program.
  std::pair<double, RepeatTiming> played() {
    platform.at(1000, [this] { session.close(); });
    std::pair<double, RepeatTiming> seen;
    FunctionGame game([&](ConsoleDevice& con) {
      seen = {con.playSpeedFactor(), con.repeatTiming()};
    });
    session.run(game);
    return seen;
  }
};

KeyEvent ctrlKey(Key key) {
  KeyDown down{key};
  down.ctrl = true;
  return {{kKeyboard, static_cast<std::uint16_t>(key)}, down, false};
}

Settings keptWith(double speed, int repeatDelayMs) {
  Settings kept;
  kept.speed = speed;
  kept.repeatDelayMs = repeatDelayMs;
  return kept;
}

TEST(LiveSession, ALiveGamePlaysAtThePlayersSpeedAndRepeatAReplayAtItsOwn) {
  LiveSession live;
  live.start(keptWith(2, 400));
  EXPECT_EQ(live.played(), std::make_pair(2.0, RepeatTiming{400, 33}));

  LiveSession replay;
  replay.start(keptWith(2, 400), "wait 10\n");
  EXPECT_EQ(replay.played(), std::make_pair(1.0, RepeatTiming{}));
}

TEST(LiveSession, AShortcutChangesTheViewSaysSoAndStoresTheSettingsOnlyWhereItMay) {
  LiveSession live;
  live.start(Settings{});
  live.session.keyDown(ctrlKey(Key::f10));
  live.session.keyDown(ctrlKey(Key::f6));
  EXPECT_EQ(live.view.zooms, std::vector<int>{2});
  EXPECT_EQ(live.view.gains, std::vector<double>{0.81});
  EXPECT_EQ(live.view.notices, (std::vector<std::string>{"Zoom 2x", "Volume 90%"}));
  EXPECT_EQ(live.view.stores, 2);
  EXPECT_EQ(live.session.settings().zoom, 2);

  // A kept file that could not be read is never replaced.
  LiveSession unreadable;
  unreadable.start(Settings{}, nullptr, false);
  unreadable.session.keyDown(ctrlKey(Key::f10));
  EXPECT_EQ(unreadable.view.zooms, std::vector<int>{2});
  EXPECT_EQ(unreadable.view.stores, 0);
}

TEST(LiveSession, ARewriteChangesOnlyWhatThisSessionChangedSinceItLastStored) {
  LiveSession live;
  live.start(Settings{});
  live.session.keyDown(ctrlKey(Key::f6));  // volume 90
  std::string text;
  ASSERT_EQ(live.session.rewriteSettings(std::nullopt, text), nullptr);
  EXPECT_NE(text.find("volume = 90\n"), std::string::npos) << text;
  live.session.settingsStored(true);

  // Another program stored its own zoom and volume meanwhile; this session changes its zoom
  // only, so the other program's volume stays.
  live.session.keyDown(ctrlKey(Key::f10));  // zoom 2
  ASSERT_EQ(live.session.rewriteSettings("zoom = 3\nvolume = 50\n", text), nullptr);
  EXPECT_EQ(text.substr(0, 21), "zoom = 2\nvolume = 50\n") << text;

  // What could not be stored is written again by the next rewrite.
  live.session.settingsStored(false);
  ASSERT_EQ(live.session.rewriteSettings("zoom = 3\nvolume = 50\n", text), nullptr);
  EXPECT_EQ(text.substr(0, 9), "zoom = 2\n");

  // A stored file that cannot be read is left as it is.
  EXPECT_STREQ(live.session.rewriteSettings(std::nullopt, text, "the browser cannot read it"),
               "the browser cannot read it");
  EXPECT_EQ(text, "");
}

}  // namespace
