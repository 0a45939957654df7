#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data_home.h"
#include "shell/saved_game_text.h"
#include "shell/shell.h"
#include "test_backend.h"

namespace {

namespace fs = std::filesystem;
using console::ErrorCode;
using tests::DataHome;
using tests::TestBackend;

// An error report as the tests compare them: number and statement.
using Report = std::pair<int, int>;

std::vector<Report> reportsOf(const TestBackend& backend) {
  std::vector<Report> out;
  for (const console::ErrorReport& r : backend.reports) out.emplace_back(r.code, r.line);
  return out;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files in the saved game's folder other than the saved game itself.
std::vector<std::string> strayFiles(const DataHome& home) {
  std::vector<std::string> names;
  if (!fs::exists(home.savedFile().parent_path())) return names;
  for (const auto& entry : fs::directory_iterator(home.savedFile().parent_path())) {
    if (entry.path().filename() != "SAVED.BAS") names.push_back(entry.path().filename());
  }
  return names;
}

// The game, a console on the test back end, and a private folder for the saved game.
struct SavedGameTest : ::testing::Test {
  SavedGameTest() { backend.noteTones(con); }

  // Runs `body` as the game would; returns false when the program was ended.
  template <class Body>
  bool run(Body&& body) {
    bool finished = false;
    con.runGame([&] {
      body();
      con.endStep();
      finished = true;
    });
    return finished;
  }

  DataHome home;
  TestBackend backend;
  console::ConsoleDevice con{backend};
  std::unique_ptr<shell::Game> game = std::make_unique<shell::Game>();
};

// ---- The file's bytes.

TEST(SaveFileReading, ReadsEachValueAsTheRuleSays) {
  struct Case {
    std::string bytes;
    float values[3];
    std::optional<ErrorCode> errors[3];
  };
  const std::optional<ErrorCode> ok;
  const auto eof = ErrorCode::inputPastEndOfFile;
  const auto overflow = ErrorCode::overflow;
  const Case cases[] = {
      {"2\r\n5\r\n700\r\n", {2, 5, 700}, {}},
      {"2\n5\n700\n", {2, 5, 700}, {}},
      {"1\r3\r9", {1, 3, 9}, {}},
      {"1\n\r3\n\r9\n\r", {1, 3, 9}, {}},
      {"   7\r\n3\r\n0\r\n", {7, 3, 0}, {}},
      {"\r\n3\r\n100\r\n", {0, 3, 100}, {}},
      {"5,3,200\r\n", {5, 3, 200}, {}},
      {"4\r\n2\r\n", {4, 2, 0}, {ok, ok, eof}},
      {"", {0, 0, 0}, {eof, eof, eof}},
      {"     ", {0, 0, 0}, {eof, eof, eof}},
      {"1\r\n3\r\n1E+07\r\n", {1, 3, 10000000}, {}},
      {"12 34\r\n5", {12, 34, 5}, {}},
      {"12   ,3  \r\n4", {12, 3, 4}, {}},
      {"abc\r\n-\r\n.", {0, 0, 0}, {}},
      {"x 5,6", {0, 5, 6}, {}},
      {"12abc,7xyz\r\n8", {12, 7, 8}, {}},
      {"&H1F,&o17,&hffffff", {31, 15, 16777215}, {}},
      {"-2.5e1,+1.5D2,2.5d-1", {-25, 150, 0.25f}, {}},
      {"1E,1e+,.5", {1, 1, 0.5f}, {}},
      {"-0\r\n007\r\n-3", {0, 7, -3}, {}},
      {"1e39\r\n2\r\n3", {0, 2, 3}, {overflow, ok, ok}},
      {"3.4028235e38,3.5e38,-1e300", {FLT_MAX, 0, 0}, {ok, overflow, overflow}},
      {"1e-50,0e99999,&H" + std::string(40, 'F'), {0, 0, 0}, {ok, ok, overflow}},
      {"1\x1a"
       "2\r\n3",
       {1, 0, 0},
       {ok, eof, eof}},
      {std::string(5000, '0') + "7," + "1" + std::string(60, '0') + "e-59," + "." +
           std::string(3000, '0') + "1e3001",
       {7, 10, 1},
       {}},
      {std::string(20000, '9'), {0, 0, 0}, {overflow, eof, eof}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 60)));
    const auto read = shell::readSaveValues(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                            c.bytes.size());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(read[i].value, c.values[i]) << "value " << i;
      EXPECT_EQ(read[i].error, c.errors[i]) << "value " << i;
    }
  }
}

