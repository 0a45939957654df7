// The game's side of a run as a link in the page (console/web/links.js): packing and checking,
// with the browser's deflate between. Each call leaves its bytes or its one line of error
// here, for the page to copy before the next.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>

#include "console/script/link.h"

namespace {

std::string gResult;
std::string gError;

int result(bool made) { return made ? static_cast<int>(gResult.size()) : -1; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* kerbo2_link_result() { return gResult.data(); }
EMSCRIPTEN_KEEPALIVE const char* kerbo2_link_error() { return gError.c_str(); }
// The one-line messages of the faults the browser's inflation finds.
EMSCRIPTEN_KEEPALIVE const char* kerbo2_link_cut_message() {
  gError = console::linkFaultMessage(console::LinkFault::cut);
  return gError.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* kerbo2_link_damaged_message() {
  gError = console::linkFaultMessage(console::LinkFault::damaged);
  return gError.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* kerbo2_link_too_large_message() {
  gError = console::linkFaultMessage(console::LinkFault::tooLarge);
  return gError.c_str();
}
// The most a link's inflated stream may hold.
EMSCRIPTEN_KEEPALIVE double kerbo2_link_most_packed() {
  return static_cast<double>(console::kMaxPackedBytes);
}

// A script's bytes packed, for the page to deflate; its size.
EMSCRIPTEN_KEEPALIVE int kerbo2_link_pack(const char* bytes, int size) {
  gResult = console::packScript({bytes, static_cast<std::size_t>(size)});
  return result(true);
}
// `#run=DATA` for the deflated bytes.
EMSCRIPTEN_KEEPALIVE int kerbo2_link_of_deflated(const char* bytes, int size) {
  gResult = console::linkOfDeflated({bytes, static_cast<std::size_t>(size)});
  return result(true);
}
// The deflated bytes of a link (an address or its part from #run=), or -1 with its error.
EMSCRIPTEN_KEEPALIVE int kerbo2_link_deflated(const char* text, int size) {
  gResult.clear();
  return result(console::deflatedOfLink({text, static_cast<std::size_t>(size)}, gResult, gError));
}
// The script the inflated bytes hold, or -1 with its error.
EMSCRIPTEN_KEEPALIVE int kerbo2_link_unpack(const char* bytes, int size) {
  gResult.clear();
  return result(console::unpackScript({bytes, static_cast<std::size_t>(size)}, gResult, gError));
}
}
