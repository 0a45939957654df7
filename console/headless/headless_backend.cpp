#include "console/headless/headless_backend.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/palette_table.h"

namespace console::headless {

namespace {

// Virtual time a yield of the processor costs, so that a loop that only yields still lets
// the script move on.
constexpr double kYieldMs = 0.001;
constexpr double kHousekeepingMs = 16.0;

void writeLe(std::FILE* f, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

void writeWavHeader(std::FILE* f, std::uint32_t frames) {
  const std::uint32_t dataBytes = frames * 4;
  std::fwrite("RIFF", 1, 4, f);
  writeLe(f, 36 + dataBytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  writeLe(f, 16, 4);
  writeLe(f, 1, 2);  // PCM
  writeLe(f, 2, 2);  // stereo
  writeLe(f, kSampleRate, 4);
  writeLe(f, kSampleRate * 4, 4);
  writeLe(f, 4, 2);
  writeLe(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  writeLe(f, dataBytes, 4);
}

}  // namespace

HeadlessBackend::HeadlessBackend(std::vector<ScriptCommand> script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {}

HeadlessBackend::~HeadlessBackend() {
  if (wav_) std::fclose(wav_);
  if (trace_) std::fclose(trace_);
}

bool HeadlessBackend::open() {
  if (!options_.wavPath.empty()) {
    wav_ = std::fopen(options_.wavPath.c_str(), "wb");
    if (!wav_) {
      std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", options_.wavPath.c_str());
      return false;
    }
    writeWavHeader(wav_, 0);
  }
  if (!options_.tracePath.empty()) {
    trace_ = std::fopen(options_.tracePath.c_str(), "wb");
    if (!trace_) {
      std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", options_.tracePath.c_str());
      return false;
    }
  }
  return true;
}

void HeadlessBackend::finish(int exitStatus) {
  char line[32];
  std::snprintf(line, sizeof line, "exit %d", exitStatus);
  traceLine(line);
  if (wav_) {
    std::fseek(wav_, 0, SEEK_SET);
    writeWavHeader(wav_, wavFrames_);
    std::fclose(wav_);
    wav_ = nullptr;
  }
  if (trace_) {
    std::fclose(trace_);
    trace_ = nullptr;
  }
}

void HeadlessBackend::traceLine(const char* text) {
  if (trace_) std::fprintf(trace_, "t=%.3f %s\n", nowMs_, text);
}

void HeadlessBackend::sleepUntil(double untilMs) { advanceTo(untilMs); }

void HeadlessBackend::yield() { advanceTo(nowMs_ + kYieldMs); }

void HeadlessBackend::advanceTo(double untilMs) {
  for (;;) {
    runDueCommands();
    // A close request ends a sleep in progress at once; the device then stops the game.
    if (nowMs_ >= untilMs || (device_ && device_->stopRequested())) return;
    double next = std::min(untilMs, nextHousekeepingMs_);
    if (!scriptEnded_ && scriptMs_ > nowMs_) next = std::min(next, scriptMs_);
    nowMs_ = std::max(nowMs_, next);
    if (nowMs_ >= nextHousekeepingMs_) {
      housekeeping();
      nextHousekeepingMs_ += kHousekeepingMs;
    }
  }
}

void HeadlessBackend::housekeeping() {
  if (!device_) return;
  device_->serviceTones(nowMs_);
  ToneBlock block;
  while (device_->takeToneBlock(block, nowMs_)) {
    if (wav_) {
      for (const std::int16_t sample : block) writeLe(wav_, static_cast<std::uint16_t>(sample), 2);
    }
    wavFrames_ += kBlockFrames;
  }
}

void HeadlessBackend::runDueCommands() {
  while (!scriptEnded_ && scriptMs_ <= nowMs_) {
    if (next_ == script_.size()) {
      // The end of the script closes the program like the window's close button.
      scriptEnded_ = true;
      if (device_) device_->requestStop();
      return;
    }
    runCommand(script_[next_++]);
  }
}

void HeadlessBackend::runCommand(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
    case Kind::key:
      for (const KeyDown& key : command.keys) device_->keyDown(key);
      break;
    case Kind::wait:
      scriptMs_ += command.ms;
      break;
    case Kind::shot:
      if (!writeScreenPng(device_->screen(), command.path)) {
        std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", command.path.c_str());
      }
      break;
    case Kind::dump:
      if (!writeScreenDump(device_->screen(), command.path)) {
        std::fprintf(stderr, "kerbo2-headless: cannot write %s\n", command.path.c_str());
      }
      break;
    case Kind::answer:
      answerYes_ = command.yes;
      break;
    case Kind::state: {
      const StateLine s = stateSource_ ? stateSource_() : StateLine{};
      char line[256];
      std::snprintf(line, sizeof line,
                    "state level=%s lives=%s score=%s life=%s time=%s x=%s y=%s scroll=%s",
                    plainNumberText(s.level).chars, plainNumberText(s.lives).chars,
                    plainNumberText(s.score).chars, plainNumberText(s.life).chars,
                    plainNumberText(s.time).chars, plainNumberText(s.x).chars,
                    plainNumberText(s.y).chars, plainNumberText(s.scroll).chars);
      traceLine(line);
      break;
    }
    case Kind::close:
      device_->requestStop();
      break;
  }
}

bool HeadlessBackend::askContinue(const ErrorReport& report) {
  char line[256];
  std::snprintf(line, sizeof line, "error %d line %d: %.*s -> %s", report.code, report.line,
                static_cast<int>(report.message.size()), report.message.data(),
                answerYes_ ? "yes" : "no");
  std::fprintf(stderr, "%s\n", line);
  traceLine(line);
  return answerYes_;
}

void HeadlessBackend::toneStarted(double frequency, double ticks, int frames) {
  char line[96];
  std::snprintf(line, sizeof line, "tone %g %g frames=%d", frequency, ticks, frames);
  traceLine(line);
}

bool writeScreenPng(const Screen& screen, const std::string& path) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenPixels) * 3);
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint32_t c = kPalette[screen.pixels[i]];
    rgb[3 * i] = static_cast<std::uint8_t>(c >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(c);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool writeScreenDump(const Screen& screen, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(screen.pixels.data(), 1, kScreenPixels, f) == kScreenPixels;
  return std::fclose(f) == 0 && ok;
}

}  // namespace console::headless
