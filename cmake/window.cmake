# The windowed game: the window back end of the console device (console/window/), the
# `kerbo2` program, its icons, desktop entry, AppStream metainfo and manual page. Included by
# the top CMakeLists when KERBO2_WINDOW is ON.

set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)
find_package(GLEW REQUIRED)
find_package(OpenAL REQUIRED)
find_package(X11 REQUIRED)
# Game pads: SDL2's game controllers alone (the window stays freeglut's).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

kerbo2_library(kerbo2_window_backend console/window)
target_include_directories(kerbo2_window_backend PRIVATE ${OPENAL_INCLUDE_DIR})
target_link_libraries(kerbo2_window_backend
  PUBLIC kerbo2_live
  PRIVATE GLUT::GLUT GLEW::GLEW OpenGL::GL OpenGL::GLX ${OPENAL_LIBRARY} X11::X11 PkgConfig::SDL2
  ${CMAKE_DL_LIBS})

# The icon is the player sprite, drawn from the tile table (programs/icon.cpp) at build time in
# each hicolor size, scaled by the largest whole factor that fits; the window carries the same
# sizes.
set(KERBO2_ICON_SIZES 16 24 32 48 64 128 256)
string(REPLACE ";" "," icon_sizes "${KERBO2_ICON_SIZES}")

add_executable(kerbo2 programs/kerbo2.cpp programs/kerbo2_options.cpp programs/icon.cpp)
target_link_libraries(kerbo2 PRIVATE kerbo2_shell kerbo2_window_backend kerbo2_deflate)
target_compile_definitions(kerbo2 PRIVATE KERBO2_VERSION="${PROJECT_VERSION}"
  KERBO2_ICON_SIZES=${icon_sizes})
install(TARGETS kerbo2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

add_executable(kerbo2-make-icon tools/make_icon.cpp programs/icon.cpp)
target_link_libraries(kerbo2-make-icon PRIVATE kerbo2_playfield PkgConfig::PNG)
set(icons)
foreach(size IN LISTS KERBO2_ICON_SIZES)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/kerbo2.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND kerbo2-make-icon ${size} ${icon}
    DEPENDS kerbo2-make-icon
    COMMENT "Drawing the ${size}x${size} icon from the player sprite")
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(kerbo2-icon ALL DEPENDS ${icons})

# The desktop entry, its AppStream description (released with the project's version) and the
# manual page.
configure_file(data/io.github.kerbo2.kerbo2.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/io.github.kerbo2.kerbo2.metainfo.xml @ONLY)
install(FILES data/kerbo2.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/io.github.kerbo2.kerbo2.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
kerbo2_install_manual(data/kerbo2.6)

# The floor programs and the meters the window tests and the figures use: a player's build and
# the Debian package's (both without tests and benchmarks) need neither them nor libXtst.
if(KERBO2_TESTS OR KERBO2_BENCH)
  # The floor program and the meter the window's figures are taken with
  # (scripts/window-figures.sh): a bare window to compare the game's window against, and a
  # program that reads a window's pixels and a process's use from outside.
  if(NOT X11_Xtst_FOUND)
    message(FATAL_ERROR "libXtst is needed for the window meter (Debian: libxtst-dev)")
  endif()
  add_executable(bare_window tools/figures/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE GLUT::GLUT OpenGL::GL)
  add_executable(window_meter tools/figures/window_meter.cpp)
  target_link_libraries(window_meter PRIVATE X11::X11 X11::Xtst)
  target_include_directories(window_meter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The same for the sound (scripts/sound-figures.sh): a bare program that plays a tone on a
  # key-down, a program that sends keys and times what OpenAL Soft's wave driver writes, and a
  # library that notes when a program hands sound to OpenAL.
  add_executable(bare_sound tools/figures/bare_sound.cpp)
  target_include_directories(bare_sound PRIVATE ${OPENAL_INCLUDE_DIR})
  target_link_libraries(bare_sound PRIVATE ${OPENAL_LIBRARY} X11::X11)
  add_executable(sound_meter tools/figures/sound_meter.cpp)
  target_link_libraries(sound_meter PRIVATE X11::X11 X11::Xtst Threads::Threads)
  target_include_directories(sound_meter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(al_play_times MODULE tools/figures/al_play_times.cpp)
  target_include_directories(al_play_times PRIVATE ${OPENAL_INCLUDE_DIR})
  target_link_libraries(al_play_times PRIVATE ${CMAKE_DL_LIBS})
endif()
