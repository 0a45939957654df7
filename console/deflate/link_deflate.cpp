/*
 * Turns script text into a link and back, with zlib doing the compression in the middle. On the
 * way out the text is packed, deflated in one call and made into a link, which is refused when it
 * is longer than kMaxLinkBytes. On the way in the steps run in reverse, and the first that fails
 * ends the chain with `error` set.
 */
#include "console/deflate/link_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/script/link.h"

namespace console::deflate {

namespace {

// The zlib stream of `bytes`, deflated as small as zlib makes it.
bool deflated(std::string_view bytes, std::string& out) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
  // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to end the
  // stream and needs no loop.
  out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = ::deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// Inflates the zlib stream `bytes`, holding no more than kMaxPackedBytes and one byte.
bool inflated(std::string_view bytes, std::string& out, std::string& error) {
  out.clear();
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    error = "cannot unpack the link: out of memory";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  // The extra byte leaves room after exactly kMaxPackedBytes of output, so inflate can still reach
  // the stream's end; a full buffer without that end means too large.
  constexpr std::size_t kLimit = static_cast<std::size_t>(kMaxPackedBytes) + 1;
  std::optional<LinkFault> fault;
  bool memory = true;
  for (;;) {
    const std::size_t have = out.size();
    if (have == kLimit) {
      fault = LinkFault::tooLarge;
      break;
    }
    // The buffer grows to 65536, 131072, then 262144 bytes and so on, until kLimit caps it. Room
    // is never 0 here, because a full buffer has already left the loop.
    const std::size_t room =
        std::min<std::size_t>(std::max<std::size_t>(have, 1 << 16), kLimit - have);
    out.resize(have + room);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    stream.avail_out = static_cast<uInt>(room);
    const int result = inflate(&stream, Z_NO_FLUSH);
    out.resize(have + room - stream.avail_out);
    if (result == Z_STREAM_END) {
      // Bytes after the stream's end were never made by a link.
      if (stream.avail_in != 0) fault = LinkFault::damaged;
      break;
    }
    // A full output buffer may hide more data even when all input is taken, so inflate is called
    // again.
    if (result == Z_OK && (stream.avail_in != 0 || stream.avail_out == 0)) continue;
    // Its input taken and room left, the stream wants more than the link holds.
    if (result == Z_OK || result == Z_BUF_ERROR) {
      fault = LinkFault::cut;
    } else if (result == Z_MEM_ERROR) {
      memory = false;
    } else {
      fault = LinkFault::damaged;
    }
    break;
  }
  inflateEnd(&stream);
  if (!fault && memory) return true;
  error = fault ? linkFaultMessage(*fault) : "cannot unpack the link: out of memory";
  out.clear();
  return false;
}

}  // namespace

bool linkOf(std::string_view text, std::string& link, std::string& error) {
  std::string bytes;
  if (!deflated(packScript(text), bytes)) {
    error = "cannot make the link: out of memory";
    return false;
  }
  link = linkOfDeflated(bytes);
  // Only the finished link can be measured, as the deflated size depends on the text.
  if (link.size() <= kMaxLinkBytes) return true;
  error = "the link would be " + std::to_string(link.size()) + " characters, more than the " +
          std::to_string(kMaxLinkBytes) + " a link may be";
  link.clear();
  return false;
}

bool scriptOfLink(std::string_view text, std::string& script, std::string& error) {
  script.clear();
  error.clear();
  std::string bytes, packed;
  return deflatedOfLink(text, bytes, error) && inflated(bytes, packed, error) &&
         unpackScript(packed, script, error);
}

}  // namespace console::deflate
