#include "console/errors.h"

#include <cstdio>

namespace console {

std::string_view errorMessage(int code) {
  switch (code) {
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 62:
      return "Input past end of file";
    case 64:
      return "Bad file name";
    case 70:
      return "Permission denied";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

int formatErrorCaption(const ErrorReport& report, char* out, int capacity) {
  return std::snprintf(out, capacity, "%s%u", "Unhandled Error #",
                       static_cast<unsigned>(report.code));
}

int formatErrorText(const ErrorReport& report, char* out, int capacity) {
  return std::snprintf(
      out, capacity, "Line: %u (in %s)\n%.*s%s", static_cast<unsigned>(report.line), "main module",
      static_cast<int>(report.message.size()), report.message.data(), "\nContinue?");
}

}  // namespace console
