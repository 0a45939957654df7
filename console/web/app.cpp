#include "console/web/app.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/files/line_file.h"
#include "console/live/session.h"
#include "console/live/settings.h"
#include "console/script/script.h"
#include "console/web/browser_saved_game.h"
#include "console/web/files.h"
#include "console/web/key_map.h"
#include "console/web/pads.h"
#include "console/web/page.h"
#include "console/web/platform.h"
#include "console/web/touch.h"

namespace console::web {

namespace {

constexpr const char* kProgramName = "kerbo2";

class App final : public live::View {
 public:
  explicit App(ResumableGame& game) : game_(game) {}

  int run();
  // True once the game has run and ended.
  bool ended() const { return ended_; }

  // ---- Page events (the game sleeps meanwhile).
  // Returns true when the browser keeps the key for itself.
  bool key(bool down, int id, const PageKey& page);
  live::Session& session() { return session_; }
  void soundStarted() { platform_.setSoundOn(true); }
  const std::uint32_t* frame() { return platform_.frame(session_.backend()); }
  // The settings file's new text over what the browser holds now (see kerbo2_settings_rewrite).
  int rewriteSettings(int storedSize);
  const char* settingsText() const { return settingsText_.data(); }
  const WebPlatform& platform() const { return platform_; }

  // ---- live::View.
  live::Room room() override {
    // Browsers go full screen only on a key or a click, so the page does not keep it.
    return {std::max(1, kerbo2_page_fit()), kerbo2_page_is_full_screen() != 0, false};
  }
  void setZoom(int zoom) override { kerbo2_page_zoom(zoom); }
  void setFullScreen(bool on) override { kerbo2_page_full_screen(on ? 1 : 0); }
  void setGain(double gain) override { kerbo2_page_gain(gain); }
  void notice(std::string_view text) override {
    const std::string shown(text);
    kerbo2_page_notice(shown.c_str(), live::kNoticeMs);
  }
  void storeSettings() override { kerbo2_page_keep_settings(session_.settingsPath().c_str()); }

 private:
  void startSession();
  live::LoadedSettings readSettings(const std::string& path, bool& missing);

