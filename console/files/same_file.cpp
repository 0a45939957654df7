#include "console/files/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "console/files/file_replacement.h"
#include "console/files/line_file.h"

namespace console {

namespace {

// A file as the system knows it: a regular file's device and inode, or for a file not made
// yet its folder's and its name.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> regularFile(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino, {}};
}

std::optional<Identity> identify(const NamedFile& file) {
  struct stat info {};
  if (!file.output && file.path == "-")
    return ::fstat(STDIN_FILENO, &info) == 0 ? regularFile(info) : std::nullopt;
  if (::stat(file.path.c_str(), &info) == 0) return regularFile(info);
  if (errno != ENOENT || !(file.output || file.kept)) return std::nullopt;
  // A file to be made: where a dangling symbolic link points, or the path itself.
  const std::string path = followLinks(file.path);
  if (path.empty()) return std::nullopt;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino,
                  slash == std::string::npos ? path : path.substr(slash + 1)};
}

std::string shown(const NamedFile& file) {
  if (!file.output && file.path == "-") return file.name + " (standard input)";
  return file.name + " " + printableText(file.path, 1024);
}

}  // namespace

std::string sameFileClash(const std::vector<NamedFile>& files) {
  std::vector<std::optional<Identity>> identities;
  for (const NamedFile& file : files) identities.push_back(identify(file));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].output || !identities[i]) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (files[i].repeated && files[j].repeated) continue;
      if (identities[j] && *identities[j] == *identities[i])
        return shown(files[i]) + " is the same file as " + shown(files[j]) +
               "; nothing was written";
    }
  }
  return {};
}

}  // namespace console
