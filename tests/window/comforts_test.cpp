// What the window adds around the game: overlays, zoom, volume and mute kept between runs,
// the pause on focus loss, and an end that neither sounds on nor waits for a slow disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace tests::window;

namespace {

// Where a notice (speed, zoom, volume) shows: a strip at the top left.
constexpr Rect kNoticeArea{2, 2, 100, 12};
// TIME in a level, row 21 from column 30.
constexpr Rect kTimeArea{232, 160, 80, 8};

constexpr double kSamplesPerMs = 2 * 44.1;  // stereo at 44,100 Hz

// The pixels of `area` in a 320x200 picture.
std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& picture, Rect area) {
  std::vector<std::uint8_t> out;
  if (picture.size() != 320u * 200u * 3u) return out;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const auto row = picture.begin() + (y * 320 + area.x) * 3;
    out.insert(out.end(), row, row + area.width * 3);
  }
  return out;
}

// Captures until `area` differs from what it showed at the call; false after `timeoutMs`.
bool areaChanges(unsigned long window, Rect area, int timeoutMs) {
  const auto first = crop(capture(window, 320, 200), area);
  const auto begun = std::chrono::steady_clock::now();
  while (msSince(begun) < timeoutMs) {
    sleepMs(100);
    const auto now = crop(capture(window, 320, 200), area);
    if (!now.empty() && now != first) return true;
  }
  return false;
}

// True when the window shows its "PAUSED" box (blue inside a black border).
bool showsPaused(unsigned long window) {
  const auto picture = capture(window, 320, 200);
  if (picture.empty()) return false;
  const std::uint8_t* p = &picture[((kPausedBox.y + 2) * 320 + kPausedBox.x + 2) * 3];
  return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0xAA;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto begun = std::chrono::steady_clock::now();
  while (!done()) {
    if (msSince(begun) >= timeoutMs) return false;
    sleepMs(50);
  }
  return true;
}

// The threads of process `pid` that have not ended yet.
int runningThreads(int pid) {
  int running = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string stat = readText(task.path() / "stat");
    const auto name = stat.rfind(')');
    if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z' &&
        stat[name + 2] != 'X')
      ++running;
  }
  return running;
}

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

