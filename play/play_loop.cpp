// The play loop: one pass after another in a fixed order, with the TIME tick and the keys.
#include "play/play_pass.h"

namespace play {

namespace {

// A play pass's step number: the line an error report's box names for a failed step.
constexpr int kPlayPassLine = 400;
constexpr float kTickPeriodSeconds = 0.8f;

constexpr console::KeyCode kInvincibleKey{{'!', 0}, 1};
constexpr console::KeyCode kQuitKey{{27, 0}, 1};
// readKey() upper-cases the key, so a small s matches as well.
constexpr console::KeyCode kSaveKey{{'S', 0}, 1};
constexpr console::KeyCode kLoseLifeKey{{'*', 0}, 1};
constexpr console::KeyCode kSkipLevelKey{{'^', 0}, 1};

}  // namespace

PlayExit runPlayLoop(console::ConsoleDevice& con, playfield::Playfield& field,
                     GameProgress& progress, const KeySettings& keys, PlayState& play) {
  for (;;) {
    con.resumePoint(kPlayPassPoint);
    if (const auto exit = playPass(con, field, progress, keys, play)) return *exit;
    con.pacePlay(kPassesPerSecond);
  }
}

// Each deadline runs from the pass that arms it, so a tick takes at least 0.8 s. An ordinary level
// starts at 150 and startLevel() already uses one; the other 149 ticks take about 119 s.
void tickTime(console::ConsoleDevice& con, PlayState& play) {
  const float now = con.steadyClockSeconds();
  if (play.timeTickArmed == 0) {
    play.timeTickDue = now + kTickPeriodSeconds;
    play.timeTickArmed = 1;
  }
  if (play.timeTickDue <= now) {
    playfield::showTime(con, play);
    play.timeTickDue = 0;
    play.timeTickArmed = 0;
  }
}

void readKey(console::ConsoleDevice& con, PlayState& play) {
  play.currentKey = con.readKeyCode().upperCased();
}

std::optional<PlayExit> playPass(console::ConsoleDevice& con, playfield::Playfield& field,
                                 GameProgress& progress, const KeySettings& keys, PlayState& play) {
  con.step(kPlayPassLine);
  tickTime(con, play);
  checkTimeOut(play);
  if (checkLevelExit(con, progress, play)) return PlayExit::levelCompleted;
  applyHazard(con, play);
  if (checkLifeLost(progress, play)) return PlayExit::lifeLost;
  if (takePickupsBelow(con, field, progress, play) == Flow::endPass) return std::nullopt;
  applyGravity(con, field, play);
  readKey(con, play);
  applyWater(con, play);
  applySpring(con, keys, play);
  applyIce(con, keys, play);

  // The command keys come before the bindings, so a binding equal to one of them never moves
  // the player.
  const console::KeyCode& key = play.currentKey;
  if (sameKey(key, kInvincibleKey)) {
    play.cheatUsed = 1;
    play.invincible = 1;
    con.playTone(1000, 3);
    return std::nullopt;
  }
  if (sameKey(key, kQuitKey)) {
    con.clearScreen();
    return PlayExit::quitToTitle;
  }
  if (sameKey(key, kSaveKey)) return PlayExit::saveRequested;
  if (sameKey(key, kLoseLifeKey)) {
    play.life = 0;
    return std::nullopt;
  }
  if (sameKey(key, kSkipLevelKey)) {
    play.cheatUsed = 1;
    progress.levelNumber += 1;
    return PlayExit::skipLevel;
  }

  if (sameKey(key, keys.leftBinding)) {
    stepLeft(con, field, play);
  } else if (sameKey(key, keys.rightBinding)) {
    stepRight(con, field, play);
  } else if (sameKey(key, keys.jumpBinding)) {
    if (takePickupsAbove(con, field, progress, play) == Flow::goOn) jump(con, field, play);
  }
  return std::nullopt;
}

}  // namespace play
