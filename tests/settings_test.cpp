// The settings file: where it lives, the round trip, bad lines, unreadable files, failed saves
// and the play speed steps.
#include "console/live/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace console::live {

void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{zoom " << s.zoom << ", fullScreen " << s.fullScreen << ", speed " << s.speed
       << ", volume " << s.volume << ", muted " << s.muted << "}";
}

}  // namespace console::live

namespace {

using namespace console::live;
using console::settingsPath;
namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "kerbo2-settings-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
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

TEST(Settings, PathFollowsXdgConfigHomeOnlyWhenAbsolute) {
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

TEST(Settings, SavedSettingsLoadBackAndTheFolderIsCreatedPrivate) {
  const Folder root;
  const std::string folder = root / "config/kerbo2";
  const std::string path = folder + "/settings.conf";

  // A missing file is the first start: the defaults, silently.
  EXPECT_TRUE(stderrLines([&] {
                const auto loaded = loadSettings(path, "kerbo2");
                EXPECT_EQ(loaded.settings, Settings{});
                EXPECT_TRUE(loaded.replaceable);
              }).empty());

  const Settings saved{3, true, 1.5, 70, true, 300, 40};
  ASSERT_TRUE(saveSettings(path, saved, "kerbo2"));
  EXPECT_EQ(readText(path),
            "# kerbo2 settings, rewritten when they change\n"
            "zoom = 3\nfullscreen = yes\nspeed = 1.5\nvolume = 70\nmute = yes\n"
            "repeat-delay = 300\nrepeat-interval = 40\n");
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});

  for (const Settings& settings : {saved, Settings{}, Settings{16, false, 0.25, 0, false, 100, 20},
                                   Settings{1, false, 1, 100, false, 1000, 500}}) {
    ASSERT_TRUE(saveSettings(path, settings, "kerbo2"));
    const auto errors =
        stderrLines([&] { EXPECT_EQ(loadSettings(path, "kerbo2").settings, settings); });
    EXPECT_TRUE(errors.empty()) << errors[0];
  }
  // Every play speed survives its text form.
  for (const double speed : kPlaySpeeds) {
    ASSERT_TRUE(saveSettings(path, Settings{1, false, speed, 100, false}, "kerbo2"));
    EXPECT_EQ(loadSettings(path, "kerbo2").settings.speed, speed);
  }
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});
}

// A later version's keys load with one line that says they are kept, and every kind of line
// end (LF, CR LF, a lone CR) and a byte-order mark before the first key read as such.
TEST(Settings, LaterVersionsKeysCommentsAndMissingKeysStillLoad) {
  const Folder root;
  const std::string path = writeFile(root / "settings.conf",
                                     "\xEF\xBB\xBFzoom=4  \r\n"
                                     "# a later version\r\n\r\n"
                                     "theme = dark\n"
                                     "repeat_delay = 300\r"
                                     "speed = 0.50\r"
                                     "volume = 0");
  const auto errors = stderrLines([&] {
    EXPECT_EQ(loadSettings(path, "kerbo2").settings, (Settings{4, false, 0.5, 0, false}));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "kerbo2: settings file " + path +
                           " line 4: unknown key theme; it and 1 more unknown keys are kept but "
                           "not used");
}

// A rewrite reads the file as it is on disk and changes only the lines of the values this
// program changed, adding a line only for a changed value the file lacks: keys it does not
// know, comments, the order, the line ends, the byte-order mark and another program's change
// to another key all stay, and values that end where they were write nothing at all.
TEST(Settings, ARewriteChangesOnlyTheValuesThatChangedAndKeepsEverythingElse) {
  const Folder root;
  const std::string path = writeFile(root / "settings.conf",
                                     "\xEF\xBB\xBFrepeat_delay = 300\r\n"
                                     "# mine\r\n"
                                     "zoom = 2\r\n"
                                     "theme = dark\r\n"
                                     "volume = 40");
  Settings settings;
  stderrLines([&] { settings = loadSettings(path, "kerbo2").settings; });
  const Settings known = settings;
  // Another program turns the volume up meanwhile; this one changes the zoom.
  writeFile(path, readText(path).replace(readText(path).find("40"), 2, "70"));
  settings.zoom = 3;
  ASSERT_TRUE(saveSettings(path, settings, "kerbo2", &known));
  const std::string kept =
      "\xEF\xBB\xBFrepeat_delay = 300\r\n"
      "# mine\r\n"
      "zoom = 3\r\n"
      "theme = dark\r\n"
      "volume = 70";
  EXPECT_EQ(readText(path), kept);
  EXPECT_EQ(filesIn(root / ""), std::vector<std::string>{"settings.conf"});

  // A changed value the file lacks is the one line added.
  Settings muted = settings;
  muted.muted = true;
  ASSERT_TRUE(saveSettings(path, muted, "kerbo2", &settings));
  EXPECT_EQ(readText(path), kept + "\r\nmute = yes\r\n");

  // Values as they were read or last written: the file is not replaced, nor made when missing.
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(saveSettings(path, muted, "kerbo2", &muted));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readText(path), kept + "\r\nmute = yes\r\n");
  const std::string missing = root / "new/settings.conf";
  const Settings defaults;
  ASSERT_TRUE(saveSettings(missing, defaults, "kerbo2", &defaults));
  EXPECT_FALSE(fs::exists(root / "new"));
  // A first change makes a file of that value alone.
  Settings zoomed;
  zoomed.zoom = 2;
  ASSERT_TRUE(saveSettings(missing, zoomed, "kerbo2", &defaults));
  EXPECT_EQ(readText(missing), "# kerbo2 settings, rewritten when they change\nzoom = 2\n");
}

