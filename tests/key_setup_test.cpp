// The key setup and instructions screens inside the title panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/script/script.h"
#include "shell/shell.h"
#include "test_backend.h"

namespace {

using console::KeyCode;
using playfield::Sprite;

console::KeyDown keyNamed(const std::string& name) {
  console::KeyDown key;
  EXPECT_TRUE(console::parseKeyName(name, key)) << name;
  return key;
}

struct PanelScreenTest : ::testing::Test {
  PanelScreenTest() {
    backend.noteTones(con);
    con.setGraphicsScreen();
    playfield::buildTileSpriteBank(con, game->field.sprites);
  }

  // Runs `body` as the game would, ending its last step.
  template <class Body>
  void run(Body&& body) {
    con.runGame([&] {
      body();
      con.endStep();
    });
  }

  // Counts pixels of `colour` in the text cells of `row` from `column` on, `length` cells long.
  static int pixelsInCells(const console::Screen& screen, int row, int column, int length,
                           int colour) {
    int count = 0;
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
      for (int x = 8 * (column - 1); x < 8 * (column - 1 + length); ++x) {
        count += screen.at(x, y) == colour;
      }
    }
    return count;
  }

  // True when the 10x10 square at (x, y) shows `sprite` exactly.
  bool showsSprite(const console::Screen& screen, int x, int y, Sprite sprite) const {
    const console::SpriteBlock& block = game->field.sprites[sprite];
    for (int i = 0; i < 100; ++i) {
      if (screen.at(x + i % 10, y + i / 10) != block.bytes()[4 + i]) return false;
    }
    return true;
  }

  tests::TestBackend backend;
  console::ConsoleDevice con{backend};
  std::unique_ptr<shell::Game> game = std::make_unique<shell::Game>();
};

