// The window's shortcuts: the overlays they show, zoom and full screen, play speed, volume and
// mute; what they keep is kept for the next start, rewritten only where it changed (through a
// link, in a replay, from kept settings too large for the screen), and a pause outlasts them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// Where a notice (speed, zoom, volume) shows: a strip at the top left.
constexpr Rect kNoticeArea{2, 2, 100, 12};

// `picture` scaled by `factor` and centred on black in a `width` x `height` window, as full
// screen shows it.
std::vector<std::uint8_t> centred(const std::vector<std::uint8_t>& picture, int width, int height,
                                  int factor) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3, 0);
  const std::vector<std::uint8_t> big = scaled(picture, factor);
  const int left = (width - 320 * factor) / 2, top = (height - 200 * factor) / 2;
  for (int y = 0; y < 200 * factor; ++y) {
    std::copy_n(&big[static_cast<std::size_t>(y) * 320 * factor * 3], 320 * factor * 3,
                &out[(static_cast<std::size_t>(y + top) * width + left) * 3]);
  }
  return out;
}

}  // namespace

TEST_F(WindowTest, OverlaysShowOverTheStillPictureAndGoAgainWithoutANewFrame) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  start({kProbe, "picture"}, &window);
  ASSERT_NE(window, 0u);
  ASSERT_EQ(waitForPicture(window, card, 5000), 0);
  // The probe draws its card once and then only waits for keys: what changes is the window's.
  struct Overlay {
    const char* keys;
    const char* endKeys;  // none: the notice goes by itself
    Rect area;
  };
  const Overlay overlays[] = {
      {"Pause", "a", kPausedBox},
      {"ctrl+F12", "", kNoticeArea},  // Speed
      {"ctrl+F6", "", kNoticeArea},   // Volume
      {"ctrl+F8", "", kNoticeArea},   // Sound off
  };
  for (const Overlay& overlay : overlays) {
    SCOPED_TRACE(overlay.keys);
    sendKeys(window, overlay.keys);
    int inside = 0, outside = -1;
    waitUntil(
        [&] {
          const auto picture = capture(window, 320, 200);
          outside = differingPixels(picture, card, overlay.area);
          inside = differingPixels(picture, card) - outside;
          return inside > 50;
        },
        3000);
    EXPECT_GT(inside, 50) << "the overlay did not show";
    EXPECT_EQ(outside, 0) << "the overlay is not where it belongs";
    if (*overlay.endKeys) sendKeys(window, overlay.endKeys);
    EXPECT_EQ(waitForPicture(window, card, 4000), 0) << "the overlay stayed or marked the picture";
  }
}

TEST_F(WindowTest, ZoomShowsTheSamePixelsScaledAndHoldsItsSize) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  start({kProbe, "picture"}, &window);
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  for (const int zoom : {2, 3}) {
    sendKeys(window, "ctrl+F10");
    ASSERT_TRUE(waitForSize(window, 320 * zoom, 200 * zoom, 5000)) << zoom;
    // Once its notice has gone, every pixel of the screen is a square of zoom x zoom.
    EXPECT_EQ(waitForPicture(window, scaled(card, zoom), 5000, zoom), 0) << zoom;
  }
  // Three times is the most a 1024x768 screen holds; any other size is put back.
  sendKeys(window, "ctrl+F10");
  shell("xdotool windowsize " + id + " 500 300");
  EXPECT_TRUE(waitForSize(window, 960, 600, 3000));
  sleepMs(300);
  EXPECT_EQ(geometryOf(window).width, 960);
  sendKeys(window, "ctrl+F9 ctrl+F9");
  ASSERT_TRUE(waitForSize(window, 320, 200, 5000));
  EXPECT_EQ(waitForPicture(window, card, 5000), 0);
}