  ResumableGame& game_;
  WebPlatform platform_;
  live::Session session_{platform_, *this};
  // The text of the settings rewrite the page is storing.
  std::string settingsText_;
  BrowserSavedGame savedGame_{savedGamePath()};
  bool ended_ = false;
};

App* gApp = nullptr;

// The page writes the strings of a key event here (no allocation per key).
char gKeyText[32];
char gCodeText[32];
// The error of the last script checked, or empty.
std::string gScriptError;
// The settings file's bytes as the page read them, and one byte more, so that a larger one is
// seen as one.
char gSettingsFile[live::kSettingsFileLimit + 1];

// Reads the recording the page holds, in pieces, as the runner reads a file: the same bytes
// give the same script or the same one line. A recording the page's memory cannot hold is one
// line too, never the end of the page.
bool readReplay(const char* name, Script& script, std::string& error) {
  bool read = false;
  try {
    read = readScript(
        [](char* bytes, std::size_t size) { return kerbo2_page_replay_read(bytes, size); }, name,
        script, error);
  } catch (const std::bad_alloc&) {
    script = Script{};
    error = printableText(name, 4096) + ": too large for this page to read";
  }
  kerbo2_page_replay_close();
  return read;
}

int App::run() {
  kerbo2_page_start();
  kerbo2_page_pads();
  kerbo2_touch_start();
  startSession();
  if (const auto said = session_.startNotice(); said[0] != 0) notice(said.data());
  const int status = session_.run(game_);
  kerbo2_page_ended(session_.ending() ? 1 : 0);
  ended_ = true;
  return status;
}

live::LoadedSettings App::readSettings(const std::string& path, bool& missing) {
  const int size = kerbo2_page_read_file(path.c_str(), gSettingsFile, sizeof gSettingsFile);
  missing = size == kNoFile;
  if (size == kUnreadableFile)
    return live::unreadableSettings(path, "the browser cannot read it", kProgramName);
  if (size < 0) return {};
  const auto length = std::min(static_cast<std::size_t>(size), sizeof gSettingsFile);
  return live::settingsOfText({gSettingsFile, length}, path, kProgramName);
}

void App::startSession() {
  std::unique_ptr<char, decltype(&std::free)> replayName(kerbo2_page_replay_name(), &std::free);
  live::SessionStart start;
  start.programName = kProgramName;
  start.settingsPath = settingsPath();
  bool missing = false;
  start.settings = readSettings(start.settingsPath, missing);
  // Until the player chooses a zoom, the picture is as large as fits the page.
  if (missing) start.zoom = live::kMaxZoom;
  kerbo2_page_zoom(start.zoom.value_or(start.settings.settings.zoom));
  kerbo2_page_gain(
      live::gainOfVolume(start.settings.settings.volume, start.settings.settings.muted));
  if (!kerbo2_page_storage_kept()) {
    kerbo2_page_message(
        "This browser keeps no files for this page: the saved game and the settings last "
        "until the page is closed.");
  }
  Script script;
  std::string error;
  // A recording that is no run is one line, and the player's own game plays instead.
  if (replayName && !readReplay(replayName.get(), script, error)) {
    kerbo2_page_message(error.c_str());
    replayName.reset();
  }
  if (replayName) {
    start.replay = std::move(script);
  } else {
    // A replay is not recorded again: its recording is the one it plays.
    start.recordPath = kRecordingPath;
  }
  start.playerSavedGame = &savedGame_;
  if (kerbo2_page_wants_trace()) start.tracePath = kTracePath;
  start.stateSource = [this] { return game_.stateLine(); };
  if (OutputRefused refused; !session_.start(std::move(start), refused)) {
    kerbo2_page_message(refused.path == kTracePath ? "The trace cannot be written."
                                                   : "This session is not recorded.");
  }
}

bool App::key(bool down, int id, const PageKey& page) {
  const live::KeyId keyId{live::kKeyboard, static_cast<std::uint16_t>(id)};
  // A key's release always counts: it may have gone down before a modifier that makes it one
  // the browser keeps.
  if (!down) {
    session_.keyUp(keyId);
    return browserKeeps(page);
  }
  if (browserKeeps(page)) return true;
  session_.keyDown({keyId, keyDownOf(page), isModifier(page)});
  return false;
}

int App::rewriteSettings(int storedSize) {
  std::optional<std::string_view> stored;
  if (storedSize >= 0)
    stored.emplace(gSettingsFile,
                   std::min(static_cast<std::size_t>(storedSize), sizeof gSettingsFile));
  // Another tab's file, or a damaged one, that cannot be read is left as it is.
  const char* cannotRead = storedSize == kUnreadableFile ? "the browser cannot read it" : nullptr;
  if (session_.rewriteSettings(stored, settingsText_, cannotRead)) return -1;
  return settingsText_.empty() ? -1 : static_cast<int>(settingsText_.size());
}

}  // namespace

void runInPage(const std::function<ResumableGame&()>& newGame) {
  for (;;) {
    // The page keeps calling in (a frame, a key) after the end: the app stays until the next.
    auto app = std::make_unique<App>(newGame());
    gApp = app.get();
    app->run();
    // "Play again", or a replay left: a fresh game and a fresh device, a new session recorded
    // anew.
    if (!app->session().leftReplay()) {
      while (!kerbo2_page_play_again()) kerbo2_page_sleep(std::numeric_limits<double>::infinity());
    }
    gApp = nullptr;
  }
}

}  // namespace console::web

// ---- What the page calls (console/web/page.js), always while the game sleeps.
extern "C" {

// What the page's script and the game's code both know, as JSON: the screen's size, the sound's
// frames a second, the session's recording and trace, the numbers of the viewer's commands (by
// the names the page's buttons give them) and the colours of the timeline's marks.
EMSCRIPTEN_KEEPALIVE const char* kerbo2_page_constants() {
  using console::live::ViewerCommand;
  static constexpr const char* kCommandNames[] = {
      "togglePause", "stepBack", "stepForward", "jumpBack", "jumpForward", "previousMark",
      "nextMark",    "toStart",  "toEnd",       "slower",   "faster",      "leave"};
  static_assert(std::size(kCommandNames) == static_cast<std::size_t>(ViewerCommand::leave) + 1);
  static std::string json;
  if (!json.empty()) return json.c_str();
  char head[256];
  std::snprintf(head, sizeof head,
                "{\"width\":%d,\"height\":%d,\"sampleRate\":%d,\"recording\":\"%s\","
                "\"trace\":\"%s\",\"viewerCommands\":{",
                console::kScreenWidth, console::kScreenHeight, console::kSampleRate,
                console::web::kRecordingPath, console::web::kTracePath);
  json = head;
  for (std::size_t i = 0; i < std::size(kCommandNames); ++i)
    json += (i ? ",\"" : "\"") + std::string(kCommandNames[i]) + "\":" + std::to_string(i);
  json += "},\"markColours\":[";
  for (int kind = 0; kind <= static_cast<int>(console::TimelineMark::gameOver); ++kind) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%s\"#%06x\"", kind ? "," : "",
                  console::live::markColour(static_cast<console::TimelineMark>(kind)));
    json += colour;
  }
  json += "]}";
  return json.c_str();
}