// Bytes cut short by a failed read give what they hold, then a failed read, not the file's end.
TEST(SaveFileReading, DataCutShortByAFailedReadEndsInAnAccessError) {
  const std::string bytes = "4\r\n2";
  shell::SaveFileReader reader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               true);
  const shell::SaveRead first = reader.readValue(), second = reader.readValue(),
                        third = reader.readValue();
  EXPECT_EQ(first.value, 4);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(second.value, 2);
  EXPECT_FALSE(second.error);
  EXPECT_EQ(third.error, ErrorCode::pathFileAccessError);
}

TEST(SaveFileReading, ReadsBackEveryLineItWrites) {
  const float values[] = {0,        1,      -1,          3,        700,  12345,  9999999,
                          10000000, 1.5e7f, 1.234567e9f, 16777216, 0.5f, -0.25f, 3.4028235e38f,
                          1e-30f,   -7e-12f};
  for (const float v : values) {
    SCOPED_TRACE(v);
    const shell::SaveLine line = shell::saveFileLine(v);
    const auto read = shell::readSaveValues(reinterpret_cast<const unsigned char*>(line.chars),
                                            static_cast<std::size_t>(line.length));
    EXPECT_FALSE(read[0].error);
    EXPECT_EQ(shell::saveFileLine(read[0].value).view(), line.view());
    if (std::fabs(v) < 1e7f && v == static_cast<float>(static_cast<int>(v))) {
      EXPECT_EQ(read[0].value, v);
    }
  }
  EXPECT_EQ(shell::saveFileLine(10000000).view(), "1E+07\r\n");
}

// ---- Where the file lives.

TEST(SavedGamePath, FollowsXdgDataHomeAndFallsBackToHome) {
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/player", 1);
  struct Case {
    const char* dataHome;  // nullptr: unset
    const char* path;
  };
  const Case cases[] = {
      {"/data", "/data/kerbo2/SAVED.BAS"},
      {"", "/home/player/.local/share/kerbo2/SAVED.BAS"},
      {nullptr, "/home/player/.local/share/kerbo2/SAVED.BAS"},
      {"relative/dir", "/home/player/.local/share/kerbo2/SAVED.BAS"},
  };
  for (const Case& c : cases) {
    if (c.dataHome) {
      setenv("XDG_DATA_HOME", c.dataHome, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(console::savedGamePath(), c.path) << (c.dataHome ? c.dataHome : "(unset)");
  }
  unsetenv("XDG_DATA_HOME");
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// ---- Saving.

TEST_F(SavedGameTest, SaveWritesThreeLinesOfNumberTextReplacingTheOldFile) {
  struct Case {
    playfield::GameProgress progress;
    const char* bytes;
  };
  const Case cases[] = {
      {{1, 3, 0}, "1\r\n3\r\n0\r\n"},
      {{4, 2, 700}, "4\r\n2\r\n700\r\n"},
      {{12, 1, 10000000}, "12\r\n1\r\n1E+07\r\n"},
  };
  writeBytes(home.savedFile(), std::string(100, '8'));
  for (const Case& c : cases) {
    game->progress = c.progress;
    ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
    EXPECT_EQ(readBytes(home.savedFile()), c.bytes);
  }
  EXPECT_TRUE(backend.reports.empty());
  EXPECT_TRUE(strayFiles(home).empty());

  game->progress = {};
  ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
  EXPECT_EQ(game->progress.levelNumber, 12);
  EXPECT_EQ(game->progress.lives, 1);
  EXPECT_EQ(game->progress.score, 10000000);
}

TEST_F(SavedGameTest, SaveCreatesTheMissingFolders) {
  const fs::path nested = home.root() / "a" / "b";
  setenv("XDG_DATA_HOME", nested.c_str(), 1);
  game->progress = {2, 3, 40};
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  EXPECT_EQ(readBytes(nested / "kerbo2" / "SAVED.BAS"), "2\r\n3\r\n40\r\n");
  EXPECT_TRUE(backend.reports.empty());
}

// Fills the screen with a pattern the messages cannot leave unnoticed.
void drawPattern(console::ConsoleDevice& con) {
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) con.setPixel(x, y, (x / 10 + y / 10) % 16 + 32);
  }
}

// Checks the messages: text of colour 13 in rows 9 (and 10 when `saved`) from column 14, and
// nothing changed outside the message area.
void expectMessages(const console::Screen& original, const console::Screen& shown, bool saved) {
  int changedOutside = 0, magentaRow9 = 0, magentaRow10 = 0;
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      if (original.at(x, y) == shown.at(x, y)) continue;
      if (y >= 64 && y < 72 && x >= 104 && x < 104 + 8 * 9) {
        magentaRow9 += shown.at(x, y) == 13;
      } else if (y >= 72 && y < 80 && x >= 104 && x < 104 + 8 * 10) {
        magentaRow10 += shown.at(x, y) == 13;
      } else {
        ++changedOutside;
      }
    }
  }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_GT(magentaRow9, 50);
  if (saved) {
    EXPECT_GT(magentaRow10, 50);
  } else {
    EXPECT_EQ(magentaRow10, 0);
  }
}

