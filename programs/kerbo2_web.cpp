// kerbo2 in a browser page: the game compiled to WebAssembly, on the web back end
// (console/web/). The page is console/web/page.html; `bash scripts/web.sh` builds and serves it.
#include <memory>

#include "console/web/app.h"
#include "shell/shell.h"

int main() {
  // The game's whole state lives until the player plays again: the page still shows it after
  // the end.
  static std::unique_ptr<shell::Program> program;
  console::web::runInPage([]() -> console::ResumableGame& {
    program = std::make_unique<shell::Program>();
    return *program;
  });
}
