// What a program hands a live session instead of a bare main function, so that a replay can be
// taken to any moment: the game's records copied out and put back, and the game entered again
// at a resume point (ConsoleDevice::resumePoint) with them. The console never looks inside the
// records; the program knows what they are.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "console/console.h"
#include "console/trace.h"

namespace console {

class ResumableGame {
 public:
  // The game's records at one moment, as the program keeps them.
  class Records {
   public:
    virtual ~Records() = default;
  };

  virtual ~ResumableGame() = default;
  // Runs the game from the program's start, on the records as they are (fresh ones at the
  // session's start).
  virtual void start(ConsoleDevice& con) = 0;
  // Goes on from resume point `point`, the records as they were there.
  virtual void resume(ConsoleDevice& con, int point) = 0;
  // The records as the program first made them, for a fresh game.
  virtual void resetRecords() = 0;
  // A copy of the records as they are now, and the records put back as such a copy holds them.
  virtual std::unique_ptr<Records> copyRecords() const = 0;
  virtual void restoreRecords(const Records& from) = 0;
  // The game's values a state line shows.
  virtual StateLine stateLine() const = 0;
};

// A game that is one function and keeps no records of its own (a test's): it never says it may
// be resumed, so a replay of it is taken to a moment from its start.
class FunctionGame final : public ResumableGame {
 public:
  explicit FunctionGame(std::function<void(ConsoleDevice&)> main) : main_(std::move(main)) {}
  void start(ConsoleDevice& con) override { main_(con); }
  void resume(ConsoleDevice& con, int) override { main_(con); }
  void resetRecords() override {}
  std::unique_ptr<Records> copyRecords() const override { return std::make_unique<Records>(); }
  void restoreRecords(const Records&) override {}
  StateLine stateLine() const override { return {}; }

 private:
  std::function<void(ConsoleDevice&)> main_;
};

}  // namespace console
