// Feeds arbitrary bytes to the link reader: the first byte chooses what the rest is. Nothing
// crashes or hangs, a refusal is one short printable line, and whatever is packed comes back
// byte for byte.
//   0: a link's text, read as kerbo2-headless reads a link file
//   1: a packed script, unpacked, and the same bytes deflated and read as a link
//   2: any text, packed and unpacked
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/deflate/link_deflate.h"
#include "console/script/link.h"

namespace {

void expectOneLine(const std::string& error) {
  if (error.empty() || error.size() > 300) std::abort();
  for (const char c : error) {
    if (c < 0x20 || c >= 0x7F) std::abort();
  }
}

// Packed (both forms) and read back through a link, the same bytes.
void expectRoundTrip(std::string_view text) {
  std::string back, error, link;
  if (!console::unpackScript(console::packScriptTokens(text), back, error) || back != text)
    std::abort();
  if (!console::deflate::linkOf(text, link, error)) return;  // longer than a link may be
  if (!console::deflate::scriptOfLink(link, back, error) || back != text) std::abort();
}

std::string zlibOf(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(bytes.data()),
               static_cast<uLong>(bytes.size())) != Z_OK)
    std::abort();
  out.resize(size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text, error;
  switch (data[0] % 3) {
    case 0:
      if (console::deflate::scriptOfLink(bytes, text, error)) {
        expectRoundTrip(text);
      } else {
        expectOneLine(error);
        if (!text.empty()) std::abort();
      }
      break;
    case 1: {
      const bool unpacked = console::unpackScript(bytes, text, error);
      if (unpacked) {
        expectRoundTrip(text);
      } else {
        expectOneLine(error);
      }
      std::string viaLink, linkError;
      const bool read = console::deflate::scriptOfLink(console::linkOfDeflated(zlibOf(bytes)),
                                                       viaLink, linkError);
      if (read != unpacked || viaLink != text || linkError != (unpacked ? "" : error)) std::abort();
      break;
    }
    default:
      expectRoundTrip(bytes);
      break;
  }
  return 0;
}
