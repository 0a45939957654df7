#include "console/files/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace console {

namespace {

// The /proc path of an open file, which names even a file without a name.
struct ProcFdPath {
  explicit ProcFdPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32];
};

// Gives the new file the old one's owner and group where the program may (root may give a file
// away, an owner only to a group of its own; a refusal leaves the user's quietly), and its
// permission bits, no more than others had for a group it could not keep.
void takeOver(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither was allowed: the file stays the user's, and its group's bits are trimmed below.
  }
  mode_t mode = old.st_mode & 0777;
  if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
    mode = (mode & ~mode_t{0070}) | (mode & 0070 & ((mode & 0007) << 3));
  ::fchmod(fd, mode);
}

}  // namespace

void FileReplacement::discard() {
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

int FileReplacement::open(const std::string& path) {
  discard();
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return ENOENT;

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
  if (folder_ < 0) return errno == ENOENT && folderError != 0 ? folderError : errno;
  // Another program's replacement in this folder finishes first. A file system without locks
  // (some network ones) refuses, and the replacement goes on unlocked.
  while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
  }
  // A new file left by a replacement that was killed before its rename.
  ::unlinkat(folder_, tempName_.c_str(), 0);

  // A file the user made read-only stays as it is.
  if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    const int error = errno;
    discard();
    return error;
  }

  // An unnamed file vanishes with the program; it is linked by its /proc path, which needs no
  // privilege (linking the handle itself does), so without /proc the named way is taken.
  fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::access(ProcFdPath(fd_).text, F_OK) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    fd_ = ::openat(folder_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
    if (fd_ < 0) {
      const int error = errno;
      discard();
      return error;
    }
    named_ = true;
  }
  struct stat old;
  if (::fstatat(folder_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    takeOver(fd_, old);
  return 0;
}

int FileReplacement::write(const char* bytes, std::size_t length) {
  if (fd_ < 0) return EBADF;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd_, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int FileReplacement::commit() {
  if (fd_ < 0) return EBADF;
  const auto fail = [this](int error) {
    discard();
    return error;
  };
  if (::fsync(fd_) != 0) return fail(errno);
  if (!named_) {
    const ProcFdPath unnamed(fd_);
    if (::linkat(AT_FDCWD, unnamed.text, folder_, tempName_.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return fail(errno);
    named_ = true;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) return fail(errno);
  named_ = false;
  // Make the rename itself durable; a folder that cannot be synced is no failure.
  ::fsync(folder_);
  discard();
  return 0;
}

std::string followLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length <= 0) return at;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return {};
}

KeptFilePlace keptFilePlace(const std::string& path) {
  KeptFilePlace place;
  std::string at = path;
  const uid_t user = ::geteuid();
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0) {
      // No file yet (or a folder on the way that cannot be looked into: the open says why).
      place.path = at;
      return place;
    }
    if (!S_ISLNK(info.st_mode)) {
      if (place.linked && info.st_uid != user) {
        place.refusal = LinkRefusal::othersFile;
      } else if (place.linked && !S_ISREG(info.st_mode)) {
        place.refusal = LinkRefusal::notAFile;
      } else {
        place.path = at;
      }
      return place;
    }
    if (info.st_uid != user) {
      place.refusal = LinkRefusal::othersLink;
      return place;
    }
    std::string target(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length <= 0) {
      place.path = at;
      return place;
    }
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    place.linked = true;
  }
  place.refusal = LinkRefusal::loop;
  return place;
}

const char* linkRefusalText(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::none:
      return "";
    case LinkRefusal::loop:
      return "its symbolic links go round in a loop";
    case LinkRefusal::othersLink:
      return "it is a symbolic link that another user owns";
    case LinkRefusal::othersFile:
      return "it links to a file that another user owns";
    case LinkRefusal::notAFile:
      return "it links to something other than a regular file";
  }
  return "";
}

}  // namespace console