// The page rewrites its stored text the same way: nothing when no value changed, and the
// changed values' lines alone otherwise.
TEST(Settings, TheRewrittenTextHoldsOnlyWhatChanged) {
  const Settings defaults;
  Settings louder;
  louder.volume = 50;
  struct Case {
    std::optional<std::string> file;
    Settings settings;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, defaults, ""},
      {"", defaults, ""},
      {"zoom = 1\n", defaults, ""},
      {std::nullopt, louder, "# kerbo2 settings, rewritten when they change\nvolume = 50\n"},
      {"zoom = 1\nvolume = 100\n", louder, "zoom = 1\nvolume = 50\n"},
      {"zoom = 1", louder, "zoom = 1\nvolume = 50\n"},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    const auto file = c.file ? std::optional<std::string_view>(*c.file) : std::nullopt;
    EXPECT_EQ(rewriteSettingsText(file, c.settings, &defaults, text), nullptr);
    EXPECT_EQ(text, c.text) << c.file.value_or("(no file)");
  }
}

// A settings file that is a symbolic link stays one: the file it points to is rewritten in
// its own folder, made there when it is missing, and never when it is not a regular file.
TEST(Settings, ALinkedSettingsFileIsRewrittenWhereItPoints) {
  const Folder root;
  fs::create_directories(root / "config");
  fs::create_directories(root / "dotfiles");
  const std::string link = root / "config/settings.conf";
  const std::string target = writeFile(root / "dotfiles/kerbo2.conf", "# kept\nmute = yes\n");
  fs::create_symlink("../dotfiles/kerbo2.conf", link);
  Settings settings{2, false, 1.0, 100, true};
  ASSERT_TRUE(saveSettings(link, settings, "kerbo2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readText(target),
            "# kept\nmute = yes\nzoom = 2\nfullscreen = no\nspeed = 1\nvolume = 100\n"
            "repeat-delay = 250\nrepeat-interval = 33\n");
  EXPECT_EQ(filesIn(root / "config"), std::vector<std::string>{"settings.conf"});
  EXPECT_EQ(filesIn(root / "dotfiles"), std::vector<std::string>{"kerbo2.conf"});

  fs::remove(target);
  ASSERT_TRUE(saveSettings(link, settings, "kerbo2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(loadSettings(link, "kerbo2").settings, settings);

  // A link to a FIFO: it is neither read nor replaced.
  fs::remove(target);
  ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(link, settings, "kerbo2")); });
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(fs::is_fifo(target));
  EXPECT_EQ(filesIn(root / "dotfiles"), std::vector<std::string>{"kerbo2.conf"});
}

