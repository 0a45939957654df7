#include "console/window/window_backend.h"

#include <sched.h>

#include <ctime>

#include "console/palette_table.h"

namespace console::window {

namespace {

int localSecondOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

WindowBackend::WindowBackend()
    : start_(std::chrono::steady_clock::now()),
      startSecondOfDay_(localSecondOfDay()),
      frames_(std::make_unique<Frame[]>(3)) {}

double WindowBackend::elapsedMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

void WindowBackend::sleepUntil(double untilMs) {
  const auto deadline = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double, std::milli>(untilMs));
  std::unique_lock lock(waitMutex_);
  waitCv_.wait_until(lock, deadline, [this] { return ending_.load(); });
}

void WindowBackend::yield() { sched_yield(); }

void WindowBackend::publishFrame(const Screen& screen) {
  std::lock_guard lock(screenMutex_);
  published_ = screen.pixels;
  ++publishedSerial_;
}

bool WindowBackend::askContinue(const ErrorReport& report) {
  char caption[64];
  char text[256];
  const int captionLength = formatErrorCaption(report, caption, sizeof caption);
  const int textLength = formatErrorText(report, text, sizeof text);
  std::unique_lock lock(waitMutex_);
  question_.caption.assign(caption, static_cast<std::size_t>(captionLength));
  question_.text.assign(text, static_cast<std::size_t>(textLength));
  answered_ = false;
  questionOpen_ = true;
  waitCv_.wait(lock, [this] { return answered_ || ending_.load(); });
  questionOpen_ = false;
  // When the program is ending the game stops at once anyway; No says the same.
  return answered_ && answerYes_;
}

bool WindowBackend::makeFrame() {
  {
    std::lock_guard lock(screenMutex_);
    if (publishedSerial_ == madeSerial_) return false;
    madeSerial_ = publishedSerial_;
    copy_ = published_;
  }
  // Drawing the same pixels again marks the screen changed too; such a frame shows nothing new.
  if (haveMade_ && copy_ == made_) return false;
  made_ = copy_;
  haveMade_ = true;
  Frame& frame = frames_[writing_];
  for (int i = 0; i < kScreenPixels; ++i) frame[i] = 0xFF000000u | kPalette[copy_[i]];
  writing_ = ready_.exchange(writing_ | kNewBit) & ~kNewBit;
  return true;
}

const Frame* WindowBackend::takeNewFrame() {
  if ((ready_.load() & kNewBit) == 0) return nullptr;
  shown_ = ready_.exchange(shown_) & ~kNewBit;
  return &frames_[shown_];
}

bool WindowBackend::questionOpen(Question* out) {
  std::lock_guard lock(waitMutex_);
  if (questionOpen_ && !answered_ && out) *out = question_;
  return questionOpen_ && !answered_;
}

void WindowBackend::answer(bool yes) {
  {
    std::lock_guard lock(waitMutex_);
    if (!questionOpen_ || answered_) return;
    answered_ = true;
    answerYes_ = yes;
  }
  waitCv_.notify_all();
}

void WindowBackend::wakeAll() {
  {
    std::lock_guard lock(waitMutex_);
    ending_.store(true);
  }
  waitCv_.notify_all();
}

}  // namespace console::window
