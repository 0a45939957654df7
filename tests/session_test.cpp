// How every program sets up a session: the saved game a script plays against, the player's or a
// copy, by who plays it.
#include "console/session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/test_backend.h"

using namespace console;

namespace {

// The player's saved game as a platform keeps it, in memory, with its saves counted.
class PlayerStore final : public SavedGameStore {
 public:
  void read(SavedGameFound& found) override { found = {std::nullopt, bytes}; }
  std::optional<ErrorCode> begin() override {
    next.clear();
    return std::nullopt;
  }
  std::optional<ErrorCode> write(std::string_view line) override {
    next += line;
    return std::nullopt;
  }
  std::optional<ErrorCode> commit() override {
    bytes = next;
    ++commits;
    return std::nullopt;
  }
  void discard() override {}

  std::string bytes = "2\r\n3\r\n100\r\n";
  std::string next;
  int commits = 0;
};

TEST(Session, AScriptPlaysAgainstItsOwnSavedGameACopyOfThePlayersOrThePlayersOwn) {
  struct Case {
    const char* name;
    const char* script;  // null: a live player
    ScriptPlayedBy playedBy;
    const char* found;  // what a load finds
    int playerSaves;    // saves that reach the player's store
  };
  const Case cases[] = {
      {"a live player", nullptr, ScriptPlayedBy::player, "2\r\n3\r\n100\r\n", 1},
      {"a replay without saved-game lines", "wait 1\n", ScriptPlayedBy::player, "2\r\n3\r\n100\r\n",
       0},
      {"the runner's script without them", "wait 1\n", ScriptPlayedBy::runner, "2\r\n3\r\n100\r\n",
       1},
      {"a recording, replayed", "saved-game file 7\\r\\n\nwait 1\n", ScriptPlayedBy::player,
       "7\r\n", 0},
      {"a recording, in the runner", "saved-game file 7\\r\\n\nwait 1\n", ScriptPlayedBy::runner,
       "7\r\n", 0},
      {"a recording of no saved game", "saved-game none\nwait 1\n", ScriptPlayedBy::runner, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerStore player;
    Script script;
    if (c.script) {
      std::istringstream text(c.script);
      std::string error;
      ASSERT_TRUE(parseScript(text, script, error)) << error;
    }
    tests::TestBackend backend;
    ConsoleDevice con(backend);
    SessionSetup setup;
    setup.script = c.script ? &script : nullptr;
    setup.playedBy = c.playedBy;
    setup.playerSavedGame = &player;
    OutputRefused refused;
    ASSERT_TRUE(setUpSession(con, setup, refused));
    std::string found;
    con.runGame([&] {
      found = con.readSavedGame().bytes;
      con.openSavedGameForWriting();
      con.writeSavedGame("9\r\n");
      con.closeSavedGame();
    });
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(player.commits, c.playerSaves);
    // A copy holds the save, for the loads after it.
    EXPECT_EQ(player.bytes, c.playerSaves ? "9\r\n" : "2\r\n3\r\n100\r\n");
  }
}

TEST(Session, AnOutputThatCannotBeOpenedIsSaidBeforeAnythingRunsAndAFailedOneTurnsTheStatus) {
  tests::TestBackend backend;
  ConsoleDevice con(backend);
  SessionSetup setup;
  setup.tracePath = "/nonexistent-folder/trace.txt";
  setup.recordPath = "/nonexistent-folder/recording.txt";
  OutputRefused refused;
  ASSERT_FALSE(setUpSession(con, setup, refused));
  EXPECT_EQ(refused.path, "/nonexistent-folder/trace.txt");
  EXPECT_EQ(refused.error, ENOENT);

  EXPECT_EQ(sessionExitStatus(con, 0), 0);
  EXPECT_EQ(sessionExitStatus(con, 0, false), 1);
  EXPECT_EQ(sessionExitStatus(con, 3), 3);
}

}  // namespace
