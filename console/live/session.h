// The live session: one game for a live player, the same in the window and the page. It owns the
// console device and its live back end, the key router, the pads, the touch buttons' keys and the
// shortcut controller with the player's kept settings; it starts the session (the settings, a
// replay and the saved game it plays against, the trace and the recording) and runs the game. A
// platform hands it the player's inputs as events and carries out what it asks through
// live::View (the contract is console/live/platform.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/live/key_router.h"
#include "console/live/live_backend.h"
#include "console/live/pads.h"
#include "console/live/platform.h"
#include "console/live/settings.h"
#include "console/live/shortcut_controller.h"
#include "console/live/touch.h"
#include "console/live/viewer.h"
#include "console/resumable_game.h"
#include "console/script/script.h"
#include "console/session.h"

namespace console::live {

// What a live session starts with.
struct SessionStart {
  // Names the program in lines on standard error.
  const char* programName = "kerbo2";
  // Where the player's settings are kept (empty: nowhere), and what the platform read there.
  std::string settingsPath;
  LoadedSettings settings;
  // The zoom shown until the player chooses one, when it is not the kept one (the page shows
  // the picture as large as fits while no settings file is kept).
  std::optional<int> zoom;
  // A replay: the script shown instead of the player's inputs.
  std::optional<Script> replay;
  // The player's saved game where the platform keeps it (the page's storage); null: the file.
  SavedGameStore* playerSavedGame = nullptr;
  // The session's recording and trace (empty: none).
  std::string recordPath;
  std::string tracePath;
  // Where the state lines of the trace and the recording get the game's values.
  std::function<StateLine()> stateSource;
};

class Session {
 public:
  Session(Platform& platform, View& view) : backend_(platform), view_(view) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- Before the game (the thread that runs it).
  // Starts the session. False, with `refused` set, when the trace or the recording cannot be
  // opened (nothing has run; the platform says so its own way).
  bool start(SessionStart start, OutputRefused& refused);
  // Runs `game` on the calling thread (the game thread) until the program ends or the player
  // leaves the replay (leftReplay: a fresh session follows); returns the program's exit status
  // (exitStatus). A replay is shown in the viewer.
  int run(ResumableGame& game);
  bool leftReplay() const { return viewer_ && viewer_->leaving(); }
  // The replay's viewer, or null in a live game.
  Viewer* viewer() { return viewer_.get(); }
  // The exit status after the game ended with `gameStatus`: 1 when the trace or the recording
  // could not be written whole (any thread).
  int exitStatus(int gameStatus) const { return sessionExitStatus(con_, gameStatus); }
  bool replaying() const { return backend_.replaying(); }

  // ---- The player's inputs (the player's side).
  // A key of a device going down or up (the keyboard's, a touch button's, a pad's).
  void keyDown(const KeyEvent& event);
  void keyUp(KeyId id);
  // Something else took the keys' releases (a window manager's grab): every key is let go.
  void keysLetGo();
  // The program lost the keyboard: every key is let go and the game pauses (not a replay).
  void focusLost();
  // A pad came, went, or shows `state` now; `id` is the platform's number for it.
  void padConnected(std::int64_t id);
  void padRemoved(std::int64_t id);
  void padState(std::int64_t id, const PadState& state);
  // A finger went down on touch button `button`, or off it.
  void touch(TouchButton button, bool down);
  // The error report's question answered by a button of the box.
  void answer(bool yes) { backend_.answer(yes); }
  // A command for the replay's viewer (its keys, or the platform's own controls), its notice
  // shown.
  void viewerCommand(ViewerCommand command);
  // The program ends (the close button); the game stops at its next step.
  void close() { backend_.requestEnd(); }
  bool ending() const { return backend_.ending(); }

  // ---- What the player chose (the player's side).
  const Settings& settings() const { return shortcuts_.settings(); }
  // A kept zoom larger than the platform's screen holds shrinks to `mostZoom`.
  void fitZoom(int mostZoom) { shortcuts_.fitZoom(mostZoom); }
  // The notice a platform shows when the game first shows (a kept speed other than 1x), or
  // empty.
  std::array<char, 24> startNotice() const { return shortcuts_.startNotice(); }
  // Storing the settings as a platform that keeps them elsewhere does it, in one transaction
  // with the stored text read again: the new text over `stored` (none when there is no file)
  // in `text`, empty when nothing is to be stored; returns why it cannot be rewritten (one line
  // on standard error says so), or null; `cannotRead` says why the stored file could not be
  // read, which leaves it as it is. `settingsStored` says whether the store took the text.
  const char* rewriteSettings(std::optional<std::string_view> stored, std::string& text,
                              const char* cannotRead = nullptr);
  void settingsStored(bool stored);
  // Stores the settings in their file, as a desktop platform does.
  void storeSettingsFile();
  const std::string& settingsPath() const { return settingsPath_; }

  // ---- What there is to show, and the sound.
  LiveBackend& backend() { return backend_; }
  const LiveBackend& backend() const { return backend_; }
  // The keys the game walks and jumps with now (any thread).
  KeyBindings keyBindings() const { return con_.keyBindings(); }

 private:
  void act(const KeyRouter::Actions& actions);
  void act(const Pads::Events& events);
  void apply(const ShortcutEffects& effects);
  LiveBackend backend_;
  ConsoleDevice con_{backend_};
  View& view_;
  std::unique_ptr<Viewer> viewer_;
  const char* programName_ = "kerbo2";
  KeyRouter router_;
  Pads pads_;
  ShortcutController shortcuts_{{}, false};
  std::string settingsPath_;
  // The values the settings were last read with or written with: a rewrite changes only the
  // lines of the values changed since. A kept file that could not be read is never replaced.
  Settings keptSettings_;
  bool settingsReplaceable_ = true;
  // The rewrite a platform is storing: the values it writes, and whether there is one.
  Settings writingSettings_;
  bool settingsWriting_ = false;
};

}  // namespace console::live
