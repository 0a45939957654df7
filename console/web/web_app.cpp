#include "console/web/web_app.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "console/live/comforts.h"
#include "console/live/key_router.h"
#include "console/live/pacer.h"
#include "console/script.h"
#include "console/settings.h"
#include "console/web/key_map.h"
#include "console/web/page.h"
#include "console/web/web_platform.h"

namespace console::web {

namespace {

constexpr const char* kProgramName = "kerbo2";

class App {
 public:
  App(const std::function<void(ConsoleDevice&)>& game, std::function<StateLine()> stateSource)
      : game_(game), stateSource_(std::move(stateSource)) {}

  int run();
  // True once the game has run and ended (not when the session could not start).
  bool ended() const { return ended_; }

  // ---- Page events (the game sleeps meanwhile).
  // Returns true when the browser keeps the key for itself.
  bool key(bool down, int id, const PageKey& page);
  void focusLost() { act(router_.focusLost(pacer_.routing())); }
  void click(bool yes) { pacer_.answer(yes); }
  void soundStarted() { platform_.setSoundOn(true); }
  const std::uint32_t* frame() { return platform_.frame(pacer_); }
  const WebPlatform& platform() const { return platform_; }

 private:
  bool startSession();
  void act(const live::KeyRouter::Actions& actions);
  void apply(const live::Effects& effects);
  void notice(const char* text) { kerbo2_page_notice(text, live::kNoticeMs); }

