#include "console/headless/headless_backend.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/palette_table.h"

namespace console::headless {

namespace {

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
    : player_(std::move(script)), options_(std::move(options)) {}

HeadlessBackend::~HeadlessBackend() {
  if (wav_) std::fclose(wav_);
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
  return true;
}

void HeadlessBackend::finish() {
  if (wav_) {
    std::fseek(wav_, 0, SEEK_SET);
    writeWavHeader(wav_, wavFrames_);
    std::fclose(wav_);
    wav_ = nullptr;
  }
}

bool HeadlessBackend::takeInput(double nowMs, Input& input) {
  return player_.takeInput(nowMs, input,
                           [this](const ScriptCommand& command) { runOutput(command); });
}

void HeadlessBackend::tonesReady() {
  if (!device_) return;
  ToneBlock block;
  while (device_->takeToneBlock(block, device_->nowMs())) {
    if (wav_) {
      for (const std::int16_t sample : block) writeLe(wav_, static_cast<std::uint16_t>(sample), 2);
    }
    wavFrames_ += kBlockFrames;
  }
}

void HeadlessBackend::runOutput(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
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
    case Kind::state:
      device_->traceState();
      break;
    default:
      break;
  }
}

bool HeadlessBackend::askContinue(const ErrorReport& report) {
  const bool yes = player_.takeAnswer();
  std::fprintf(stderr, "error %d line %d: %.*s -> %s\n", report.code, report.line,
               static_cast<int>(report.message.size()), report.message.data(), yes ? "yes" : "no");
  return yes;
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