EMSCRIPTEN_KEEPALIVE char* kerbo2_key_text() { return console::web::gKeyText; }
EMSCRIPTEN_KEEPALIVE char* kerbo2_code_text() { return console::web::gCodeText; }

// A key event whose strings are in kerbo2_key_text / kerbo2_code_text, and the number the page
// gives the key's place (KeyboardEvent.code); returns 1 when the browser keeps the key (its
// default action is not prevented).
EMSCRIPTEN_KEEPALIVE int kerbo2_key(int down, int id, int shift, int ctrl, int alt) {
  using namespace console::web;
  if (!gApp) return 1;
  gKeyText[sizeof gKeyText - 1] = 0;
  gCodeText[sizeof gCodeText - 1] = 0;
  const PageKey page{gKeyText, gCodeText, shift != 0, ctrl != 0, alt != 0};
  return gApp->key(down != 0, id, page) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kerbo2_focus_lost() {
  if (console::web::gApp) console::web::gApp->session().focusLost();
}

// A finger down on touch button `button` (the page numbers them as live::TouchButton), or off.
EMSCRIPTEN_KEEPALIVE void kerbo2_touch(int down, int button) {
  if (!console::web::gApp || button < 0 || button >= console::live::kTouchButtons) return;
  console::web::gApp->session().touch(static_cast<console::live::TouchButton>(button), down != 0);
}

EMSCRIPTEN_KEEPALIVE void kerbo2_click(int yes) {
  if (console::web::gApp) console::web::gApp->session().answer(yes != 0);
}

EMSCRIPTEN_KEEPALIVE void kerbo2_pad_connected(int index, int connected) {
  if (!console::web::gApp) return;
  console::live::Session& session = console::web::gApp->session();
  if (connected) {
    session.padConnected(index);
  } else {
    session.padRemoved(index);
  }
}

// A pad's buttons of the layout (bit n for console::live::PadButton n) and its left stick.
EMSCRIPTEN_KEEPALIVE void kerbo2_pad(int index, int buttons, double x, double y) {
  if (console::web::gApp)
    console::web::gApp->session().padState(
        index, {static_cast<std::uint32_t>(buttons), static_cast<float>(x), static_cast<float>(y)});
}

EMSCRIPTEN_KEEPALIVE void kerbo2_sound_started() {
  if (console::web::gApp) console::web::gApp->soundStarted();
}

// The newest frame as 320x200 RGBA pixels.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* kerbo2_frame() {
  return console::web::gApp ? console::web::gApp->frame() : nullptr;
}

// The rows of the last kerbo2_frame that changed: the first, and how many (0: none).
EMSCRIPTEN_KEEPALIVE int kerbo2_frame_first_row() {
  return console::web::gApp ? console::web::gApp->platform().changedFirstRow() : 0;
}
EMSCRIPTEN_KEEPALIVE int kerbo2_frame_rows() {
  return console::web::gApp ? console::web::gApp->platform().changedRows() : 0;
}

// Checks the recording the page holds before it reloads to replay it; returns "" or one line
// saying what is wrong.
EMSCRIPTEN_KEEPALIVE const char* kerbo2_check_script(const char* name) {
  console::Script script;
  console::web::gScriptError.clear();
  if (console::web::readReplay(name, script, console::web::gScriptError) && script.commands.empty())
    console::web::gScriptError = console::printableText(name, 4096) + ": nothing to replay in it";
  return console::web::gScriptError.c_str();
}

