// The contract of a live back end: what a new platform writes to run the game for a live player,
// and what it calls. Everything else a player meets (key routing, shortcuts and settings, pads,
// touch, pacing, the error report's question, recording and replaying) is the live session's,
// written once for every platform.
//
//   a platform implements                       thread   and calls, on its live::Session
//   ---- live::Platform (the game's side) ----           ---- before the game ----
//   wallMs()            its steady clock        any      start(SessionStart)   settings, replay,
//   sleepUntil(wallMs)  the game's sleep, which game                           saved game, outputs
//                       wake() ends                      run(game)             the game thread,
//   wake()              ends that sleep         any                            to the game's end
//   show(backend)       something new to show:  game     ---- the player's inputs ----
//                       backend.takeScreen(),            keyDown(event) keyUp(id) keysLetGo()
//                       showsPaused(), question()        focusLost() answer(yes) close()
//   tonesReady(backend) backend.takeToneBlock() game     padConnected(id) padRemoved(id)
//   gameTurn()          work for the game's     game     padState(id, state) touch(button, down)
//                       own stack (optional)             viewer() a replay's controls
//   cutSound()          drop what the sound     game     ---- what the player chose ----
//                       device holds (optional)
//   ---- live::View (the player's side) ----             settings() fitZoom(most)
//   room()              what the picture's      player   startNotice()
//                       place allows                     rewriteSettings(stored, text) and
//   setZoom(n) setFullScreen(on) setGain(g)     player   settingsStored(ok), or
//   notice(text)        shown for kNoticeMs     player   storeSettingsFile()
//   storeSettings()     the settings changed    player
//   showTimeline()      a replay's controls     player
//                       were used (optional)
//
// "game" is the thread that calls Session::run; "player" is the thread that feeds the session the
// player's inputs (the window's event loop; in the page both are the page's one thread, the game
// suspended while the page handles an event). A platform reads its devices its own way and hands
// them over as these events: a key is a device number and a key number (key_router.h), a pad a
// state of its buttons and stick in the standard layout (pads.h), a touch button a number
// (touch.h).
#pragma once

#include <string_view>

#include "console/live/shortcut_controller.h"

namespace console::live {

class LiveBackend;

// What the live back end needs of a platform, on the game's side.
class Platform {
 public:
  virtual ~Platform() = default;
  // Milliseconds on the platform's steady clock (any thread).
  virtual double wallMs() = 0;
  // Sleeps until the wall clock reaches `wallMs` (infinity: no end of its own) or wake() is
  // called; a wake() that came since the last sleep ends the next one at once (game thread).
  virtual void sleepUntil(double wallMs) = 0;
  // Ends the game thread's sleep (any thread).
  virtual void wake() = 0;
  // There is something new to show: a screen (LiveBackend::takeScreen), PAUSED on or off, the
  // question opened or closed (game thread).
  virtual void show(LiveBackend& backend) = 0;
  // Tone blocks are ready (LiveBackend::takeToneBlock; game thread).
  virtual void tonesReady(LiveBackend& backend) = 0;
  // At every turn of a wait: work that only the game's own stack can do (game thread).
  virtual void gameTurn() {}
  // What the sound device still holds is dropped: a replay was taken to another moment, whose
  // sound comes next (game thread; optional).
  virtual void cutSound() {}
};

// What the live session asks of the platform's side the player sees: the effects of a shortcut
// or a pad, on the thread that feeds the session the player's inputs.
class View {
 public:
  virtual ~View() = default;
  // What the place the picture is shown in allows now.
  virtual Room room() = 0;
  // The picture at this whole zoom (at most room().mostZoom), or full screen on or off.
  virtual void setZoom(int zoom) = 0;
  virtual void setFullScreen(bool on) = 0;
  // The sound's gain, 0 to 1.
  virtual void setGain(double gain) = 0;
  // Shows `text` over the picture for kNoticeMs.
  virtual void notice(std::string_view text) = 0;
  // The settings changed: store them where the platform keeps them (through the session's
  // rewriteSettings and settingsStored, or its storeSettingsFile).
  virtual void storeSettings() = 0;
  // The player used a replay's controls: a platform that shows the replay's timeline only for
  // a while after that shows it now (optional).
  virtual void showTimeline() {}
};

}  // namespace console::live
