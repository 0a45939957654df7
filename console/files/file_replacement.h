// A file the program keeps (the saved game, the window's settings) replaced whole: the new
// content goes into a new file in the same folder, which is renamed over the old one only once
// it is whole on disk. Until then, and whenever a step fails or the program ends early, the old
// file stays as it was. The new file has no name until it is whole where the file system
// allows it, and otherwise one fixed temporary name that the next replacement removes; the
// folder is locked meanwhile, so that two programs replacing the file at once take turns, and
// every step names files relative to that folder's handle. A file replaced keeps its permission
// bits, and its owner and group where the program may give them.
#pragma once

#include <cstddef>
#include <string>

namespace console {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes a new file that was never put in place and unlocks the folder.
  ~FileReplacement() { discard(); }

  // Creates the file's folders when missing (private to the user), locks the folder and opens
  // the new file; refuses (EACCES) to replace a file the user may not write. The new file takes
  // the old one's permission bits and, where the program may (it is root, or gives the user's
  // own file a group of the user's), its owner and group; a group it cannot keep gets no more
  // than others had. A file made where there was none is private to the user. Returns 0 or the
  // error number.
  int open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // Returns 0 or the error number (ENOSPC when nothing more can be written).
  int write(const char* bytes, std::size_t length);
  // Flushes the new file to disk and renames it over the old one; returns 0 or the error
  // number, and the old file is kept on an error.
  int commit();
  // Drops the new file; the old one stays.
  void discard();

 private:
  int folder_ = -1;
  int fd_ = -1;
  // The new file has the temporary name (it was made with it, or linked under it).
  bool named_ = false;
  std::string name_;
  std::string tempName_;
};

// The file `path` names with its symbolic links followed, a link to a file not made yet
// included (relative links from the link's folder); `path` itself when it is no link, and
// empty when the links go round in a loop.
std::string followLinks(const std::string& path);

// Why a kept file is not written through its symbolic link.
enum class LinkRefusal : unsigned char { none, loop, othersLink, othersFile, notAFile };

// Where a kept file named `path` is replaced: `path` itself when it is no symbolic link (a
// player's own dotfiles link included), and otherwise the file its links lead to, followed
// only where that is safe. A link is followed only when it belongs to the user running the
// program, so that no one else's link can turn the user's write onto another file (the
// kernel's protected-symlinks rule in the form that holds for root too), and what the links
// lead to must be a regular file of that user's, or no file yet.
struct KeptFilePlace {
  std::string path;  // the file to replace; empty when refused
  bool linked = false;
  LinkRefusal refusal = LinkRefusal::none;
};
KeptFilePlace keptFilePlace(const std::string& path);

// One phrase saying why a link is not written through ("it is a symbolic link another user
// owns"); empty for none.
const char* linkRefusalText(LinkRefusal refusal);

}  // namespace console