TEST_F(SavedGameTest, SaveShowsItsMessagesThenRestoresThePictureExactly) {
  drawPattern(con);
  const console::Screen original = con.screen();
  game->progress = {1, 3, 0};
  console::Screen duringPause;
  backend.at(900, [&] { duringPause = con.screen(); });
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  expectMessages(original, duringPause, true);
  EXPECT_EQ(con.screen().pixels, original.pixels);
  ASSERT_EQ(backend.tones.size(), 1u);
  EXPECT_EQ(backend.tones[0].frequency, 300);
  EXPECT_EQ(backend.tones[0].ticks, 4);
  // Without a key the pause runs its whole second.
  EXPECT_GE(backend.elapsedMs(), 1000);
}

TEST_F(SavedGameTest, KeyCutsTheSavePauseShortAndStaysForPlay) {
  game->progress = {1, 3, 0};
  backend.typeAt(400, 'x');
  ASSERT_TRUE(run([&] {
    shell::saveGame(con, *game);
    EXPECT_LT(backend.elapsedMs(), 500);
    EXPECT_EQ(con.readKeyCode(), console::KeyCode::ordinary('x'));
  }));
}

// A saved game that is a symbolic link stays one: the file it points to is rewritten in its
// own folder, made there when it is missing; a link to anything but a file is not written
// through.
TEST_F(SavedGameTest, ALinkedSavedGameIsRewrittenWhereItPoints) {
  const fs::path elsewhere = home.root() / "synced";
  fs::create_directories(elsewhere);
  fs::create_directories(home.savedFile().parent_path());
  writeBytes(elsewhere / "kerbo2.sav", "9\r\n9\r\n9\r\n");
  fs::create_symlink("../synced/kerbo2.sav", home.savedFile());
  game->progress = {4, 2, 700};
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  EXPECT_TRUE(backend.reports.empty());
  EXPECT_TRUE(fs::is_symlink(home.savedFile()));
  EXPECT_EQ(readBytes(elsewhere / "kerbo2.sav"), "4\r\n2\r\n700\r\n");
  EXPECT_TRUE(strayFiles(home).empty());

  fs::remove(elsewhere / "kerbo2.sav");
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  EXPECT_TRUE(fs::is_symlink(home.savedFile()));
  EXPECT_EQ(readBytes(elsewhere / "kerbo2.sav"), "4\r\n2\r\n700\r\n");

  fs::remove(elsewhere / "kerbo2.sav");
  ASSERT_EQ(mkfifo((elsewhere / "kerbo2.sav").c_str(), 0600), 0);
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{75, 281}, {52, 282}, {52, 283}, {52, 284}}));
  EXPECT_TRUE(fs::is_fifo(elsewhere / "kerbo2.sav"));
  EXPECT_TRUE(fs::is_symlink(home.savedFile()));
}

