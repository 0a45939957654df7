// A run as a link: `#run=DATA`, where DATA is a version character and then, in base64url
// (A-Z a-z 0-9 - _, no padding), a zlib stream (deflate with its header and Adler-32 check) of
// the script packed small. Packing gives back exactly the script's bytes. This part has no
// compression in it, so that the page can use it with the browser's own deflate; the native
// programs add zlib in console/deflate/.
//
// Making a link:  packScript(text) -> deflate (zlib format) -> linkOfDeflated(bytes)
// Reading one:    deflatedOfLink(text) -> inflate, at most kMaxPackedBytes -> unpackScript(bytes)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/script/script.h"

namespace console {

// The longest link read or made, the address before `#run=` included: 2 MiB, the longest
// address Chromium takes. An hour of busy play makes a link of about 40 kB.
inline constexpr std::size_t kMaxLinkBytes = std::size_t{2} << 20;
// The most a packed script may hold: a script's most and the byte that says its form. Inflating
// stops past it, so that a small link cannot fill the memory.
inline constexpr std::int64_t kMaxPackedBytes = kMaxScriptBytes + 1;
// The one version of the packed form this program reads and writes.
inline constexpr char kLinkVersion = '1';

// Why a link was refused; linkFaultMessage says each in one line.
enum class LinkFault : std::uint8_t {
  notALink,        // no `#run=` in it
  empty,           // nothing after `#run=`
  unknownVersion,  // a version this program does not read
  tooLong,         // longer than kMaxLinkBytes
  cut,             // its data ends before its run does
  damaged,         // its data does not check out
  tooLarge,        // it unpacks past kMaxScriptBytes
};
std::string linkFaultMessage(LinkFault fault);

// The packed form of `text`, any bytes up to kMaxScriptBytes: at most one byte longer than it.
std::string packScript(std::string_view text);
// The token form alone, which packScript checks against the text before it takes it; for the
// fuzz target.
std::string packScriptTokens(std::string_view text);
// The text `packed` holds, never more than kMaxScriptBytes; false with `error` set to
// linkFaultMessage of `damaged` or `tooLarge`.
bool unpackScript(std::string_view packed, std::string& text, std::string& error);

// `#run=` and the link's data for the zlib stream `deflated`.
std::string linkOfDeflated(std::string_view deflated);
// The zlib stream of a link: `text` is a whole address (anything up to `#run=DATA`) or just
// `#run=DATA`, with whitespace around it or not. False with `error` set to one line
// (linkFaultMessage) when it is no link of this version.
bool deflatedOfLink(std::string_view text, std::string& deflated, std::string& error);
// True when `word` (a file's only word) is meant as a link: it holds `#run=`.
bool looksLikeLink(std::string_view word);

}  // namespace console
