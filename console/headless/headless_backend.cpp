#include "console/headless/headless_backend.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Closes a file written through stdio; false, with errno set, when it is not whole. Half an
// image is of no use, so a regular file is then removed; a device or a pipe is left alone.
bool closeWritten(std::FILE* f, const std::string& path, bool written) {
  struct stat info {};
  const bool regular = ::fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  written = written && std::fflush(f) == 0 && !std::ferror(f);
  int error = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    if (regular) ::unlink(path.c_str());
    errno = error;
  }
  return written;
}

}  // namespace

HeadlessBackend::HeadlessBackend(ScriptCommands script, Options options)
    : player_(std::move(script)), options_(std::move(options)) {}

HeadlessBackend::~HeadlessBackend() {
  if (wav_) std::fclose(wav_);
}

bool HeadlessBackend::open() {
  if (!options_.wavPath.empty()) {
    wav_ = std::fopen(options_.wavPath.c_str(), "wb");
    if (!wav_) {
      const int error = errno;
      std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name,
                   printableText(options_.wavPath, 4096).c_str(), std::strerror(error));
      return false;
    }
    writeWavHeader(wav_, 0);
  }
  return true;
}

bool HeadlessBackend::finish() {
  if (wav_) {
    if (!wavFailed_) {
      std::fseek(wav_, 0, SEEK_SET);
      writeWavHeader(wav_, wavFrames_);
      if (std::fflush(wav_) != 0 || std::ferror(wav_)) wavFailed();
    }
    if (std::fclose(wav_) != 0) wavFailed();
    wav_ = nullptr;
  }
  return !wavFailed_ && !outputFailed_;
}

void HeadlessBackend::wavFailed() {
  if (wavFailed_) return;
  const int error = errno;
  wavFailed_ = true;
  reportWriteFailure(options_.wavPath, std::strerror(error), "the sound is not complete");
}

bool HeadlessBackend::takeInput(double nowMs, Input& input) {
  return player_.takeInput(nowMs, input,
                           [this](const ScriptCommand& command) { runOutput(command); });
}

void HeadlessBackend::tonesReady() {
  if (!device_) return;
  ToneBlock block;
  while (device_->takeToneBlock(block, device_->nowMs())) {
    if (wav_ && !wavFailed_) {
      for (const std::int16_t sample : block) writeLe(wav_, static_cast<std::uint16_t>(sample), 2);
      if (std::ferror(wav_)) wavFailed();
    }
    wavFrames_ += kBlockFrames;
  }
}

void HeadlessBackend::runOutput(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
    case Kind::shot:
    case Kind::dump: {
      const std::string path(command.path);
      errno = 0;
      const bool written = command.kind == Kind::shot ? writeScreenPng(device_->screen(), path)
                                                      : writeScreenDump(device_->screen(), path);
      if (!written) {
        const int error = errno;
        outputFailed_ = true;
        reportWriteFailure(path, error ? std::strerror(error) : "the image could not be made",
                           "the script goes on");
      }
      break;
    }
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
  // libpng's own file writer removes whatever it was given when a write fails, a device such
  // as /dev/full included; the file is opened and closed here instead.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool made = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  return closeWritten(f, path, made);
}

bool writeScreenDump(const Screen& screen, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(screen.pixels.data(), 1, kScreenPixels, f) == kScreenPixels;
  return closeWritten(f, path, ok);
}

}  // namespace console::headless
