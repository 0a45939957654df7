// Numbered runtime errors and the report that asks whether to go on.
#pragma once

#include <string_view>

namespace console {

enum class ErrorCode : int {
  illegalFunctionCall = 5,
  overflow = 6,
  badFileNameOrNumber = 52,
  fileNotFound = 53,
  inputPastEndOfFile = 62,
  badFileName = 64,
  permissionDenied = 70,
  pathFileAccessError = 75,
  pathNotFound = 76,
};

// Returns the message the report shows for an error number.
std::string_view errorMessage(int code);

// One error as the player is asked about it.
struct ErrorReport {
  int code = 0;
  int line = 0;  // number of the failing game step
  std::string_view message;
};

// Builds the report caption, "Unhandled Error #" and the number, into `out`; returns its length.
int formatErrorCaption(const ErrorReport& report, char* out, int capacity);
// Builds the report text "Line: L (in main module)\nMESSAGE\nContinue?" into `out`.
int formatErrorText(const ErrorReport& report, char* out, int capacity);

}  // namespace console