// A link is written through only to what can be a saved game of the user's own, through a
// link of the user's own: a large file, one that is not text, another user's file or link
// reports "Permission denied" at the open step and stays as it was.
TEST_F(SavedGameTest, ALinkIsWrittenThroughOnlyToASavedGameOfTheUsersOwn) {
  const fs::path target = home.root() / "target";
  fs::create_directories(home.savedFile().parent_path());
  struct Case {
    const char* what;
    std::string bytes;
    std::uintmax_t size;  // grown to this with a hole
    bool othersLink = false, othersFile = false;
  };
  const std::string oldSave = "2\r\n5\r\n700\r\n";
  const Case cases[] = {
      {"a file of 1 TiB", oldSave, std::uintmax_t{1} << 40},
      {"a file just over the limit", oldSave, console::kSavedGameLimit + 1},
      {"a file that is not text", std::string("\x89PNG\r\n\x1a\n\0\0", 10), 10},
      {"a link another user made", oldSave, oldSave.size(), true},
      {"another user's saved game", oldSave, oldSave.size(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.othersLink || c.othersFile) && geteuid() != 0) continue;  // only root gives files away
    fs::remove(home.savedFile());
    fs::remove(target);
    writeBytes(target, c.bytes);
    std::error_code tooLarge;
    fs::resize_file(target, c.size, tooLarge);
    if (tooLarge) continue;  // a file system without room for so large a hole
    fs::create_symlink(target, home.savedFile());
    if (c.othersLink) {
      ASSERT_EQ(lchown(home.savedFile().c_str(), 65534, 65534), 0);
    }
    if (c.othersFile) {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    backend.reports.clear();
    game->progress = {4, 2, 700};
    ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
    EXPECT_EQ(reportsOf(backend),
              (std::vector<Report>{{70, 281}, {52, 282}, {52, 283}, {52, 284}}));
    EXPECT_EQ(fs::file_size(target), c.size);
    std::string start(c.bytes.size(), '\0');
    std::ifstream(target, std::ios::binary).read(start.data(), std::ssize(start));
    EXPECT_EQ(start, c.bytes);
    EXPECT_TRUE(fs::is_symlink(home.savedFile()));
    EXPECT_TRUE(strayFiles(home).empty());
  }
}

TEST_F(SavedGameTest, SaveThatCannotOpenReportsEachStepAndStillFinishes) {
  writeBytes(home.root() / "kerbo2", "not a folder");
  drawPattern(con);
  const console::Screen original = con.screen();
  game->progress = {1, 3, 0};
  ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{76, 281}, {52, 282}, {52, 283}, {52, 284}}));
  EXPECT_EQ(backend.tones.size(), 1u);
  EXPECT_EQ(con.screen().pixels, original.pixels);
  EXPECT_EQ(readBytes(home.root() / "kerbo2"), "not a folder");
}

// Lets a file grow to `bytes` at most while it lives; writes beyond fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit old_{};
};

TEST_F(SavedGameTest, FailedWriteKeepsTheOldSaveWhole) {
  writeBytes(home.savedFile(), "9\r\n9\r\n9\r\n");
  drawPattern(con);
  const console::Screen original = con.screen();
  game->progress = {1, 3, 0};
  {
    FileSizeLimit limit(4);
    ASSERT_TRUE(run([&] { shell::saveGame(con, *game); }));
  }
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{75, 283}, {75, 284}}));
  EXPECT_EQ(readBytes(home.savedFile()), "9\r\n9\r\n9\r\n");
  EXPECT_TRUE(strayFiles(home).empty());
  EXPECT_EQ(backend.tones.size(), 1u);
  EXPECT_EQ(con.screen().pixels, original.pixels);
}

TEST_F(SavedGameTest, NoToAFailedWriteEndsTheProgramAndKeepsTheOldSave) {
  writeBytes(home.savedFile(), "9\r\n9\r\n9\r\n");
  game->progress = {1, 3, 0};
  backend.answer(false);
  {
    FileSizeLimit limit(4);
    EXPECT_FALSE(run([&] { shell::saveGame(con, *game); }));
  }
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{75, 283}}));
  EXPECT_EQ(readBytes(home.savedFile()), "9\r\n9\r\n9\r\n");
  EXPECT_TRUE(strayFiles(home).empty());
}

TEST_F(SavedGameTest, SaveKilledBeforeItsRenameLeavesTheOldFileIntact) {
  writeBytes(home.savedFile(), "7\r\n2\r\n500\r\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    console::SavedGameFile file;
    bool ok = !file.begin();
    for (const float v : {1.0f, 3.0f, 0.0f}) ok = ok && !file.write(shell::saveFileLine(v).view());
    // The power fails here: nothing after this point runs.
    kill(getpid(), ok ? SIGKILL : SIGTERM);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL) << "the child could not write its lines";
  EXPECT_EQ(readBytes(home.savedFile()), "7\r\n2\r\n500\r\n");
  ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
  EXPECT_EQ(game->progress.levelNumber, 7);
  EXPECT_EQ(game->progress.score, 500);
}