// A rewrite goes through a link only to a settings file of the user's own, through a link of
// the user's own; anything else is left as it was, with one line. A file rewritten keeps its
// mode, linked or not.
TEST(Settings, ALinkIsWrittenThroughOnlyToTheUsersOwnSettingsFile) {
  const Folder root;
  const std::string link = root / "settings.conf";
  const std::string target = root / "target";
  const Settings zoomed{2, false, 1.0, 100, false};
  struct Case {
    const char* what;
    std::string text;
    bool othersLink = false, othersFile = false;
    const char* why;
  };
  const Case cases[] = {
      {"a copy of the password file", "root:x:0:0:root:/root:/bin/bash\nbin:x:1:1::/:\n", false,
       false, "it links to a file that is not a settings file"},
      {"a file that is not text", std::string("\x89PNG\r\n\x1a\n\0\0", 10), false, false,
       "it links to a file that is not a settings file"},
      {"a link another user made", "zoom = 1\n", true, false,
       "it is a symbolic link that another user owns"},
      {"another user's settings", "zoom = 1\n", false, true,
       "it links to a file that another user owns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.othersLink || c.othersFile) && geteuid() != 0) continue;  // only root gives files away
    fs::remove(link);
    writeFile(target, c.text);
    chmod(target.c_str(), 0640);
    fs::create_symlink("target", link);
    if (c.othersLink) {
      ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    }
    if (c.othersFile) {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(link, zoomed, "kerbo2")); });
    EXPECT_EQ(errors, std::vector<std::string>{"kerbo2: cannot save the settings to " + link +
                                               ": " + c.why + "; it is left as it is"});
    EXPECT_EQ(readText(target), c.text);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(target);
  }

  // The user's own settings through the user's own link: rewritten, mode and link kept.
  fs::remove(link);
  writeFile(target, "# mine\nzoom = 1\n");
  chmod(target.c_str(), 0640);
  fs::create_symlink("target", link);
  ASSERT_TRUE(saveSettings(link, zoomed, "kerbo2"));
  EXPECT_EQ(loadSettings(link, "kerbo2").settings, zoomed);
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(Settings, ABadLineIsReportedAndSkippedAndTheOtherLinesKept) {
  const Folder root;
  const std::string path = root / "settings.conf";
  // Each bad line stands between two good ones, which must both survive it.
  const std::string bad[] = {
      "zoom = two",
      "zoom = 0",
      "zoom = 17",
      "zoom = 2 3",
      "zoom = 2.0",
      "speed = 1.25",
      "speed = fast",
      "speed = inf",
      "volume = 105",
      "volume = 75",
      "volume = -10",
      "volume = ",
      "fullscreen = maybe",
      "mute = 1",
      "just words",
      "= 3",
      "zoom = \xff\x01",
      "repeat-delay = 99",
      "repeat-delay = 1001",
      "repeat-interval = 19",
      "repeat-interval = 501",
      "repeat-interval = 33.3",
  };
  for (const std::string& line : bad) {
    writeFile(path, "zoom = 5\n" + line + "\nvolume = 30\n");
    const auto errors = stderrLines([&] {
      const auto loaded = loadSettings(path, "kerbo2");
      EXPECT_EQ(loaded.settings, (Settings{5, false, 1.0, 30, false})) << line;
      EXPECT_TRUE(loaded.replaceable) << line;
    });
    ASSERT_EQ(errors.size(), 1u) << line;
    EXPECT_EQ(errors[0].rfind("kerbo2: settings file " + path + " line 2: ", 0), 0u) << errors[0];
  }

  // Many bad lines still make one line on standard error.
  writeFile(path, "a\nb\nmute = yes\nc\n");
  const auto errors = stderrLines([&] {
    EXPECT_EQ(loadSettings(path, "kerbo2").settings, (Settings{1, false, 1.0, 100, true}));
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("line 1: "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("2 more"), std::string::npos) << errors[0];
}

TEST(Settings, AFileThatCannotBeReadGivesTheDefaultsAndIsNotReplaced) {
  const Folder root;
  const std::string tooLarge = writeFile(root / "large.conf", std::string(5000, '#'));
  const std::string folder = root / "folder.conf";
  fs::create_directory(folder);
  // A folder in the file's place is refused, never waited on.
  for (const std::string& path : {tooLarge, folder}) {
    const auto errors = stderrLines([&] {
      const auto loaded = loadSettings(path, "kerbo2");
      EXPECT_EQ(loaded.settings, Settings{}) << path;
      EXPECT_FALSE(loaded.replaceable) << path;
    });
    ASSERT_EQ(errors.size(), 1u) << path;
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
  }
}

TEST(Settings, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const Folder root;
  const Settings old{2, false, 1.0, 50, false};
  const Settings next{3, true, 2.0, 80, true};

  // A folder without write permission (root ignores modes, so only as another user).
  if (geteuid() != 0) {
    const std::string folder = root / "readonly";
    const std::string path = folder + "/settings.conf";
    ASSERT_TRUE(saveSettings(path, old, "kerbo2"));
    chmod(folder.c_str(), 0500);
    const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(path, next, "kerbo2")); });
    chmod(folder.c_str(), 0700);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    EXPECT_EQ(loadSettings(path, "kerbo2").settings, old);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"settings.conf"});
  }

  // A regular file where a folder should be: mkdir fails whoever runs the test.
  const std::string blocker = writeFile(root / "blocker", "");
  const std::string path = blocker + "/kerbo2/settings.conf";
  const auto errors = stderrLines([&] { EXPECT_FALSE(saveSettings(path, next, "kerbo2")); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
  EXPECT_EQ(readText(blocker), "");
}

TEST(Settings, PlaySpeedSteps) {
  EXPECT_EQ(nextPlaySpeed(1.0, true), 1.5);
  EXPECT_EQ(nextPlaySpeed(1.0, false), 0.75);
  EXPECT_EQ(nextPlaySpeed(4.0, true), 4.0);
  EXPECT_EQ(nextPlaySpeed(0.25, false), 0.25);
}

}  // namespace