// True while a game the player plays is under way: a live session that has not ended, in which
// the player gave the game a key (a recording chosen then asks before the game is given up).
EMSCRIPTEN_KEEPALIVE int kerbo2_game_in_progress() {
  using console::web::gApp;
  return gApp && !gApp->ended() && !gApp->session().replaying() &&
                 gApp->session().backend().playerGaveInputs()
             ? 1
             : 0;
}

// Ends the session shown now so that the recording the page holds is replayed next: a live game
// ends as Ctrl+Break ends it, a replay is left.
EMSCRIPTEN_KEEPALIVE void kerbo2_end_for_replay() {
  using console::web::gApp;
  if (!gApp || gApp->ended()) return;
  if (console::live::Viewer* viewer = gApp->session().viewer()) {
    viewer->command(console::live::ViewerCommand::leave);
  } else {
    gApp->session().close();
  }
}

// ---- The replay's viewer, for the page's controls (nothing happens in a live game).
EMSCRIPTEN_KEEPALIVE void kerbo2_viewer_command(int command) {
  using console::live::ViewerCommand;
  if (!console::web::gApp || command < 0 || command > static_cast<int>(ViewerCommand::leave))
    return;
  console::web::gApp->session().viewerCommand(static_cast<ViewerCommand>(command));
}
EMSCRIPTEN_KEEPALIVE void kerbo2_viewer_seek(double ms) {
  using console::web::gApp;
  if (gApp && gApp->session().viewer()) gApp->session().viewer()->seek(ms);
}
// What the viewer shows, laid out for the page (doubles, then ints), or null in a live game.
EMSCRIPTEN_KEEPALIVE const void* kerbo2_viewer_state() {
  using console::web::gApp;
  static struct {
    double atMs, endMs, speed, aheadMs;
    int ready, paused, atEnd, moving;
  } shown;
  console::live::Viewer* viewer = gApp ? gApp->session().viewer() : nullptr;
  if (!viewer) return nullptr;
  const console::live::ViewerState state = viewer->state();
  shown = {state.atMs,  state.endMs,  state.speed, state.aheadMs,
           state.ready, state.paused, state.atEnd, gApp->session().backend().movingToMoment()};
  return &shown;
}
// The run's marks once the viewer knows them, as JSON: [{"ms":.., "kind":.., "text":".."}].
EMSCRIPTEN_KEEPALIVE const char* kerbo2_viewer_marks() {
  using console::web::gApp;
  static std::string json;
  json = "[";
  console::live::Viewer* viewer = gApp ? gApp->session().viewer() : nullptr;
  if (viewer && viewer->state().ready) {
    for (const console::live::TimelineEntry& mark : viewer->marks()) {
      char head[96];
      std::snprintf(head, sizeof head, "%s{\"ms\":%.3f,\"kind\":%d,\"text\":\"",
                    json.size() > 1 ? "," : "", mark.ms, static_cast<int>(mark.kind));
      json += head;
      for (const char c : mark.text) {
        if (c == '"' || c == '\\') json += '\\';
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
          json += c;
      }
      json += "\"}";
    }
  }
  json += "]";
  return json.c_str();
}

// The settings rewrite, run by the page inside the one transaction that reads the stored file
// and stores the new one: the page puts the stored bytes (at most kerbo2_settings_capacity) in
// kerbo2_settings_buffer and gives their size, or -1 for no file, -2 for one it cannot read;
// gets the new text's size (its bytes at kerbo2_settings_text), or -1 when nothing is to be
// stored; and says with kerbo2_settings_stored whether the browser took it.
EMSCRIPTEN_KEEPALIVE char* kerbo2_settings_buffer() { return console::web::gSettingsFile; }
EMSCRIPTEN_KEEPALIVE int kerbo2_settings_capacity() {
  return static_cast<int>(sizeof console::web::gSettingsFile);
}
EMSCRIPTEN_KEEPALIVE int kerbo2_settings_rewrite(int storedSize) {
  return console::web::gApp ? console::web::gApp->rewriteSettings(storedSize) : -1;
}
EMSCRIPTEN_KEEPALIVE const char* kerbo2_settings_text() {
  return console::web::gApp ? console::web::gApp->settingsText() : "";
}
EMSCRIPTEN_KEEPALIVE void kerbo2_settings_stored(int stored) {
  if (console::web::gApp) console::web::gApp->session().settingsStored(stored != 0);
}
}