// Comfort keys in a replay that leave the values where they were (zoom out at 1x, volume up
// at 100%) write nothing, not even a new file; a key that changes one writes that value alone.
TEST_F(WindowTest, ComfortKeysInAReplayWriteOnlyWhatChanged) {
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

TEST_F(WindowTest, NoSoundArrivesAfterAClose) {
  // The wave driver starts its file when the device opens and then writes it in real time
  // until the device closes.
  const std::string wav = dir_ + "/drone.wav";
  started_.push_back(std::make_unique<Process>(std::vector<std::string>{kProbe, "drone"},
                                               windowEnv(waveEnv(wav))));
  Process& probe = *started_.back();
  const auto begun = std::chrono::steady_clock::now();
  struct stat info;
  while (::stat(wav.c_str(), &info) != 0 && msSince(begun) < 10000) sleepMs(1);
  const auto opened = std::chrono::steady_clock::now();
  const unsigned long window = findWindow("Untitled", 10000);
  ASSERT_NE(window, 0u) << probe.err();
  ASSERT_TRUE(waitForSize(window, 320, 200, 10000));
  sleepMs(1000);
  const double closedMs = msSince(opened);
  sendKeys(window, "alt+F4");
  ASSERT_EQ(probe.wait(5000), std::optional<int>(0)) << probe.err();
  // Four buffers of sound are queued at any moment: playing them out would keep the device
  // open for up to 370 ms more.
  const auto samples = wavSamples(wav);
  const double wavMs = static_cast<double>(samples.size()) / kSamplesPerMs;
  EXPECT_LT(wavMs, closedMs + 150)
      << "the device stayed open " << wavMs - closedMs << " ms past the close";
  // The tone sounded until it was cut.
  std::size_t end = samples.size();
  while (end > 0 && samples[end - 1] == 0) --end;
  EXPECT_LT(static_cast<double>(samples.size() - end) / kSamplesPerMs, 100);
  std::printf("close -> device closed: %.0f ms (xdotool included)\n", wavMs - closedMs);
}

TEST_F(WindowTest, LosingTheFocusPausesTheGameUntilAKeyAfterItComesBack) {
  unsigned long window = 0;
  auto game = start({kGame}, &window);
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  shell("xdotool windowfocus " + id);
  sendKeys(window, "Return");
  sleepMs(300);
  sendKeys(window, "space");
  // TIME counts down every 0.8 s while the level runs.
  ASSERT_TRUE(areaChanges(window, kTimeArea, 3000)) << "the level does not run";

  // Another window takes the focus: "PAUSED" shows and TIME stands still.
  started_.push_back(std::make_unique<Process>(std::vector<std::string>{kFloor}, windowEnv({})));
  const unsigned long other = findWindow("Floor", 10000);
  ASSERT_NE(other, 0u);
  shell("xdotool windowmove " + std::to_string(other) + " 500 400 windowfocus " +
        std::to_string(other));
  EXPECT_TRUE(waitUntil([&] { return showsPaused(window); }, 3000)) << "no PAUSED";
  EXPECT_FALSE(areaChanges(window, kTimeArea, 2000)) << "TIME went on without the focus";

  // Coming back is not enough; the next key resumes.
  shell("xdotool windowfocus " + id);
  EXPECT_FALSE(areaChanges(window, kTimeArea, 1000)) << "TIME went on before a key";
  sendKeys(window, "a");
  EXPECT_TRUE(waitUntil([&] { return !showsPaused(window); }, 3000)) << "PAUSED stayed";
  EXPECT_TRUE(areaChanges(window, kTimeArea, 3000)) << "TIME did not go on";
  sendKeys(window, "alt+F4");
  EXPECT_EQ(game->wait(5000), std::optional<int>(0)) << game->err();
}

TEST_F(WindowTest, ACloseDuringASlowReadOfTheSavedGameEndsTheProgramAtOnce) {
  const auto found = lines(shell("command -v strace"));
  ASSERT_FALSE(found.empty()) << "strace is not installed";
  const std::string strace = found[0];
  mkdir((dir_ + "/data").c_str(), 0700);
  mkdir((dir_ + "/data/kerbo2").c_str(), 0700);
  const std::string saved = writeFile(dir_ + "/data/kerbo2/SAVED.BAS", "1\r\n3\r\n0\r\n");
  // strace holds every read of the saved game for 5 s before it starts.
  const std::string log = dir_ + "/strace.log";
  unsigned long window = 0;
  auto traced = start({strace, "-f", "-o", log, "-P", saved, "-e", "trace=read", "-e",
                       "inject=read:delay_enter=5s", kGame},
                      &window);
  ASSERT_NE(window, 0u);
  sendKeys(window, "Down");
  sleepMs(200);
  sendKeys(window, "Return");  // LOAD GAME
  ASSERT_TRUE(waitUntil([&] { return readText(log).find("read(") != std::string::npos; }, 5000))
      << "the saved game was never read";

  const int game = std::atoi(readText("/proc/" + std::to_string(traced->pid()) + "/task/" +
                                      std::to_string(traced->pid()) + "/children")
                                 .c_str());
  ASSERT_GT(game, 0);

  const auto closed = std::chrono::steady_clock::now();
  sendKeys(window, "alt+F4");
  // The window and every thread of the game go at once, but for the one held in the read,
  // which strace lets go only when its 5 s are over.
  EXPECT_TRUE(
      waitUntil([&] { return findWindow("Untitled", 0) == 0 && runningThreads(game) <= 1; }, 2000))
      << "after " << msSince(closed) << " ms: window " << findWindow("Untitled", 0) << ", "
      << runningThreads(game) << " threads running";
  EXPECT_EQ(traced->wait(10000), std::optional<int>(0)) << traced->err();
}

TEST_F(WindowTest, WhileTheSoundDeviceIsSoughtStandardErrorStaysOpenAndAlsaSaysNothing) {
  const auto found = lines(shell("command -v strace"));
  ASSERT_FALSE(found.empty()) << "strace is not installed";
  // OpenAL Soft asks ALSA for a device no machine has, and strace holds ALSA's reading of its
  // configuration for 2 s meanwhile, while the window comes up and reports its first frame.
  const std::string alsaConfig = "/usr/share/alsa/alsa.conf";
  const std::string conf =
      writeFile(dir_ + "/alsoft.conf", "[general]\ndrivers = alsa\n[alsa]\ndevice = kerbo2_none\n");
  const std::string log = dir_ + "/strace.log";
  unsigned long window = 0;
  auto traced = start(
      {found[0], "-f", "-o", log, "-P", alsaConfig, "-e", "trace=openat", "-e",
       "inject=openat:delay_enter=2s", kGame},
      &window,
      {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", "alsa"}, {"KERBO2_REPORT_FIRST_FRAME", "1"}});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(waitUntil([&] { return traced->err().find("audio") != std::string::npos; }, 10000))
      << traced->err();
  sendKeys(window, "alt+F4");
  EXPECT_EQ(traced->wait(5000), std::optional<int>(0)) << traced->err();
  ASSERT_NE(readText(log).find(alsaConfig), std::string::npos) << "ALSA was never asked";

  // The first frame was reported while the device was sought, and nothing but the game spoke.
  const auto errLines = lines(traced->err());
  ASSERT_EQ(errLines.size(), 2u) << traced->err();
  EXPECT_EQ(errLines[0].rfind("kerbo2: first frame after ", 0), 0u) << errLines[0];
  EXPECT_EQ(errLines[1], "kerbo2: no audio device could be opened; running without sound");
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

TEST_F(WindowTest, GainingTheFocusNeverPausesLosingItDoes) {
  ASSERT_TRUE(focusFollowsPointer(xvfb_->name()));
  unsigned long window = 0;
  auto probe = start({kProbe, "keys"}, &window);
  ASSERT_NE(window, 0u);
  started_.push_back(std::make_unique<Process>(std::vector<std::string>{kFloor}, windowEnv({})));
  const unsigned long other = findWindow("Floor", 10000);
  ASSERT_NE(other, 0u);
  const std::string id = std::to_string(window);
  shell("xdotool windowmove " + std::to_string(other) + " 500 400");

  struct Case {
    const char* what;
    std::function<void()> act;
    bool pauses;
  };
  const Case cases[] = {
      // Without a window manager the keyboard follows the pointer: focusing the window under
      // it sends the window a FocusOut and a FocusIn.
      {"the window is given the focus with the pointer over it",
       [&] { shell("xdotool mousemove --window " + id + " 100 100 windowfocus " + id); }, false},
      {"the focus follows the pointer again, which is over the window",
       [&] { focusFollowsPointer(xvfb_->name()); }, false},
      {"another window takes the focus",
       [&] { shell("xdotool windowfocus " + std::to_string(other)); }, true},
      {"the window takes it back", [&] { shell("xdotool windowfocus " + id); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = probe->out();
    c.act();
    sleepMs(300);
    sendKeys(window, "a");
    // A pause ends the probe's key wait; the "a" that resumes it is not queued and ends no
    // wait.
    const std::string expected = c.pauses ? "down\n" : "down\ncode 97\n";
    waitUntil([&] { return probe->out().size() >= before.size() + expected.size(); }, 3000);
    sleepMs(100);
    EXPECT_EQ(probe->out().substr(before.size()), expected);
  }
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
