#include "console/live/viewer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace console::live {

namespace {
// The marks while the run is still played ahead: the game thread is still adding to marks_.
const std::vector<TimelineEntry> kNoMarks;
}  // namespace

unsigned markColour(TimelineMark kind) {
  switch (kind) {
    case TimelineMark::levelStart:
      return 0x55FF55;
    case TimelineMark::lifeLost:
      return 0xFF5555;
    case TimelineMark::save:
      return 0xFFFF55;
    case TimelineMark::levelEnd:
      return 0xFFFFFF;
    case TimelineMark::gameOver:
      return 0xFF55FF;
  }
  return 0xFFFFFF;
}

void clockText(double ms, char (&out)[32]) {
  const auto seconds = static_cast<long long>(std::max(0.0, ms) / 1000.0);
  if (seconds >= 3600) {
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(out, sizeof out, "%lld:%02lld", seconds / 60, seconds % 60);
  }
}

int Viewer::run(ResumableGame& game) {
  game_ = &game;
  frames_.clear();
  marks_.clear();
  endMs_.store(backend_.scriptLengthMs());
  // The run played ahead: its trace and recording, its length, its marks and key frames.
  backend_.beginScan(*this);
  con_.setSoundless(true);
  const int status = con_.runGame([&] {
    keep(frames_.add(), 0);
    game.start(con_);
  });
  con_.setSoundless(false);
  backend_.endScan();
  endMs_.store(con_.nowMs());
  ready_.store(true);

  // Then shown from the start, or from where the player asked meanwhile.
  double target = backend_.movingToMoment() ? clamped(backend_.takeMomentRequest()) : 0.0;
  for (;;) {
    if (backend_.ending() || backend_.leaving()) return status;
    const KeyFrame& frame = frames_.atOrBefore(target);
    restore(frame);
    backend_.skipTo(target, frame.script);
    try {
      con_.runAgain([&] {
        if (frame.point == 0) {
          game.start(con_);
        } else {
          game.resume(con_, frame.point);
        }
      });
      const std::optional<double> next = backend_.waitAtEnd(endMs_.load());
      if (!next) return status;
      target = clamped(*next);
    } catch (const GoToMoment&) {
      target = clamped(backend_.takeMomentRequest());
    }
  }
}

void Viewer::atResumePoint(int point) {
  if (!frames_.due(con_.nowMs())) return;
  keep(frames_.add(), point);
  aheadMs_.store(con_.nowMs());
}

void Viewer::mark(TimelineMark kind, std::string_view text) {
  marks_.push_back({con_.nowMs(), kind, std::string(text)});
}

void Viewer::keep(KeyFrame& frame, int point) {
  frame.ms = con_.nowMs();
  frame.point = point;
  con_.saveState(frame.device);
  frame.records = game_->copyRecords();
  frame.script = backend_.scriptPosition();
}

void Viewer::restore(const KeyFrame& frame) {
  con_.restoreState(frame.device);
  game_->restoreRecords(*frame.records);
}

double Viewer::clamped(double ms) const { return std::clamp(ms, 0.0, endMs_.load()); }

// ---- The player's side.

ViewerState Viewer::state() const {
  ViewerState state;
  state.ready = ready_.load();
  state.endMs = endMs_.load();
  state.aheadMs = state.ready ? state.endMs : aheadMs_.load();
  std::lock_guard lock(mutex_);
  state.paused = paused_;
  state.speed = speed_;
  state.atEnd = backend_.atEnd();
  state.atMs = backend_.movingToMoment() ? seekMs_
               : state.atEnd             ? state.endMs
                                         : clamped(backend_.logicalNowMs());
  return state;
}

void Viewer::seek(double ms) {
  std::lock_guard lock(mutex_);
  seekMs_ = ready_.load() ? clamped(ms) : std::max(0.0, ms);
  backend_.requestMoment(seekMs_);
}

std::string_view Viewer::command(ViewerCommand command) {
  const ViewerState now = state();
  const double end = now.endMs;
  switch (command) {
    case ViewerCommand::togglePause: {
      // At the end, going on plays the run again from its start.
      if (now.atEnd) seek(0.0);
      std::lock_guard lock(mutex_);
      paused_ = !now.atEnd && !paused_;
      backend_.hold(paused_);
      break;
    }
    case ViewerCommand::stepBack:
    case ViewerCommand::stepForward: {
      {
        std::lock_guard lock(mutex_);
        paused_ = true;
        backend_.hold(true);
      }
      seek(now.atMs + (command == ViewerCommand::stepForward ? kStepMs : -kStepMs));
      break;
    }
    case ViewerCommand::jumpBack:
      seek(now.atMs - kJumpMs);
      break;
    case ViewerCommand::jumpForward:
      seek(now.atMs + kJumpMs);
      break;
    case ViewerCommand::previousMark: {
      // A mark just passed counts as passed, so that pressing again goes on further back.
      double to = 0.0;
      for (const TimelineEntry& mark : now.ready ? marks_ : kNoMarks) {
        if (mark.ms < now.atMs - kPassedMarkMs) to = mark.ms;
      }
      seek(to);
      break;
    }
    case ViewerCommand::nextMark: {
      double to = end;
      for (const TimelineEntry& mark : now.ready ? marks_ : kNoMarks) {
        if (mark.ms > now.atMs + 0.5) {
          to = mark.ms;
          break;
        }
      }
      seek(to);
      break;
    }
    case ViewerCommand::toStart:
      seek(0.0);
      break;
    case ViewerCommand::toEnd:
      seek(end);
      break;
    case ViewerCommand::slower:
    case ViewerCommand::faster: {
      std::lock_guard lock(mutex_);
      const auto at = std::find(std::begin(kReplaySpeeds), std::end(kReplaySpeeds), speed_);
      const auto index = static_cast<int>(at - std::begin(kReplaySpeeds));
      const int next = std::clamp(index + (command == ViewerCommand::faster ? 1 : -1), 0,
                                  static_cast<int>(std::size(kReplaySpeeds)) - 1);
      speed_ = kReplaySpeeds[next];
      backend_.setRate(speed_);
      std::snprintf(notice_.data(), notice_.size(), "Replay %gx", speed_);
      return notice_.data();
    }
    case ViewerCommand::leave:
      backend_.requestLeave();
      break;
  }
  return {};
}

}  // namespace console::live