// ---- Loading.

TEST_F(SavedGameTest, LoadStoresEachValueAndReportsFailedReadsAtTheirStep) {
  struct Case {
    std::optional<std::string> file;  // nothing: no file
    playfield::GameProgress loaded;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"2\r\n5\r\n700\r\n", {2, 5, 700}, {}},
      {"2\n5\n700\n", {2, 5, 700}, {}},
      {"  7\r\n\r\n1,", {7, 0, 1}, {}},
      {"5,3,200\r\n", {5, 3, 200}, {}},
      {"4\r\n2\r\n", {4, 2, 0}, {{62, 170}}},
      {"1\r\n1e40\r\n6", {1, 0, 6}, {{6, 169}}},
      {"-2\r\n3\r\n0", {-2, 3, 0}, {}},
      {std::nullopt, {0, 0, 0}, {{53, 167}, {52, 168}, {52, 169}, {52, 170}}},
      // Up to the limit the file reads as any other; one byte more and it is a bad file.
      {"2\r\n5\r\n700\r\n" + std::string(console::kSavedGameLimit - 11, ' '), {2, 5, 700}, {}},
      {"2\r\n5\r\n700\r\n" + std::string(console::kSavedGameLimit - 10, ' '),
       {0, 0, 0},
       {{64, 167}, {52, 168}, {52, 169}, {52, 170}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? ::testing::PrintToString(*c.file) : "no file");
    fs::remove(home.savedFile());
    if (c.file) writeBytes(home.savedFile(), *c.file);
    backend.reports.clear();
    game->progress = {9, 9, 9};
    ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
    EXPECT_EQ(game->progress.levelNumber, c.loaded.levelNumber);
    EXPECT_EQ(game->progress.lives, c.loaded.lives);
    EXPECT_EQ(game->progress.score, c.loaded.score);
    EXPECT_EQ(reportsOf(backend), c.reports);
  }
}

TEST_F(SavedGameTest, NoToAMissingFileEndsTheProgram) {
  backend.answer(false);
  EXPECT_FALSE(run([&] { shell::loadSavedGame(con, game->progress); }));
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{53, 167}}));
}

TEST_F(SavedGameTest, LoadRefusesAFolderOrDeviceInPlaceOfTheFile) {
  fs::create_directories(home.savedFile());
  ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
  ASSERT_EQ(backend.reports.size(), 4u);
  EXPECT_EQ(reportsOf(backend)[0], (Report{75, 167}));

  fs::remove(home.savedFile());
  fs::create_symlink("/dev/zero", home.savedFile());
  backend.reports.clear();
  ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
  ASSERT_EQ(backend.reports.size(), 4u);
  EXPECT_EQ(reportsOf(backend)[0], (Report{75, 167}));
}

// A file whose size says nothing of its content (size 0, megabytes to read) is refused once
// the bytes read pass the limit.
TEST_F(SavedGameTest, LoadRefusesAFileThatReadsPastTheLimit) {
  if (!fs::exists("/proc/kallsyms")) GTEST_SKIP() << "no /proc/kallsyms to stand in";
  fs::create_directories(home.savedFile().parent_path());
  fs::create_symlink("/proc/kallsyms", home.savedFile());
  ASSERT_TRUE(run([&] { shell::loadSavedGame(con, game->progress); }));
  EXPECT_EQ(reportsOf(backend), (std::vector<Report>{{64, 167}, {52, 168}, {52, 169}, {52, 170}}));
}

