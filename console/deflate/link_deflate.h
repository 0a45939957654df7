// Links made and read whole by the native programs: console/script/link.h's packing with zlib's
// deflate around it. The page does the same with the browser's deflate.
#pragma once

#include <string>
#include <string_view>

namespace console::deflate {

// `#run=DATA` for the script `text` (any bytes up to kMaxScriptBytes); false with `error` set
// to one line when the link would be longer than kMaxLinkBytes.
bool linkOf(std::string_view text, std::string& link, std::string& error);
// The script a link carries, byte for byte as it was packed: `text` is a whole address or the
// part from `#run=`, with whitespace around it or not. Inflating stops at kMaxPackedBytes.
// False with `error` set to one line (linkFaultMessage, or where a character is wrong) when
// the link is cut, altered, of an unknown version or too large, or no link at all.
bool scriptOfLink(std::string_view text, std::string& script, std::string& error);

}  // namespace console::deflate
