# The game in a browser page, compiled to WebAssembly by emscripten (emcmake cmake): the game's
# folders, the web back end (console/web/) and the page (index.html, index.js, index.wasm in
# page/). Included by the top CMakeLists instead of the native targets when EMSCRIPTEN is set;
# scripts/web.sh configures, builds and serves it.

# The program ends by unwinding the game's stack with an exception.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# Debian's emscripten has std::from_chars and std::to_chars for whole numbers only; the
# game's code reads and writes exact decimals with them, so the missing ones are put in.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <charconv>
int main() { double d = 0; char s[8] = \"1\"; std::to_chars(s, s + 8, d);
  return static_cast<int>(std::from_chars(s, s + 1, d).ec); }" KERBO2_FLOATING_CHARCONV)
if(NOT KERBO2_FLOATING_CHARCONV)
  add_compile_options(-include ${CMAKE_CURRENT_SOURCE_DIR}/console/web/compat/charconv.h)
endif()

kerbo2_library(kerbo2_console console console/script console/files)
if(NOT KERBO2_FLOATING_CHARCONV)
  target_sources(kerbo2_console PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/console/web/compat/charconv.cpp)
endif()
kerbo2_library(kerbo2_playfield playfield)
target_link_libraries(kerbo2_playfield PUBLIC kerbo2_console)
kerbo2_library(kerbo2_play play)
target_link_libraries(kerbo2_play PUBLIC kerbo2_playfield)
kerbo2_library(kerbo2_shell shell)
target_link_libraries(kerbo2_shell PUBLIC kerbo2_play)

kerbo2_library(kerbo2_live console/live)
target_link_libraries(kerbo2_live PUBLIC kerbo2_console)
kerbo2_library(kerbo2_web_backend console/web)
target_link_libraries(kerbo2_web_backend PUBLIC kerbo2_live)

set(KERBO2_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
# The page's scripts, each a library of the functions the game's code calls (console/web/*.h).
set(page_scripts page.js files.js pads.js touch.js app.js links.js viewer.js)
set(page_inputs ${CMAKE_CURRENT_SOURCE_DIR}/console/web/page.html)
set(page_libraries)
foreach(script IN LISTS page_scripts)
  list(APPEND page_inputs ${CMAKE_CURRENT_SOURCE_DIR}/console/web/${script})
  # SHELL: keeps the repeated option word, which CMake would otherwise fold into one.
  list(APPEND page_libraries "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/console/web/${script}")
endforeach()
add_executable(kerbo2-web programs/kerbo2_web.cpp)
# The web back end whole: the functions it exports to the page are called by nothing else.
target_link_libraries(kerbo2-web PRIVATE kerbo2_shell
  -Wl,--whole-archive kerbo2_web_backend -Wl,--no-whole-archive)
set_target_properties(kerbo2-web PROPERTIES
  OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${KERBO2_PAGE_DIR}
  LINK_DEPENDS "${page_inputs}")
# The game's waits suspend its stack and give the page back to the browser (ASYNCIFY): the page's
# sleep, and the reading and storing of a kept file, which wait for the browser's storage. The
# memory grows (a long recording takes what it needs, as on the desktop), and a malloc that does
# not fit returns null, so that a recording too large for the page is one line rather than the
# end of the page. Emscripten's HTML minifier is not packaged in Debian.
target_link_options(kerbo2-web PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['kerbo2_page_sleep','kerbo2_page_read_file','kerbo2_page_write_file']"
  -sASYNCIFY_STACK_SIZE=16384
  -sINITIAL_MEMORY=16777216
  -sALLOW_MEMORY_GROWTH=1
  -sABORTING_MALLOC=0
  -sMINIFY_HTML=0
  ${page_libraries}
  --shell-file ${CMAKE_CURRENT_SOURCE_DIR}/console/web/page.html)

# The page as an installable app that starts offline: its manifest and service worker next to
# it, and the icons (the favicon and the manifest's), drawn from the tile table by the same
# tools/make_icon.cpp as the desktop's, built for this machine with its own compiler.
find_program(KERBO2_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(host_icon_tool ${CMAKE_BINARY_DIR}/host/kerbo2-make-icon)
add_custom_command(
  OUTPUT ${host_icon_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${KERBO2_HOST_CXX} -std=c++20 -O1 -I${CMAKE_CURRENT_SOURCE_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icon.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/programs/icon.cpp -lpng -o ${host_icon_tool}
  DEPENDS tools/make_icon.cpp programs/icon.cpp programs/icon.h playfield/tile_table.h
          console/palette_table.h
  COMMENT "Building the icon drawer for this machine")
set(page_app_files)
foreach(size 32 192 512)
  set(icon ${KERBO2_PAGE_DIR}/icon-${size}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KERBO2_PAGE_DIR}
    COMMAND ${host_icon_tool} ${size} ${icon}
    DEPENDS ${host_icon_tool}
    COMMENT "Drawing the page's ${size}x${size} icon from the player sprite")
  list(APPEND page_app_files ${icon})
endforeach()
foreach(name sw.js manifest.webmanifest)
  add_custom_command(
    OUTPUT ${KERBO2_PAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/console/web/${name}
            ${KERBO2_PAGE_DIR}/${name}
    DEPENDS console/web/${name})
  list(APPEND page_app_files ${KERBO2_PAGE_DIR}/${name})
endforeach()
add_custom_target(kerbo2-page-app ALL DEPENDS ${page_app_files})