// Two programs saving at once take turns: every save succeeds and the file ends as one whole
// save of one of them, with nothing else left in the folder.
TEST_F(SavedGameTest, TwoProgramsSavingAtOnceLeaveOneWholeSave) {
  writeBytes(home.savedFile(), "9\r\n9\r\n9\r\n");
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      int failures = 0;
      for (int n = 0; n < 50; ++n) {
        console::SavedGameFile file;
        failures += file.begin().has_value();
        for (const float v : {i + 1.0f, 3.0f, n + 0.0f})
          failures += file.write(shell::saveFileLine(v).view()).has_value();
        failures += file.commit().has_value();
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  const std::string bytes = readBytes(home.savedFile());
  EXPECT_TRUE(bytes == "1\r\n3\r\n49\r\n" || bytes == "2\r\n3\r\n49\r\n") << bytes;
  EXPECT_TRUE(strayFiles(home).empty());
}

// ---- Through the headless runner.

// What a run of kerbo2-headless left: its exit status (minus the signal that killed it), the
// errors of its trace as "N@LINE" and the fields of its state lines.
struct HeadlessRun {
  int status = -1;
  std::vector<std::string> errors;
  std::vector<std::string> states;
};

// Runs `script` with the saved game in `home`; `program` is the runner with what goes in front
// of it (strace, setpriv).
HeadlessRun runHeadless(const DataHome& home, const std::string& script,
                        const std::string& program = KERBO2_HEADLESS_BIN) {
  const fs::path scriptPath = home.root() / "script.txt", tracePath = home.root() / "trace.txt";
  std::ofstream(scriptPath) << script;
  fs::remove(tracePath);
  const std::string command = "XDG_DATA_HOME='" + home.root().string() + "' " + program +
                              " --trace '" + tracePath.string() + "' '" + scriptPath.string() +
                              "' 2>/dev/null </dev/null";
  const int raw = std::system(command.c_str());
  HeadlessRun run;
  if (WIFSIGNALED(raw)) run.status = -WTERMSIG(raw);
  // A shell reports a command killed by signal S as status 128 + S.
  if (WIFEXITED(raw))
    run.status = WEXITSTATUS(raw) > 128 ? 128 - WEXITSTATUS(raw) : WEXITSTATUS(raw);
  std::ifstream trace(tracePath);
  for (std::string line; std::getline(trace, line);) {
    int code = 0, statement = 0;
    const auto error = line.find(" error ");
    if (error != std::string::npos &&
        std::sscanf(line.c_str() + error, " error %d line %d", &code, &statement) == 2) {
      run.errors.push_back(std::to_string(code) + "@" + std::to_string(statement));
    }
    const auto state = line.find(" state ");
    if (state != std::string::npos) {
      // Only level, lives and score: the rest belongs to the level start.
      run.states.push_back(line.substr(state + 7, line.find(" life=") - state - 7));
    }
  }
  return run;
}

// PLAY GAME, S at once in level 1 (level 1, 3 lives, score 0), back to the title with Esc.
const std::string kSaveInPlay =
    "wait 500\nkey enter\nwait 300\nkey space\nwait 100\nkey S\nwait 1500\nkey esc\n";
// LOAD GAME from the title, then the values it read.
const std::string kLoadFromTitle = "wait 500\nkey down enter\nwait 300\nstate\n";

const std::vector<std::string> kFailedOpenThenWrites = {"70@281", "52@282", "52@283", "52@284"};
const std::vector<std::string> kBadFileThenReads = {"64@167", "52@168", "52@169", "52@170"};

// The player runs the game as a normal user: root may write any file, so as root the runner
// takes the identity of nobody, who is given the data folder and a copy of the runner there
// (the build folder may be closed to nobody).
std::string asNormalUser(const DataHome& home) {
  if (geteuid() != 0) return KERBO2_HEADLESS_BIN;
  const fs::path program = home.root() / "kerbo2-headless";
  fs::copy_file(KERBO2_HEADLESS_BIN, program);
  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
  }
  EXPECT_EQ(lchown(home.root().c_str(), 65534, 65534), 0);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups " + program.string();
}

TEST(SavedGameRun, RefusedFilesKeepTheOldSave) {
  // Some roots (a chroot made in a private temporary folder) let no other user in at all.
  if (geteuid() == 0 &&
      std::system("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true 2>/dev/null") != 0)
    GTEST_SKIP() << "a normal user cannot run programs on this machine";
  const std::string oldSave = "2\r\n5\r\n700\r\n";
  struct Case {
    const char* what;
    std::uintmax_t size;  // the saved game is grown to this size with a hole
    fs::perms perms;
    bool saveFirst;
    std::vector<std::string> errors;
    const char* loaded;
  };
  const Case cases[] = {
      {"a file of 1 GiB", std::uintmax_t{1} << 30, fs::perms(0644), false, kBadFileThenReads,
       "level=0 lives=0 score=0"},
      {"a read-only file", oldSave.size(), fs::perms(0444), true, kFailedOpenThenWrites,
       "level=2 lives=5 score=700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataHome home;
    writeBytes(home.savedFile(), oldSave);
    fs::resize_file(home.savedFile(), c.size);
    fs::permissions(home.savedFile(), c.perms);
    const HeadlessRun run =
        runHeadless(home, (c.saveFirst ? kSaveInPlay : "") + kLoadFromTitle, asNormalUser(home));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.states, std::vector<std::string>{c.loaded});
    EXPECT_EQ(fs::file_size(home.savedFile()), c.size);
    EXPECT_EQ(fs::status(home.savedFile()).permissions(), c.perms);
    std::string start(oldSave.size(), '\0');
    std::ifstream(home.savedFile(), std::ios::binary).read(start.data(), std::ssize(start));
    EXPECT_EQ(start, oldSave);
    EXPECT_TRUE(strayFiles(home).empty());
  }
}