TEST_F(PanelScreenTest, KeySetupStoresTheNextThreeKeysUpperCased) {
  struct Case {
    std::vector<std::string> keys;
    KeyCode right, left, jump;
  };
  const Case cases[] = {
      {{"right", "left", "space"},
       KeyCode::extended('M'),
       KeyCode::extended('K'),
       KeyCode::ordinary(' ')},
      {{"d", "a", "w"}, KeyCode::ordinary('D'), KeyCode::ordinary('A'), KeyCode::ordinary('W')},
      {{"shift+d", "1", "enter"},
       KeyCode::ordinary('D'),
       KeyCode::ordinary('1'),
       KeyCode::ordinary(13)},
      // A modifier alone ends the wait without a code: the binding is empty.
      {{"x", "x", "shift"}, KeyCode::ordinary('X'), KeyCode::ordinary('X'), KeyCode{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys[0] + " " + c.keys[1] + " " + c.keys[2]);
    const double start = backend.elapsedMs();
    for (int i = 0; i < 3; ++i) backend.pressAt(start + 100 * (i + 1), keyNamed(c.keys[i]));
    run([&] { shell::runKeySetup(con, *game); });
    EXPECT_EQ(game->keys.rightBinding, c.right);
    EXPECT_EQ(game->keys.leftBinding, c.left);
    EXPECT_EQ(game->keys.jumpBinding, c.jump);
    // Controls that stand for the walk and jump keys (touch, a pad) learn them from the device.
    EXPECT_EQ(con.keyBindings(), (console::KeyBindings{c.right, c.left, c.jump}));
    EXPECT_GE(backend.elapsedMs(), start + 300);
  }
}

TEST_F(PanelScreenTest, KeySetupWaitsForNewKeysButReadsTheOldestWaiting) {
  con.keyDown(keyNamed("q"));
  backend.pressAt(100, keyNamed("d"));
  backend.pressAt(200, keyNamed("a"));
  backend.pressAt(300, keyNamed("w"));
  run([&] {
    shell::runKeySetup(con, *game);
    EXPECT_EQ(con.readKeyCode(), KeyCode::ordinary('w'));
  });
  EXPECT_EQ(game->keys.rightBinding, KeyCode::ordinary('Q'));
  EXPECT_EQ(game->keys.leftBinding, KeyCode::ordinary('D'));
  EXPECT_EQ(game->keys.jumpBinding, KeyCode::ordinary('A'));
}

TEST_F(PanelScreenTest, KeySetupAsksInColour47BesideThePlayerAndRemovesThePlayer) {
  console::Screen asking;
  backend.at(250, [&] { asking = con.screen(); });
  backend.pressAt(100, keyNamed("d"));
  backend.pressAt(200, keyNamed("a"));
  backend.pressAt(300, keyNamed("w"));
  run([&] { shell::runKeySetup(con, *game); });

  EXPECT_GT(pixelsInCells(asking, 10, 15, 11, 47), 60);  // MOVE RIGHT:
  EXPECT_GT(pixelsInCells(asking, 12, 15, 10, 47), 60);  // MOVE LEFT:
  EXPECT_GT(pixelsInCells(asking, 14, 15, 5, 47), 30);   // JUMP:
  EXPECT_TRUE(showsSprite(asking, 97, 130, playfield::playerRightSprite));
  for (int y = 130; y < 140; ++y) {
    for (int x = 97; x < 107; ++x) EXPECT_EQ(con.screen().at(x, y), 0) << x << "," << y;
  }
}

TEST_F(PanelScreenTest, InstructionsShowLabelsAndSamplesUntilANewKey) {
  struct Sample {
    Sprite sprite;
    int x, y;
  };
  const Sample samples[] = {
      {playfield::coinSprite, 200, 62},   {playfield::heartSprite, 214, 62},
      {playfield::fruitSprite, 228, 61},  {playfield::lavaSprite, 185, 78},
      {playfield::spikesSprite, 199, 78}, {playfield::springSprite, 198, 95},
  };
  console::Screen shown;
  backend.at(50, [&] { shown = con.screen(); });
  con.keyDown(keyNamed("x"));
  backend.pressAt(100, keyNamed("enter"));
  run([&] {
    shell::showInstructions(con, *game);
    EXPECT_GE(backend.elapsedMs(), 100);
    // Both keys are still queued for the title menu, the old one first.
    EXPECT_EQ(con.readKeyCode(), KeyCode::ordinary('x'));
    EXPECT_EQ(con.readKeyCode(), KeyCode::ordinary(13));
  });

  EXPECT_GT(pixelsInCells(shown, 9, 12, 13, 54), 80);   // COLLECT THIS:
  EXPECT_GT(pixelsInCells(shown, 11, 12, 11, 54), 60);  // AVOID THIS:
  EXPECT_GT(pixelsInCells(shown, 13, 12, 13, 54), 80);  // JUMP ON THIS:
  EXPECT_GT(pixelsInCells(shown, 16, 14, 15, 54), 80);  // PRESS S TO SAVE
  for (const Sample& s : samples) {
    EXPECT_TRUE(showsSprite(shown, s.x, s.y, s.sprite)) << static_cast<int>(s.sprite);
  }
}

TEST_F(PanelScreenTest, BothScreensReturnWithThePanelBlankAndAllElseUntouched) {
  for (const bool keySetup : {true, false}) {
    SCOPED_TRACE(keySetup ? "key setup" : "instructions");
    con.setTextColour(15);
    for (int y = 0; y < console::kScreenHeight; ++y) {
      for (int x = 0; x < console::kScreenWidth; ++x) con.setPixel(x, y, 6);
    }
    console::Screen expected = con.screen();
    for (int y = 56; y <= 135; ++y) {
      for (int x = 72; x <= 247; ++x) expected.at(x, y) = 0;
    }
    if (keySetup) {
      for (int y = 130; y < 140; ++y) {
        for (int x = 97; x < 107; ++x) expected.at(x, y) = 0;
      }
    }
    const double start = backend.elapsedMs();
    for (int i = 1; i <= 3; ++i) backend.pressAt(start + 100 * i, keyNamed("space"));
    run([&] {
      if (keySetup) {
        shell::runKeySetup(con, *game);
      } else {
        shell::showInstructions(con, *game);
      }
    });
    EXPECT_EQ(con.screen().pixels, expected.pixels);
  }
}

}  // namespace
