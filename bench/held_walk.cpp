// kerbo2_held_walk: how a held arrow walks and sounds. Plays FLAT RUN (level 12, a straight
// corridor) on logical time with the right arrow held for three seconds, once with the
// console's own key repeat and once with key-downs as a desktop's auto-repeat gives them (one,
// a 660 ms pause, then one every 40 ms), and prints the steps a second and how long after the
// last step its tone is still heard, with the audio device modelled as playing the tone
// blocks one after another from the moment each is ready.
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/script/player.h"
#include "shell/shell.h"

namespace {

// A back end that plays a script and notes when each tone block is handed to the device.
class FigureBackend final : public console::Backend {
 public:
  explicit FigureBackend(console::ScriptCommands script) : player_(std::move(script)) {}

  int startSecondOfDay() override { return 12 * 3600; }
  double nextInputMs(double) override { return player_.nextMs(); }
  bool takeInput(double nowMs, console::Input& input) override {
    return player_.takeInput(nowMs, input, nullptr);
  }
  bool waitUntil(double, double) override { return true; }
  bool askContinue(const console::ErrorReport&) override { return true; }
  void tonesReady() override {
    console::ToneBlock block;
    while (takeToneBlock(block, nowMs())) blocks.push_back({nowMs(), block});
  }

  struct Block {
    double readyMs;
    console::ToneBlock samples;
  };
  std::vector<Block> blocks;

 private:
  console::ScriptPlayer player_;
};

struct Figures {
  int steps = 0;
  double stepsPerSecond = 0;
  double heardAfterMs = 0;
};

Figures walk(const std::string& keys) {
  std::istringstream text("wait 100\nkey space\nwait 500\n" + keys + "wait 3000\n");
  console::Script script;
  std::string error;
  if (!console::parseScript(text, script, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  FigureBackend backend(std::move(script.commands));
  console::ConsoleDevice con(backend);
  std::vector<double> steps;
  con.trace().observe([&steps](double nowMs, std::string_view line) {
    if (line.rfind("tone 200 0.4 ", 0) == 0) steps.push_back(nowMs);
  });
  // The level starts on its banner, which the script's space bar ends.
  auto game = std::make_unique<shell::Game>();
  game->progress = {12, 3, 0};
  con.runGame([&] {
    con.setGraphicsScreen();
    playfield::buildTileSpriteBank(con, game->field.sprites);
    playfield::startLevel(con, game->field, game->progress, game->play);
    play::runPlayLoop(con, game->field, game->progress, game->keys, game->play);
  });

  Figures f;
  f.steps = static_cast<int>(steps.size());
  if (steps.size() < 3) return f;
  // The pace of the walk once the key repeats: from the second step on.
  f.stepsPerSecond = 1000.0 * static_cast<double>(steps.size() - 2) / (steps.back() - steps[1]);
  // Each block sounds from the frame the device model starts it at.
  double lastSound = 0;
  for (const auto& b : backend.blocks) {
    for (int i = b.samples.frames - 1; i >= 0; --i) {
      if (b.samples.samples[2 * i] != 0) {
        lastSound =
            1000.0 * static_cast<double>(b.samples.startFrame + i + 1) / console::kSampleRate;
        break;
      }
    }
  }
  f.heardAfterMs = lastSound - steps.back();
  return f;
}

}  // namespace

int main() {
  const std::string held = "press right\nwait 3000\nrelease right\n";
  std::string desktop = "key right\nwait 660\n";
  for (double t = 660; t < 3000; t += 40) desktop += "key right\nwait 40\n";
  const Figures a = walk(held), b = walk(desktop);
  std::printf(
      "right arrow held 3 s in a corridor      steps  steps/s while repeating  "
      "last tone heard after the last step\n");
  std::printf("the console's own repeat (%d/%d ms)   %5d  %22.1f  %8.0f ms\n",
              console::RepeatTiming{}.delayMs, console::RepeatTiming{}.intervalMs, a.steps,
              a.stepsPerSecond, a.heardAfterMs);
  std::printf("a desktop's auto-repeat (660/40 ms)    %5d  %22.1f  %8.0f ms\n", b.steps,
              b.stepsPerSecond, b.heardAfterMs);
  return 0;
}