TEST_F(WindowTest, AltEnterTogglesFullScreenScaledByAWholeFactor) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  unsigned long window = 0;
  auto probe = start({kProbe, "picture"}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "alt+Return");
  ASSERT_TRUE(waitForSize(window, 1024, 768, 5000));
  // 1024x768 holds the picture three times over: 960x600 at (32, 84), black around it.
  int wrong = -1;
  for (int attempt = 0; attempt < 50 && wrong != 0; ++attempt) {
    sleepMs(100);
    const auto shot = capture(window, 1024, 768);
    ASSERT_EQ(shot.size(), 1024u * 768u * 3u);
    wrong = 0;
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        const std::uint8_t* p = &shot[(y * 1024 + x) * 3];
        const int sx = (x - 32) / 3, sy = (y - 84) / 3;
        const bool inside = x >= 32 && x < 992 && y >= 84 && y < 684;
        const std::uint8_t black[3] = {0, 0, 0};
        const std::uint8_t* want = inside ? &card[(sy * 320 + sx) * 3] : black;
        if (std::memcmp(p, want, 3) != 0) ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  sendKeys(window, "alt+Return");
  EXPECT_TRUE(waitForSize(window, 320, 200, 5000));
  EXPECT_EQ(probe->out(), "");  // Alt+Enter is not queued (the probe prints nothing anyway)
}

TEST_F(WindowTest, CtrlF11AndCtrlF12ChangeThePlaySpeedShownOverTheWindow) {
  unsigned long window = 0;
  auto probe = start({kProbe, "speed"}, &window);
  ASSERT_NE(window, 0u);
  sleepMs(200);
  const auto before = capture(window, 320, 200);
  sendKeys(window, "ctrl+F12");
  ASSERT_TRUE(probe->waitForOutput("speed 1.5", 3000)) << probe->out();
  // The banner shows for 1.5 s.
  int banner = 0;
  for (int i = 0; i < 10 && banner <= 100; ++i) {
    banner = differingPixels(capture(window, 320, 200), before);
    if (banner <= 100) sleepMs(50);
  }
  EXPECT_GT(banner, 100) << "no speed banner";
  sendKeys(window, "ctrl+F11 ctrl+F11");
  ASSERT_TRUE(probe->waitForOutput("speed 0.75", 3000)) << probe->out();
  for (int i = 0; i < 10; ++i) sendKeys(window, "ctrl+F11");
  ASSERT_TRUE(probe->waitForOutput("speed 0.25", 3000)) << probe->out();
  sleepMs(1500);
  int left = -1;
  for (int i = 0; i < 40 && left != 0; ++i) {
    left = differingPixels(capture(window, 320, 200), before);
    if (left != 0) sleepMs(100);
  }
  EXPECT_EQ(left, 0) << "the banner stayed";
}

