#include "shell/save_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/text.h"

namespace shell {

namespace {

// Significant decimal digits kept for the conversion; later ones only scale the value.
constexpr int kMaxDigits = 64;
// Decimal exponents are clamped here: far beyond single precision, far from overflowing.
constexpr long long kExponentLimit = 1000000;
// The smallest magnitude that rounds to infinity in single precision.
constexpr double kSingleOverflow = 0x1.ffffffp127;

bool isSeparator(int c) { return c == ',' || c == '\r' || c == '\n'; }

int digitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

long long clampExponent(long long e) { return std::clamp(e, -kExponentLimit, kExponentLimit); }

// Turns a magnitude into single precision; false when it is too large.
bool toSingle(double magnitude, bool negative, float& out) {
  if (!(magnitude < kSingleOverflow)) return false;
  const float f = magnitude > FLT_MAX ? FLT_MAX : static_cast<float>(magnitude);
  out = negative ? -f : f;
  if (out == 0.0f) out = 0.0f;  // no negative zero in a field
  return true;
}

}  // namespace

console::NumberText formatSaveNumber(float value) { return console::plainNumberText(value); }

SaveLine saveFileLine(float value) {
  const console::NumberText text = formatSaveNumber(value);
  SaveLine line;
  std::memcpy(line.chars, text.chars, static_cast<std::size_t>(text.length));
  line.length = text.length;
  line.chars[line.length++] = '\r';
  line.chars[line.length++] = '\n';
  return line;
}

int SaveFileReader::peek() {
  if (ended_) return kEnd;
  if (lookahead_ == kNone) {
    int c = kEnd;
    if (position_ < size_) {
      c = data_[position_++];
    } else {
      readFailed_ = endIsReadError_;
    }
    if (c == kEnd || c == 26) {
      ended_ = true;
      return kEnd;
    }
    lookahead_ = c;
  }
  return lookahead_;
}

void SaveFileReader::skipRestOfItem() {
  for (;;) {
    const int c = peek();
    if (c == kEnd) return;
    if (c == ',') {
      advance();
      return;
    }
    if (c == '\r' || c == '\n') {
      advance();
      if (peek() == (c == '\r' ? '\n' : '\r')) advance();
      return;
    }
    if (c == ' ') {
      while (peek() == ' ') advance();
      const int next = peek();
      // A run of spaces before anything but a separator ends the item there.
      if (next != kEnd && !isSeparator(next)) return;
      continue;
    }
    advance();
  }
}

SaveRead SaveFileReader::readValue() {
  while (peek() == ' ') advance();
  if (peek() == kEnd) {
    if (readFailed_) return {0, console::ErrorCode::pathFileAccessError};
    return {0, console::ErrorCode::inputPastEndOfFile};
  }

  bool negative = false;
  bool sawDigit = false;
  bool overflow = false;
  double magnitude = 0;

  if (peek() == '&') {
    // &H hexadecimal or &O octal, a whole number in that base.
    advance();
    int base = 0;
    if (peek() == 'H' || peek() == 'h') base = 16;
    if (peek() == 'O' || peek() == 'o') base = 8;
    if (base != 0) {
      advance();
      while (digitValue(peek()) < base) {
        sawDigit = true;
        if (!overflow) {
          magnitude = magnitude * base + digitValue(peek());
          overflow = !(magnitude < kSingleOverflow);
        }
        advance();
      }
    }
  } else {
    // Sign, digits, point and digits, exponent; the value is the significant digits kept
    // times ten to `scale`.
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      advance();
    }
    char digits[kMaxDigits + 1];
    int count = 0;
    long long scale = 0;
    auto takeDigits = [&](bool fraction) {
      while (peek() >= '0' && peek() <= '9') {
        const char d = static_cast<char>(peek());
        sawDigit = true;
        if (count == 0 && d == '0') {
          if (fraction) scale = clampExponent(scale - 1);
        } else if (count < kMaxDigits) {
          digits[count++] = d;
          if (fraction) scale = clampExponent(scale - 1);
        } else if (!fraction) {
          scale = clampExponent(scale + 1);
        }
        advance();
      }
    };
    takeDigits(false);
    if (peek() == '.') {
      advance();
      takeDigits(true);
    }
    if (peek() == 'E' || peek() == 'e' || peek() == 'D' || peek() == 'd') {
      advance();
      bool negativeExponent = false;
      if (peek() == '+' || peek() == '-') {
        negativeExponent = peek() == '-';
        advance();
      }
      long long exponent = 0;
      while (peek() >= '0' && peek() <= '9') {
        exponent = clampExponent(exponent * 10 + (peek() - '0'));
        advance();
      }
      scale = clampExponent(scale + (negativeExponent ? -exponent : exponent));
    }
    if (count > 0) {
      digits[count] = '\0';
      char text[kMaxDigits + 16];
      std::snprintf(text, sizeof text, "%se%lld", digits, scale);
      magnitude = std::strtod(text, nullptr);
      overflow = !(magnitude < kSingleOverflow);
    }
  }

  skipRestOfItem();
  SaveRead read;
  if (!sawDigit) return read;
  if (overflow || !toSingle(magnitude, negative, read.value)) {
    read.value = 0;
    read.error = console::ErrorCode::overflow;
  }
  return read;
}

