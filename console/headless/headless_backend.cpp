#include "console/headless/headless_backend.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// Opens an output for stdio as every output is opened (see openOutput): a FIFO that no program
// reads yet is waited for, and said to be; null, with errno set, when it cannot be opened.
std::FILE* openOutputStream(const std::string& path) {
  bool waitsForReader = false;
  int fd = openOutput(path, waitsForReader);
  if (waitsForReader) fd = openWhenRead(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

}  // namespace

HeadlessBackend::HeadlessBackend(ScriptCommands script, Options options)
    : player_(std::move(script)), options_(std::move(options)) {}

HeadlessBackend::~HeadlessBackend() {
  if (wav_) std::fclose(wav_);
}

bool HeadlessBackend::open() {
  if (!options_.wavPath.empty()) {
    wav_ = openOutputStream(options_.wavPath);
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
      // A pipe keeps the header it began with: the sizes go back only into a file.
      if (std::fflush(wav_) == 0 && std::fseek(wav_, 0, SEEK_SET) == 0)
        writeWavHeader(wav_, static_cast<std::uint32_t>(wavFrames_));
      if (std::fflush(wav_) != 0 || std::ferror(wav_)) wavFailed();
    }
    if (wavFailed_) {
      // What reached the disk is still a playable file up to where it stops.
      std::fflush(wav_);
      std::clearerr(wav_);
      struct stat info {};
      if (::fstat(::fileno(wav_), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 44 &&
          std::fseek(wav_, 0, SEEK_SET) == 0) {
        const auto frames = std::min<std::int64_t>((info.st_size - 44) / 4, wavFrames_);
        writeWavHeader(wav_, static_cast<std::uint32_t>(frames));
      }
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
  ToneBlock block;
  while (takeToneBlock(block, nowMs())) {
    if (wav_ && !wavFailed_) writeWavBlock(block);
  }
}

void HeadlessBackend::writeWavBlock(const ToneBlock& block) {
  // The file is a timeline: each block at the frame the device would start it, silence
  // between; it stops growing where a WAV file's 32-bit sizes end (about 6.7 hours).
  constexpr std::int64_t kMaxWavFrames = (0xFFFFFFFFll - 36) / 4;
  if (block.startFrame + block.frames > kMaxWavFrames) {
    if (!wavFailed_) {
      wavFailed_ = true;
      reportWriteFailure(options_.wavPath, "the sound goes on beyond what a WAV file holds",
                         "the sound is not complete");
    }
    return;
  }
  static constexpr std::array<std::uint8_t, 4 * kBlockFrames> kSilence{};
  while (wavFrames_ < block.startFrame) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(block.startFrame - wavFrames_, kBlockFrames));
    std::fwrite(kSilence.data(), 4, n, wav_);
    wavFrames_ += static_cast<std::int64_t>(n);
  }
  std::array<std::uint8_t, 4 * kBlockFrames> bytes;
  for (int i = 0; i < 2 * block.frames; ++i) {
    const auto sample = static_cast<std::uint16_t>(block.samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
  std::fwrite(bytes.data(), 4, static_cast<std::size_t>(block.frames), wav_);
  wavFrames_ += block.frames;
  if (std::ferror(wav_)) wavFailed();
}

void HeadlessBackend::runOutput(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
    case Kind::shot:
    case Kind::dump: {
      const std::string path(command.path);
      errno = 0;
      const bool written = command.kind == Kind::shot ? writeScreenPng(screen(), path)
                                                      : writeScreenDump(screen(), path);
      if (!written) {
        const int error = errno;
        outputFailed_ = true;
        reportWriteFailure(path, error ? std::strerror(error) : "the image could not be made",
                           "the script goes on");
      }
      break;
    }
    case Kind::state:
      traceState();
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
  std::FILE* f = openOutputStream(path);
  if (!f) return false;
  const bool made = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  return closeWritten(f, path, made);
}

bool writeScreenDump(const Screen& screen, const std::string& path) {
  std::FILE* f = openOutputStream(path);
  if (!f) return false;
  const bool ok = std::fwrite(screen.pixels.data(), 1, kScreenPixels, f) == kScreenPixels;
  return closeWritten(f, path, ok);
}

}  // namespace console::headless