TEST_F(WindowTest, VolumeKeysSetTheGainAndZoomVolumeAndMuteAreKeptForTheNextStart) {
  // 50% is a gain of 0.25, a quarter of the samples' size.
  const std::string first = dir_ + "/first.wav";
  unsigned long window = 0;
  auto probe = start({kProbe, "drone"}, &window, waveEnv(first));
  ASSERT_NE(window, 0u);
  sleepMs(600);
  sendKeys(window, "ctrl+F6 ctrl+F6 ctrl+F6 ctrl+F6 ctrl+F6 ctrl+F10");
  ASSERT_TRUE(waitForSize(window, 640, 400, 5000));
  sleepMs(600);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
  const auto loud = sounding(wavSamples(first));
  const auto tenth = static_cast<std::size_t>(100 * kSamplesPerMs);
  ASSERT_GT(loud.size(), 8 * tenth);
  const int full = peak(loud, 0, 3 * tenth);
  EXPECT_GT(full, 30000);
  EXPECT_NEAR(peak(loud, loud.size() - 3 * tenth, loud.size()), full / 4, full / 100);
  const std::string settings = readText(dir_ + "/config/kerbo2/settings.conf");
  EXPECT_NE(settings.find("zoom = 2\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("volume = 50\n"), std::string::npos) << settings;

  // The next start opens at the kept zoom and plays at the kept volume until it is muted.
  const std::string second = dir_ + "/second.wav";
  probe = start({kProbe, "drone"}, &window, waveEnv(second), 2);
  ASSERT_NE(window, 0u);
  sleepMs(600);
  sendKeys(window, "ctrl+F8");
  sleepMs(800);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe->wait(5000), std::optional<int>(0)) << probe->err();
  const auto quiet = wavSamples(second);
  const auto heard = sounding(quiet);
  EXPECT_NEAR(peak(heard, 0, heard.size()), full / 4, full / 100);
  std::size_t end = quiet.size();
  while (end > 0 && quiet[end - 1] == 0) --end;
  EXPECT_GT(static_cast<double>(quiet.size() - end) / kSamplesPerMs, 500)
      << "the sound went on after the mute";
  EXPECT_NE(readText(dir_ + "/config/kerbo2/settings.conf").find("mute = yes\n"),
            std::string::npos);
}

TEST_F(WindowTest, KeptSettingsTooLargeForTheScreenFitAndAKeptSpeedIsShown) {
  const auto card = headlessShot({kProbe, "picture", "--headless"}, dir_, 500);
  std::filesystem::create_directories(dir_ + "/config/kerbo2");
  const std::string settings = dir_ + "/config/kerbo2/settings.conf";
  writeFile(settings, "zoom = 16\nfullscreen = yes\nspeed = 2\nvolume = 4x\nmute = yes\n");
  started_.push_back(
      std::make_unique<Process>(std::vector<std::string>{kProbe, "picture"}, windowEnv({})));
  Process& probe = *started_.back();
  const unsigned long window = findWindow("Untitled", 10000);
  ASSERT_NE(window, 0u) << probe.err();

  // Full screen on a 1024x768 screen holds the picture three times over, sharp and centred;
  // the kept speed's notice shows over its top left corner first, then goes.
  const auto expected = centred(card, 1024, 768, 3);
  // The notice lasts 1.5 s from the first frame (which a loaded machine may take long to
  // show), at 640x400 and then at full screen: a point of its blue box, inside the picture's
  // black top left corner, is read directly.
  const struct {
    int x, y;
  } noticePoints[] = {{2 * 4 + 1, 2 * 4 + 1}, {32 + 3 * 4 + 1, 84 + 3 * 4 + 1}};
  const std::vector<std::uint8_t> blue = {0x00, 0x00, 0xAA};
  const bool noticeShown = waitUntil(
      [&] {
        for (const auto& point : noticePoints) {
          if (grab(xvfb_->name(), window, point.x, point.y, 1, 1) == blue) return true;
        }
        return false;
      },
      20000);
  EXPECT_TRUE(noticeShown) << "no speed notice at start";
  ASSERT_TRUE(waitForSize(window, 1024, 768, 5000));
  int differing = -1;
  waitUntil(
      [&] {
        const auto shot = capture(window, 1024, 768);
        differing = shot.size() == expected.size() ? differingPixels(shot, expected) : -1;
        return differing == 0;
      },
      5000);
  EXPECT_EQ(differing, 0) << "full screen is not the picture three times over";

  // Out of full screen the window holds the largest zoom that fits, and a zoom key rewrites
  // only the lines of the values that changed: the bad volume line stays as the player wrote
  // it (a later version may take it), and the keys the file lacks are not added.
  sendKeys(window, "alt+Return");
  EXPECT_TRUE(waitForSize(window, 960, 600, 5000));
  sendKeys(window, "ctrl+F9");
  EXPECT_TRUE(waitForSize(window, 640, 400, 5000));
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe.wait(5000), std::optional<int>(0)) << probe.err();
  EXPECT_EQ(readText(settings), "zoom = 2\nfullscreen = no\nspeed = 2\nvolume = 4x\nmute = yes\n");
  const std::string err = probe.err();
  EXPECT_NE(err.find("window_probe: zoom 16 from the settings does not fit the 1024x768 screen; "
                     "using 3\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("window_probe: settings file " + settings + " line 4: "), std::string::npos)
      << err;
}

// A settings file that links elsewhere and holds a key of a later version: a shortcut's
// rewrite keeps the link, the key and the comment, and rewrites the file the link points to.
TEST_F(WindowTest, AShortcutRewritesALinkedSettingsFileKeepingWhatTheGameDoesNotKnow) {
  mkdir((dir_ + "/config").c_str(), 0700);
  mkdir((dir_ + "/config/kerbo2").c_str(), 0700);
  mkdir((dir_ + "/dotfiles").c_str(), 0700);
  const std::string target =
      writeFile(dir_ + "/dotfiles/kerbo2.conf", "# mine\nrepeat_delay = 300\nvolume = 40\n");
  const std::string link = dir_ + "/config/kerbo2/settings.conf";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "ctrl+F7");
  ASSERT_TRUE(
      waitUntil([&] { return readText(target).find("volume = 50") != std::string::npos; }, 5000))
      << readText(target);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(readText(target), "# mine\nrepeat_delay = 300\nvolume = 50\n");
  EXPECT_EQ(lines(game->err())[0],
            "kerbo2: settings file " + link +
                " line 2: unknown key repeat_delay; it is kept but not used");
}

// Shortcut keys in a replay that leave the values where they were (zoom out at 1x, volume up
// at 100%) write nothing, not even a new file; a key that changes one writes that value alone.
TEST_F(WindowTest, ShortcutKeysInAReplayWriteOnlyWhatChanged) {
  const std::string replay = writeFile(dir_ + "/replay.script", "wait 20000\n");
  const std::string settings = dir_ + "/config/kerbo2/settings.conf";
  unsigned long window = 0;
  auto game = start({kGame, "--replay", replay}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "ctrl+F9 ctrl+F7 ctrl+F9");
  sleepMs(500);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/config")) << readText(settings);
  sendKeys(window, "ctrl+F10");
  EXPECT_TRUE(waitForSize(window, 640, 400, 5000));
  sendKeys(window, "alt+F4");
  ASSERT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  EXPECT_EQ(readText(settings), "# kerbo2 settings, rewritten when they change\nzoom = 2\n");
}

TEST_F(WindowTest, WindowShortcutsDuringAPauseLeaveItPausedAndAreNeverRecorded) {
  const std::string recording = dir_ + "/paused.script";
  unsigned long window = 0;
  auto game = start({kGame, "--record", recording}, &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "Return");
  sleepMs(300);
  sendKeys(window, "space");
  ASSERT_TRUE(areaChanges(window, kTimeArea, 3000)) << "the level does not run";
  sendKeys(window, "Pause");
  ASSERT_TRUE(waitUntil([&] { return showsPaused(window); }, 3000)) << "no PAUSED";
  const auto time = crop(capture(window, 320, 200), kTimeArea);

  // Each shortcut with the window's size after it; at 320x200 the picture is looked at.
  struct Step {
    const char* keys;
    int width, height;
  };
  const Step steps[] = {
      {"ctrl+F6", 320, 200},    {"ctrl+F7", 320, 200},  {"ctrl+F8", 320, 200},
      {"ctrl+F8", 320, 200},    {"ctrl+F12", 320, 200}, {"ctrl+F11", 320, 200},
      {"ctrl+F10", 640, 400},   {"ctrl+F9", 320, 200},  {"alt+Return", 1024, 768},
      {"alt+Return", 320, 200},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    sendKeys(window, step.keys);
    ASSERT_TRUE(waitForSize(window, step.width, step.height, 5000));
    if (step.width != 320) continue;
    sleepMs(300);
    EXPECT_TRUE(waitUntil([&] { return showsPaused(window); }, 2000)) << "the pause ended";
    EXPECT_EQ(crop(capture(window, 320, 200), kTimeArea), time) << "TIME went on";
  }

  // A key the game sees ends the pause, and is not queued.
  sendKeys(window, "Right");
  EXPECT_TRUE(waitUntil([&] { return !showsPaused(window); }, 3000)) << "PAUSED stayed";
  EXPECT_TRUE(areaChanges(window, kTimeArea, 3000)) << "TIME did not go on";
  sendKeys(window, "alt+F4");
  ASSERT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
  const std::string script = readText(recording);
  for (const std::string& line : lines(script)) {
    EXPECT_EQ(line.find("ctrl"), std::string::npos) << line;
    EXPECT_EQ(line.find("alt"), std::string::npos) << line;
  }
  EXPECT_NE(script.find("press pause\n"), std::string::npos) << script;
  EXPECT_NE(script.find("press right\n"), std::string::npos) << script;
}