std::array<SaveRead, 3> readSaveValues(const unsigned char* data, std::size_t size) {
  SaveFileReader reader(data, size);
  std::array<SaveRead, 3> values;
  for (SaveRead& value : values) value = reader.readValue();
  return values;
}

console::ErrorCode openForReadingError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return console::ErrorCode::fileNotFound;
    case ENOTDIR:
    case ELOOP:
      return console::ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
      return console::ErrorCode::permissionDenied;
    case ENAMETOOLONG:
      return console::ErrorCode::badFileName;
    default:
      return console::ErrorCode::pathFileAccessError;
  }
}

console::ErrorCode openForWritingError(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return console::ErrorCode::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return console::ErrorCode::permissionDenied;
    case ENAMETOOLONG:
      return console::ErrorCode::badFileName;
    default:
      return console::ErrorCode::pathFileAccessError;
  }
}

console::ErrorCode writeError(int errorNumber) {
  if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS) {
    return console::ErrorCode::permissionDenied;
  }
  return console::ErrorCode::pathFileAccessError;
}

std::optional<console::ErrorCode> readSaveFile(const std::string& path, SaveFileContent& content) {
  content.size = 0;
  content.readFailed = false;
  if (path.empty()) return console::ErrorCode::pathNotFound;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return openForReadingError(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return console::ErrorCode::pathFileAccessError;
  }
  if (info.st_size > static_cast<off_t>(kSaveFileLimit)) {
    ::close(fd);
    return console::ErrorCode::badFileName;
  }
  // One byte past the limit is asked for too: a file can grow, and some report no size at all.
  unsigned char beyond = 0;
  for (;;) {
    const bool full = content.size == kSaveFileLimit;
    const ssize_t n = full
                          ? ::read(fd, &beyond, 1)
                          : ::read(fd, content.bytes + content.size, kSaveFileLimit - content.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      content.readFailed = true;
      break;
    }
    if (n == 0) break;
    if (full) {
      ::close(fd);
      content.size = 0;
      return console::ErrorCode::badFileName;
    }
    content.size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return std::nullopt;
}

// ---- Writing.

namespace {

// The /proc path of an open file, which names even a file without a name.
struct ProcFdPath {
  explicit ProcFdPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32];
};

}  // namespace

SaveFileWriter::~SaveFileWriter() { discard(); }

void SaveFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (named_) ::unlinkat(folder_, tempName_.c_str(), 0);
  named_ = false;
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
}

std::optional<console::ErrorCode> SaveFileWriter::open(const std::string& path) {
  discard();
  lineFailed_ = false;
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return console::ErrorCode::pathNotFound;

  // Create the missing folders one level at a time, private to the user.
  int folderError = 0;
  for (std::size_t end = path.find('/', 1); end != std::string::npos && end <= slash;
       end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) folderError = errno;
  }

  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  name_ = path.substr(slash + 1);
  tempName_ = name_ + ".new";
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    const int error = errno;
    return openForWritingError(error == ENOENT && folderError != 0 ? folderError : error);
  }
  // Another program's save in this folder finishes first. A file system without locks (some
  // network ones) refuses, and the save goes on unlocked.
  while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
  }
  // A new file left by a save that was killed before its rename.
  ::unlinkat(folder_, tempName_.c_str(), 0);

  // A saved game the user made read-only stays as it is.
  if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    discard();
    return console::ErrorCode::permissionDenied;
  }

  // An unnamed file vanishes with the program; it is linked by its /proc path, which needs no
  // privilege (linking the handle itself does), so without /proc the named way is taken.
  fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    if (::access(ProcFdPath(fd_).text, F_OK) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) {
    fd_ = ::openat(folder_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
    if (fd_ < 0) {
      const int error = errno;
      discard();
      return openForWritingError(error);
    }
    named_ = true;
  }
  return std::nullopt;
}

std::optional<console::ErrorCode> SaveFileWriter::writeLine(float value) {
  if (fd_ < 0) return console::ErrorCode::badFileNameOrNumber;
  const SaveLine line = saveFileLine(value);
  int done = 0;
  while (done < line.length) {
    const ssize_t n = ::write(fd_, line.chars + done, static_cast<std::size_t>(line.length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lineFailed_ = true;
      return writeError(n < 0 ? errno : ENOSPC);
    }
    done += static_cast<int>(n);
  }
  return std::nullopt;
}

std::optional<console::ErrorCode> SaveFileWriter::commit() {
  if (fd_ < 0 || lineFailed_) {
    discard();
    return std::nullopt;
  }
  auto fail = [this](int error) {
    discard();
    return std::optional<console::ErrorCode>(writeError(error));
  };
  if (::fsync(fd_) != 0) return fail(errno);
  if (!named_) {
    const ProcFdPath unnamed(fd_);
    if (::linkat(AT_FDCWD, unnamed.text, folder_, tempName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return fail(errno);
    }
    named_ = true;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) return fail(errno);
  named_ = false;
  // Make the rename itself durable; a folder that cannot be synced is no failure of the save.
  ::fsync(folder_);
  discard();
  return std::nullopt;
}

}  // namespace shell
