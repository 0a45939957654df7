// The window's settings file: where it lives, the round trip, damaged files and failed saves.
#include "console/window/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/window/key_map.h"
#include "x_session.h"

namespace console::window {

void PrintTo(const WindowSettings& s, std::ostream* out) {
  *out << "{zoom " << s.zoom << ", fullScreen " << s.fullScreen << ", speed " << s.speed
       << ", volume " << s.volume << ", muted " << s.muted << "}";
}

}  // namespace console::window

namespace {

using console::window::loadSettings;
using console::window::saveSettings;
using console::window::settingsPath;
using console::window::WindowSettings;
namespace fs = std::filesystem;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Standard error of a call, as its lines.
template <typename Call>
std::vector<std::string> stderrLines(Call call) {
  testing::internal::CaptureStderr();
  call();
  std::istringstream err(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  return lines;
}

TEST(WindowSettings, PathFollowsXdgConfigHomeOnlyWhenAbsolute) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string restoreConfig = savedConfig ? savedConfig : "";
  const char* savedHome = std::getenv("HOME");
  const std::string restoreHome = savedHome ? savedHome : "";
  setenv("HOME", "/home/player", 1);
  struct Case {
    const char* configHome;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {"/tmp/config", "/tmp/config/kerbo2/settings.conf"},
      {"relative/config", "/home/player/.config/kerbo2/settings.conf"},
      {"", "/home/player/.config/kerbo2/settings.conf"},
      {nullptr, "/home/player/.config/kerbo2/settings.conf"},
  };
  for (const Case& c : cases) {
    if (c.configHome) {
      setenv("XDG_CONFIG_HOME", c.configHome, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(settingsPath(), c.expected) << (c.configHome ? c.configHome : "unset");
  }
  if (savedConfig) {
    setenv("XDG_CONFIG_HOME", restoreConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  if (savedHome) {
    setenv("HOME", restoreHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST(WindowSettings, SavedSettingsLoadBackAndTheFolderIsCreatedPrivate) {
  const std::string root = wintest::tempDir();
  const std::string folder = root + "/config/kerbo2";
  const std::string path = folder + "/settings.conf";

  // A missing file is the first start: the defaults, silently.
  EXPECT_TRUE(
      stderrLines([&] { EXPECT_EQ(loadSettings(path, "kerbo2"), WindowSettings{}); }).empty());

  const WindowSettings saved{3, true, 1.5, 70, true};
  ASSERT_TRUE(saveSettings(path, saved, "kerbo2"));
  EXPECT_EQ(readText(path),
            "# kerbo2 window settings, rewritten when they change\n"
            "zoom = 3\nfullscreen = yes\nspeed = 1.5\nvolume = 70\nmute = yes\n");
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});

  std::vector<std::string> errors;
  for (const WindowSettings& settings :
       {saved, WindowSettings{}, WindowSettings{16, false, 0.25, 0, false}}) {
    ASSERT_TRUE(saveSettings(path, settings, "kerbo2"));
    errors = stderrLines([&] { EXPECT_EQ(loadSettings(path, "kerbo2"), settings); });
    EXPECT_TRUE(errors.empty()) << errors[0];
  }
  // Every play speed survives its text form.
  for (const double speed : console::window::kPlaySpeeds) {
    ASSERT_TRUE(saveSettings(path, WindowSettings{1, false, speed, 100, false}, "kerbo2"));
    EXPECT_EQ(loadSettings(path, "kerbo2").speed, speed);
  }
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});
}

TEST(WindowSettings, LaterVersionsKeysCommentsAndMissingKeysStillLoad) {
  const std::string path = wintest::writeFile(wintest::tempDir() + "/settings.conf",
                                              "# a later version\r\n\r\n"
                                              "  zoom=4  \r\n"
                                              "theme = dark\n"
                                              "speed = 0.50\n"
                                              "volume = 0");
  std::vector<std::string> errors;
  errors = stderrLines([&] {
    EXPECT_EQ(loadSettings(path, "kerbo2"), (WindowSettings{4, false, 0.5, 0, false}));
  });
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST(WindowSettings, DamagedFileGivesTheDefaultsAndOneLine) {
  const std::string dir = wintest::tempDir();
  const std::string path = dir + "/settings.conf";
  // Each case follows a valid line, which must not survive a damaged file either.
  const std::string damaged[] = {
      "zoom = two",         "zoom = 0",
      "zoom = 17",          "zoom = 2 3",
      "zoom = 2.0",         "speed = 1.25",
      "speed = fast",       "speed = inf",
      "volume = 105",       "volume = 75",
      "volume = -10",       "volume = ",
      "fullscreen = maybe", "mute = 1",
      "just words",         "= 3",
      "zoom = \xff\x01",    std::string(5000, '#'),
  };
  for (const std::string& line : damaged) {
    wintest::writeFile(path, "zoom = 5\n" + line + "\n");
    const auto errors =
        stderrLines([&] { EXPECT_EQ(loadSettings(path, "kerbo2"), WindowSettings{}) << line; });
    ASSERT_EQ(errors.size(), 1u) << line;
    EXPECT_EQ(errors[0].rfind("kerbo2: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
  }

  // A folder in the file's place is read as damaged too, never waited on.
  fs::remove(path);
  fs::create_directory(path);
  const auto errors =
      stderrLines([&] { EXPECT_EQ(loadSettings(path, "kerbo2"), WindowSettings{}); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("not a regular file"), std::string::npos) << errors[0];
}

TEST(WindowSettings, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string dir = wintest::tempDir();
  const WindowSettings old{2, false, 1.0, 50, false};
  const WindowSettings next{3, true, 2.0, 80, true};

  // A folder without write permission (root ignores modes, so only as another user).
  if (geteuid() != 0) {
    const std::string folder = dir + "/readonly";
    const std::string path = folder + "/settings.conf";
    ASSERT_TRUE(saveSettings(path, old, "kerbo2"));
    chmod(folder.c_str(), 0500);
    const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(path, next, "kerbo2")); });
    chmod(folder.c_str(), 0700);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    EXPECT_EQ(loadSettings(path, "kerbo2"), old);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});
  }

  // A regular file where a folder should be: mkdir fails whoever runs the test.
  const std::string blocker = wintest::writeFile(dir + "/blocker", "");
  const std::string path = blocker + "/kerbo2/settings.conf";
  const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(path, next, "kerbo2")); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
  EXPECT_EQ(readText(blocker), "");
}

}  // namespace