// After one save by root (sudo -E), the saved game is still the player's, with its mode: the
// player's own LOAD GAME and S work as before.
TEST(SavedGameRun, AfterRootSavesThePlayersSavedGameIsStillThePlayers) {
  if (geteuid() != 0 ||
      std::system("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root, and a normal user who can run programs";
  DataHome home;
  writeBytes(home.savedFile(), "2\r\n5\r\n700\r\n");
  const std::string player = asNormalUser(home);
  fs::permissions(home.savedFile(), fs::perms(0644));
  const HeadlessRun asRoot = runHeadless(home, kSaveInPlay);
  EXPECT_EQ(asRoot.status, 0);
  EXPECT_TRUE(asRoot.errors.empty());
  struct stat info {};
  ASSERT_EQ(stat(home.savedFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  const HeadlessRun load = runHeadless(home, kLoadFromTitle, player);
  EXPECT_EQ(load.status, 0);
  EXPECT_EQ(load.errors, std::vector<std::string>{});
  EXPECT_EQ(load.states, std::vector<std::string>{"level=1 lives=3 score=0"});
  const HeadlessRun save = runHeadless(home, kSaveInPlay, player);
  EXPECT_EQ(save.status, 0);
  EXPECT_EQ(save.errors, std::vector<std::string>{});
  EXPECT_EQ(readBytes(home.savedFile()), "1\r\n3\r\n0\r\n");
}

// A save killed at its flush or at its rename leaves the old save whole, and whatever it left
// is gone after the next run's save.
TEST(SavedGameRun, SaveKilledMidwayLeavesNothingAfterTheNextSave) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  for (const char* syscall : {"fsync", "?rename,?renameat,?renameat2"}) {
    SCOPED_TRACE(syscall);
    DataHome home;
    writeBytes(home.savedFile(), "7\r\n2\r\n500\r\n");
    // LeakSanitizer cannot run under a tracer.
    const HeadlessRun killed = runHeadless(
        home, kSaveInPlay,
        std::string("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=") + syscall +
            ":signal=SIGKILL " + KERBO2_HEADLESS_BIN);
    EXPECT_EQ(killed.status, -SIGKILL) << "strace did not kill the save";
    EXPECT_EQ(readBytes(home.savedFile()), "7\r\n2\r\n500\r\n");

    const HeadlessRun next = runHeadless(home, kSaveInPlay);
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.errors.empty());
    EXPECT_EQ(readBytes(home.savedFile()), "1\r\n3\r\n0\r\n");
    EXPECT_TRUE(strayFiles(home).empty());
  }
}

// ---- Recordings carry the saved game they found.

// Runs the runner with the saved game of `dataHome`; its exit status.
int runRunner(const fs::path& dataHome, const std::string& args) {
  const std::string command = "XDG_DATA_HOME='" + dataHome.string() + "' " KERBO2_HEADLESS_BIN " " +
                              args + " 2>/dev/null </dev/null";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A player's save at level 2, score 700; a session that loads it and saves at once, recorded,
// then replayed where the player's saved game is another: the same game, and the player's
// file as it was.
TEST(SavedGameRun, AReplayPlaysTheRecordedSavedGameAndNeverTouchesThePlayers) {
  DataHome home;
  writeBytes(home.savedFile(), "2\r\n3\r\n700\r\n");
  const fs::path session = home.root() / "session.txt", recording = home.root() / "rec.txt",
                 live = home.root() / "live.trace", replay = home.root() / "replay.trace";
  std::ofstream(session) << "wait 500\nkey down enter\nwait 300\nkey space\nwait 100\nkey s\n"
                            "wait 1500\nkey esc\nwait 500\nkey down enter\nwait 300\n";
  ASSERT_EQ(runRunner(home.root(), "--record '" + recording.string() + "' --trace '" +
                                       live.string() + "' '" + session.string() + "'"),
            0);
  EXPECT_NE(readBytes(recording).find("\nsaved-game file 2\\r\\n3\\r\\n700\\r\\n\n"),
            std::string::npos)
      << readBytes(recording);
  EXPECT_NE(readBytes(live).find(" state level=2 lives=3 score=700 "), std::string::npos);

  writeBytes(home.savedFile(), "5\r\n1\r\n40\r\n");
  ASSERT_EQ(
      runRunner(home.root(), "--trace '" + replay.string() + "' '" + recording.string() + "'"), 0);
  EXPECT_EQ(readBytes(replay), readBytes(live));
  EXPECT_EQ(readBytes(home.savedFile()), "5\r\n1\r\n40\r\n");
  EXPECT_TRUE(strayFiles(home).empty());
}

console::KeyDown keyNamed(const char* name) {
  console::KeyDown key;
  EXPECT_TRUE(console::parseKeyName(name, key)) << name;
  return key;
}

// Another program changes the saved game while a session is recorded: the file another game
// saved, then a folder it cannot save into, then no file at all. The recording replays to the
// same trace wherever it is played, and the saved game there stays as it was.
TEST(SavedGameRun, ARecordingMadeWhileAnotherProgramChangesTheSavedGameReplaysExactly) {
  DataHome home;
  writeBytes(home.savedFile(), "2\r\n3\r\n700\r\n");
  const fs::path recording = home.root() / "rec.txt", live = home.root() / "live.trace",
                 replay = home.root() / "replay.trace";
  TestBackend backend(9000);
  console::ConsoleDevice con(backend);
  backend.noteTones(con);
  auto game = std::make_unique<shell::Game>();
  con.setStateSource([&game] { return shell::stateLineOf(*game); });
  ASSERT_TRUE(con.openTrace(live.string()));
  ASSERT_TRUE(con.startRecording(recording.string()));
  const fs::path folder = home.savedFile().parent_path();
  // LOAD GAME, into the level and back to the title.
  for (const char* name : {"down", "enter"}) backend.pressAt(500, keyNamed(name));
  backend.pressAt(800, keyNamed("space"));
  backend.pressAt(900, keyNamed("esc"));
  backend.at(1000, [&] { writeBytes(home.savedFile(), "7\r\n2\r\n300\r\n"); });
  // LOAD GAME finds the other program's save; S cannot save where the folder has become a file.
  for (const char* name : {"down", "enter"}) backend.pressAt(1500, keyNamed(name));
  backend.pressAt(1800, keyNamed("space"));
  backend.at(2000, [&] {
    fs::remove_all(folder);
    writeBytes(folder, "not a folder");
  });
  backend.pressAt(2100, keyNamed("s"));
  backend.pressAt(4000, keyNamed("esc"));
  // LOAD GAME finds no saved game: four reports, no lives, the game is over.
  for (const char* name : {"down", "enter"}) backend.pressAt(4500, keyNamed(name));
  EXPECT_EQ(con.runGame([&] { shell::programMain(con, *game); }), 0);
  std::vector<int> reports;
  for (const console::ErrorReport& r : backend.reports) reports.push_back(r.code);
  EXPECT_EQ(reports, (std::vector<int>{76, 52, 52, 52, 76, 52, 52, 52})) << readBytes(live);
  EXPECT_NE(readBytes(live).find(" state level=7 lives=2 score=300 "), std::string::npos)
      << readBytes(live);

  DataHome elsewhere;
  writeBytes(elsewhere.savedFile(), "9\r\n9\r\n9\r\n");
  ASSERT_EQ(
      runRunner(elsewhere.root(), "--trace '" + replay.string() + "' '" + recording.string() + "'"),
      0);
  EXPECT_EQ(readBytes(replay), readBytes(live)) << readBytes(recording);
  EXPECT_EQ(readBytes(elsewhere.savedFile()), "9\r\n9\r\n9\r\n");
  EXPECT_TRUE(strayFiles(elsewhere).empty());
}

}  // namespace
