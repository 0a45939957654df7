// std::from_chars and std::to_chars for double, for the browser build: the C++ library of
// Debian's emscripten (3.1.6, libc++ 14) has them for whole numbers only. Forced into every
// source of that build (cmake/web.cmake) when the library lacks them, so the game's code stays
// as it is; the same text as the full library's for every value.
#pragma once

#include <charconv>

_LIBCPP_BEGIN_NAMESPACE_STD

// Reads the longest decimal number (or inf, infinity, nan) at `first`, as the full library
// does for chars_format::general; no leading '+' or space.
from_chars_result from_chars(const char* first, const char* last, double& value,
                             chars_format format = chars_format::general);
// The shortest text that reads back as exactly `value`, fixed or scientific, whichever is
// shorter (fixed on a tie).
to_chars_result to_chars(char* first, char* last, double value);

_LIBCPP_END_NAMESPACE_STD
