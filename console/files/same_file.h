// Whether files named on a command line are one file, so that an output never writes over the
// script a program reads, the files the game keeps (the saved game, the settings) or another
// output.
#pragma once

#include <string>
#include <vector>

namespace console {

struct NamedFile {
  std::string name;  // how messages name it: "--trace", "the script"
  std::string path;  // "-" for an input: standard input
  bool output = false;
  // A file the program keeps (the saved game, the settings): compared as an output is, also
  // before it is made.
  bool kept = false;
  // One of the outputs a script names (its shots): it may be written many times, and another
  // such output may be the same file.
  bool repeated = false;
};

// One line saying which output is the same file as an input, a kept file or an output named
// before it (the same file by device and inode, also through hard and symbolic links; for an
// output or a kept file not made yet, the same name in the same folder); empty when there is
// none. Devices and FIFOs are never the same file here: writing to /dev/null twice loses
// nothing.
std::string sameFileClash(const std::vector<NamedFile>& files);

}  // namespace console
