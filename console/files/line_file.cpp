/*
 * Opens output files and writes them in whole lines, holding lines in memory while a FIFO has no
 * reader. LineFile::write sends a line either to early_ or, through writeWhole, to the descriptor,
 * and waitForReader moves from the first way to the second. Writing, failing and closing share
 * failed_: whoever sets it first prints the warning, and later lines are dropped. A LineFile must
 * be opened before lines are written to it.
 */
#include "console/files/line_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace console {

int openOutput(const std::string& path, bool& waitsForReader) {
  waitsForReader = false;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    const int error = errno;
    struct stat info;
    // ENXIO alone does not prove a FIFO, as some devices and sockets give it too, so the file type
    // is checked.
    waitsForReader = error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    // The stat above may have changed errno, and callers read the open's error from it.
    errno = error;
    return -1;
  }
  // Written in whole lines from here on: a pipe that is full holds the writer until its reader
  // takes them.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int openWhenRead(const std::string& path) {
  std::fprintf(stderr, "%s: waiting for a program to read %s\n", program_invocation_short_name,
               printableText(path, 4096).c_str());
  int fd = -1;
  while ((fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR) {
  }
  return fd;
}

void ignoreOutputSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool LineFile::open(const std::string& path) {
  close();
  path_ = path;
  size_ = 0;
  failed_.store(false);
  early_.clear();
  bool waitsForReader = false;
  fd_ = openOutput(path, waitsForReader);
  waiting_.store(waitsForReader);
  return fd_ >= 0 || waitsForReader;
}

void LineFile::waitForReader() {
  if (!waiting_.load()) return;
  const int fd = openWhenRead(path_);
  if (fd < 0) {
    const int error = errno;
    early_.clear();
    failed_.store(true);
    waiting_.store(false);
    reportWriteFailure(path_, std::strerror(error), "nothing was written to it");
    return;
  }
  // Set before waiting_ is cleared, so that isOpen stays true throughout the change.
  fd_ = fd;
  waiting_.store(false);
  // The held lines already carry their line ends, so they go out as one piece with nothing added.
  if (!early_.empty()) writeWhole(early_, {}, {});
  early_ = std::string();
}

void LineFile::write(std::string_view head, std::string_view text) {
  if (failed_.load()) return;
  if (waiting_.load()) {
    early_.append(head).append(text).append(1, '\n');
    return;
  }
  if (fd_ >= 0) writeWhole(head, text, "\n");
}

void LineFile::writeWhole(std::string_view head, std::string_view text, std::string_view end) {
  // writev takes pointers to non-const bytes but only reads them.
  iovec parts[3] = {{const_cast<char*>(head.data()), head.size()},
                    {const_cast<char*>(text.data()), text.size()},
                    {const_cast<char*>(end.data()), end.size()}};
  const std::size_t length = head.size() + text.size() + end.size();
  iovec* part = parts;
  int count = 3;
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::writev(fd_, part, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so EIO stands in for it.
      const int error = n < 0 ? errno : EIO;
      // A short write left part of this line behind it: take it back. A pipe or a terminal
      // cannot be cut (its reader has the part already), and then the warning says so.
      if (done > 0 && ::ftruncate(fd_, size_) != 0) {
        if (!failed_.exchange(true))
          reportWriteFailure(path_, std::strerror(error), "its last line is cut short");
        return;
      }
      fail(std::strerror(error));
      return;
    }
    done += static_cast<std::size_t>(n);
    // Steps past what was taken. With "ab", "cde" and a line end, a write of 3 uses up "ab" and
    // one byte of "cde", so the next begins at "de" with count 2.
    for (std::size_t left = static_cast<std::size_t>(n); left > 0 && count > 0;) {
      const std::size_t taken = std::min(left, part->iov_len);
      part->iov_base = static_cast<char*>(part->iov_base) + taken;
      part->iov_len -= taken;
      left -= taken;
      if (part->iov_len == 0) {
        ++part;
        --count;
      }
    }
  }
  // Advanced only once the whole piece is out: until then it marks where a failed line is cut back
  // to.
  size_ += static_cast<std::int64_t>(length);
}

void LineFile::fail(std::string_view reason) {
  if (failed_.exchange(true)) return;
  reportWriteFailure(path_, reason, "it ends at its last whole line");
}

void LineFile::close() {
  if (fd_ < 0) return;
  // Some file systems only tell at the close that the data could not be stored.
  if (::close(fd_) != 0 && errno != EINTR && !failed_.exchange(true))
    reportWriteFailure(path_, std::strerror(errno), "its end may be missing");
  fd_ = -1;
}

std::string printableText(std::string_view text, std::size_t most) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The remaining bytes are zero, so a plain character is already a terminated string.
    char escaped[5] = {static_cast<char>(c)};
    if (c < 0x20 || c >= 0x7F || c == '\\') std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    // Checked before appending, so an escape is never split: with `most` 5, "abc" and a newline
    // need 3 + 4 characters and give "abc...", the dots coming on top of the limit.
    if (shown.size() + std::strlen(escaped) > most) return shown + "...";
    shown += escaped;
  }
  return shown;
}

void reportWriteFailure(std::string_view path, std::string_view reason, std::string_view outcome) {
  const std::string shown = printableText(path, 4096);
  std::fprintf(stderr, "%s: cannot write %s: %.*s; %.*s\n", program_invocation_short_name,
               shown.c_str(), static_cast<int>(reason.size()), reason.data(),
               static_cast<int>(outcome.size()), outcome.data());
}

}  // namespace console