  const std::function<void(ConsoleDevice&)>& game_;
  std::function<StateLine()> stateSource_;
  WebPlatform platform_;
  live::Pacer pacer_{platform_};
  ConsoleDevice con_{pacer_};
  live::KeyRouter router_;
  live::Comforts comforts_{{}, false};
  std::string settingsPath_;
  // The values the settings file was last read with or written with: a rewrite changes only
  // the lines of the values changed since.
  Settings keptSettings_;
  // False when a kept file is there that could not be read: it is not replaced.
  bool settingsReplaceable_ = true;
  bool ended_ = false;
};

App* gApp = nullptr;

// The page writes the strings of a key event here (no allocation per key).
char gKeyText[32];
char gCodeText[32];
// The error of the last script checked, or empty.
std::string gScriptError;

bool parseText(const char* name, const char* text, Script& script, std::string& error) {
  std::istringstream in(text ? text : "");
  if (parseScript(in, script, error)) return true;
  error = std::string(name) + ": " + error;
  return false;
}

int App::run() {
  kerbo2_page_start();
  if (!kerbo2_page_storage_kept()) {
    kerbo2_page_message(
        "This browser keeps no files for this page: the saved game and the settings last "
        "until the page is closed.");
  }
  if (!startSession()) return 2;
  if (const auto said = comforts_.startNotice(); said[0] != 0) notice(said.data());
  const int status = con_.runGame([this] { game_(con_); });
  pacer_.publish();
  kerbo2_page_ended(pacer_.ending() ? 1 : 0);
  ended_ = true;
  return status;
}

bool App::startSession() {
  std::unique_ptr<char, decltype(&std::free)> replayName(kerbo2_page_replay_name(), &std::free);
  settingsPath_ = settingsPath();
  const bool kept = ::access(settingsPath_.c_str(), F_OK) == 0;
  const LoadedSettings loaded = loadSettings(settingsPath_, kProgramName);
  Settings settings = keptSettings_ = loaded.settings;
  settingsReplaceable_ = loaded.replaceable;
  // Until the player chooses a zoom, the picture is as large as fits the page.
  if (!kept) settings.zoom = kMaxZoom;
  comforts_ = live::Comforts(settings, replayName != nullptr);
  kerbo2_page_zoom(comforts_.settings().zoom);
  kerbo2_page_gain(gainOfVolume(comforts_.settings().volume, comforts_.settings().muted));
  platform_.setGameTurnWork([this] {
    // The write suspends the game until the browser has stored the file, and the page's keys
    // may change the settings meanwhile: what was written is what is kept.
    const Settings writing = comforts_.settings();
    if (saveSettings(settingsPath_, writing, kProgramName, &keptSettings_)) keptSettings_ = writing;
  });
  con_.setStateSource(stateSource_);

  if (replayName) {
    std::unique_ptr<char, decltype(&std::free)> text(kerbo2_page_replay_text(), &std::free);
    Script script;
    std::string error;
    if (!text) {
      error = std::string(replayName.get()) + ": too large for this page to read";
      kerbo2_page_message(error.c_str());
      return false;
    }
    if (!parseText(replayName.get(), text.get(), script, error)) {
      kerbo2_page_message(error.c_str());
      return false;
    }
    pacer_.replay(std::move(script));
  }
  comforts_.prepare(con_);
  if (!pacer_.replaying() && !con_.startRecording(kRecordingPath))
    kerbo2_page_message("This session is not recorded.");
  if (kerbo2_page_wants_trace() && !con_.openTrace(kTracePath))
    kerbo2_page_message("The trace cannot be written.");
  return true;
}

bool App::key(bool down, int id, const PageKey& page) {
  const live::KeyId keyId{live::kKeyboard, static_cast<std::uint16_t>(id)};
  // A key's release always counts: it may have gone down before a modifier that makes it one
  // the browser keeps.
  if (!down) {
    act(router_.keyUp(keyId, pacer_.routing()));
    return browserKeeps(page);
  }
  if (browserKeeps(page)) return true;
  act(router_.keyDown({keyId, keyDownOf(page), isModifier(page)}, pacer_.routing()));
  return false;
}

void App::act(const live::KeyRouter::Actions& actions) {
  for (const live::Action& action : actions) {
    if (action.kind != live::Action::Kind::shortcut) {
      pacer_.act(action);
      continue;
    }
    // Browsers go full screen only on a key or a click, so the page does not keep it.
    const live::Stage stage{std::max(1, kerbo2_page_fit()), kerbo2_page_is_full_screen() != 0,
                            false};
    apply(comforts_.apply(action.shortcut, stage));
  }
}

void App::apply(const live::Effects& effects) {
  if (effects.fullScreen) kerbo2_page_full_screen(*effects.fullScreen ? 1 : 0);
  if (effects.zoom) kerbo2_page_zoom(*effects.zoom);
  if (effects.gain) kerbo2_page_gain(*effects.gain);
  if (effects.replayRate) pacer_.setRate(*effects.replayRate);
  if (effects.input) pacer_.push(*effects.input);
  if (!effects.noticeText().empty()) notice(effects.notice.data());
  if (effects.keepSettings && settingsReplaceable_) platform_.wantGameTurnWork();
}

}  // namespace

int runInPage(const std::function<void()>& newGame, const std::function<void(ConsoleDevice&)>& game,
              std::function<StateLine()> stateSource) {
  for (;;) {
    newGame();
    // The page keeps calling in (a frame, a key) after the end: the app stays until the next.
    auto app = std::make_unique<App>(game, stateSource);
    gApp = app.get();
    const int status = app->run();
    if (!app->ended()) {
      app.release();
      return status;
    }
    // "Play again": a fresh game and a fresh device, a new session recorded anew.
    while (!kerbo2_page_play_again()) kerbo2_page_sleep(std::numeric_limits<double>::infinity());
    gApp = nullptr;
  }
}

}  // namespace console::web

// ---- What the page calls (console/web/page.js), always while the game sleeps.
extern "C" {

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
  if (console::web::gApp) console::web::gApp->focusLost();
}

EMSCRIPTEN_KEEPALIVE void kerbo2_click(int yes) {
  if (console::web::gApp) console::web::gApp->click(yes != 0);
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

// Checks a recording before the page reloads to replay it; returns "" or one line saying
// what is wrong.
EMSCRIPTEN_KEEPALIVE const char* kerbo2_check_script(const char* name, const char* text) {
  console::Script script;
  console::web::gScriptError.clear();
  console::web::parseText(name, text, script, console::web::gScriptError);
  return console::web::gScriptError.c_str();
}
}
