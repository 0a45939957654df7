# The game in a browser page, compiled to WebAssembly by emscripten (emcmake cmake): the game's
# folders, the web back end (console/web/) and the page (index.html, index.js, index.wasm in
# page/). Included by the top CMakeLists instead of the native targets when EMSCRIPTEN is set;
# scripts/web.sh configures, builds and serves it.

# The program ends by unwinding the game's stack with an exception.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

kerbo2_library(kerbo2_console console)
kerbo2_library(kerbo2_playfield playfield)
target_link_libraries(kerbo2_playfield PUBLIC kerbo2_console)
kerbo2_library(kerbo2_play play)
target_link_libraries(kerbo2_play PUBLIC kerbo2_playfield)
kerbo2_library(kerbo2_shell shell)
target_link_libraries(kerbo2_shell PUBLIC kerbo2_play)

# The window's settings file and shortcuts are the page's too.
kerbo2_library(kerbo2_web_backend console/web)
target_sources(kerbo2_web_backend PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/console/window/settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/console/window/key_map.cpp)
target_link_libraries(kerbo2_web_backend PUBLIC kerbo2_console)

set(KERBO2_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_executable(kerbo2-web programs/kerbo2_web.cpp)
target_link_libraries(kerbo2-web PRIVATE kerbo2_shell kerbo2_web_backend)
set_target_properties(kerbo2-web PROPERTIES
  OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${KERBO2_PAGE_DIR}
  LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/console/web/page.js;${CMAKE_CURRENT_SOURCE_DIR}/console/web/shell.html")
# The game's waits suspend its stack and give the page back to the browser (ASYNCIFY); those
# are the page's functions that sleep (and fsync, which stores kept files in the browser). The memory never grows, so the canvas can show the
# frame straight from it. Emscripten's HTML minifier is not packaged in Debian.
target_link_options(kerbo2-web PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['kerbo2_page_sleep','kerbo2_page_ask']"
  -sASYNCIFY_STACK_SIZE=16384
  -sINITIAL_MEMORY=16777216
  -sMINIFY_HTML=0
  -lidbfs.js
  --js-library ${CMAKE_CURRENT_SOURCE_DIR}/console/web/page.js
  --shell-file ${CMAKE_CURRENT_SOURCE_DIR}/console/web/shell.html)
