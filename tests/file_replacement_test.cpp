// A kept file replaced whole: what it keeps of the old file, and where its links may lead.
#include "console/files/file_replacement.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using console::FileReplacement;
using console::keptFilePlace;
using console::LinkRefusal;

// A fresh folder, removed with everything in it at the end of the test.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "kerbo2-replace-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void replace(const std::string& path, const std::string& text) {
  FileReplacement file;
  ASSERT_EQ(file.open(path), 0);
  ASSERT_EQ(file.write(text.data(), text.size()), 0);
  ASSERT_EQ(file.commit(), 0);
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// A replaced file keeps its permission bits (not the set-id ones), and its owner and group
// where the program may give them: after root's save the player's file is still the player's.
// A file made where there was none is private to the user.
TEST(FileReplacement, AReplacedFileKeepsItsModeAndWhereItMayItsOwner) {
  const Folder root;
  const std::string path = root / "kept";
  replace(path, "first");
  EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);

  for (const mode_t mode : {0644u, 0640u, 0664u, 0604u, 02644u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    replace(path, "again");
    EXPECT_EQ(readText(path), "again");
    EXPECT_EQ(statOf(path).st_mode & 07777, mode & 0777);
  }

  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  replace(path, "root's save");
  const struct stat info = statOf(path);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(readText(path), "root's save");
}

// A link is followed only when it is the user's own and leads to a regular file of the
// user's own, or to no file yet.
TEST(FileReplacement, ALinkLeadsOnlyToTheUsersOwnRegularFile) {
  const Folder root;
  writeFile(root / "file", "x");
  fs::create_symlink("file", root / "link");
  fs::create_symlink("link", root / "chain");
  fs::create_symlink(root / "missing", root / "dangling");
  fs::create_symlink("loop", root / "loop");
  fs::create_directory(root / "folder");
  fs::create_symlink("folder", root / "to-folder");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", root / "to-fifo");
  struct Case {
    std::string path;
    std::string place;  // empty: refused
    bool linked;
    LinkRefusal refusal;
  };
  const Case cases[] = {
      {root / "file", root / "file", false, LinkRefusal::none},
      {root / "absent", root / "absent", false, LinkRefusal::none},
      {root / "fifo", root / "fifo", false, LinkRefusal::none},
      {root / "link", root / "file", true, LinkRefusal::none},
      {root / "chain", root / "file", true, LinkRefusal::none},
      {root / "dangling", root / "missing", true, LinkRefusal::none},
      {root / "loop", "", false, LinkRefusal::loop},
      {root / "to-folder", "", false, LinkRefusal::notAFile},
      {root / "to-fifo", "", false, LinkRefusal::notAFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const console::KeptFilePlace place = keptFilePlace(c.path);
    EXPECT_EQ(place.path, c.place);
    if (c.refusal == LinkRefusal::none) {
      EXPECT_EQ(place.linked, c.linked);
    }
    EXPECT_EQ(place.refusal, c.refusal);
  }

  if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of another user";
  // Another user's link, even to the user's own file, anywhere on the way; a link of the
  // user's own to another user's file.
  writeFile(root / "theirs", "x");
  ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
  fs::create_symlink("theirs", root / "to-theirs");
  fs::create_symlink("file", root / "their-link");
  ASSERT_EQ(::lchown((root / "their-link").c_str(), 65534, 65534), 0);
  fs::create_symlink("their-link", root / "through-theirs");
  EXPECT_EQ(keptFilePlace(root / "to-theirs").refusal, LinkRefusal::othersFile);
  EXPECT_EQ(keptFilePlace(root / "their-link").refusal, LinkRefusal::othersLink);
  EXPECT_EQ(keptFilePlace(root / "through-theirs").refusal, LinkRefusal::othersLink);
  // Not being a link, another user's file is replaced where it is (root's save, above).
  EXPECT_EQ(keptFilePlace(root / "theirs").path, root / "theirs");
}

}  // namespace
