#include "console/web/web_app.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/line_file.h"
#include "console/live/comforts.h"
#include "console/live/key_router.h"
#include "console/live/pacer.h"
#include "console/live/pads.h"
#include "console/live/touch.h"
#include "console/script.h"
#include "console/settings.h"
#include "console/web/key_map.h"
#include "console/web/page.h"
#include "console/web/page_files.h"
#include "console/web/page_pads.h"
#include "console/web/page_saved_game.h"
#include "console/web/touch_page.h"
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
  // A finger down on a touch button, or off it.
  void touch(bool down, live::TouchButton button);
  void click(bool yes) { pacer_.answer(yes); }
  void soundStarted() { platform_.setSoundOn(true); }
  // A game pad connected or gone, and what it shows now (buttons as live::padBit).
  void padConnected(int index, bool connected);
  void pad(int index, std::uint32_t buttons, float x, float y);
  const std::uint32_t* frame() { return platform_.frame(pacer_); }
  // The settings file's new text over what the browser holds now (see kerbo2_settings_rewrite),
  // and whether the browser took it.
  int rewriteSettings(int storedSize);
  void settingsStored(bool stored);
  const char* settingsText() const { return settingsText_.data(); }
  const WebPlatform& platform() const { return platform_; }

 private:
  bool startSession();
  void readSettings(bool replaying);
  void act(const live::KeyRouter::Actions& actions);
  void act(const live::Pads::Events& events);
  void apply(const live::Effects& effects);
  void notice(const char* text) { kerbo2_page_notice(text, live::kNoticeMs); }

  const std::function<void(ConsoleDevice&)>& game_;
  std::function<StateLine()> stateSource_;
  WebPlatform platform_;
  live::Pacer pacer_{platform_};
  ConsoleDevice con_{pacer_};
  live::KeyRouter router_;
  live::Pads pads_;
  live::Comforts comforts_{{}, false};
  std::string settingsPath_;
  // The values the settings file was last read with or written with: a rewrite changes only
  // the lines of the values changed since.
  Settings keptSettings_;
  // False when a kept file is there that could not be read: it is not replaced.
  bool settingsReplaceable_ = true;
  // The rewrite the page is storing: the values it writes, its text, and whether it is one.
  Settings writingSettings_;
  std::string settingsText_;
  bool settingsWriting_ = false;
  PageSavedGame savedGame_{savedGamePath()};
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
char gSettingsFile[kSettingsFileLimit + 1];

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
  if (!startSession()) return 2;
  if (const auto said = comforts_.startNotice(); said[0] != 0) notice(said.data());
  const int status = con_.runGame([this] { game_(con_); });
  pacer_.publish();
  kerbo2_page_ended(pacer_.ending() ? 1 : 0);
  ended_ = true;
  return status;
}

void App::readSettings(bool replaying) {
  settingsPath_ = settingsPath();
  const int size =
      kerbo2_page_read_file(settingsPath_.c_str(), gSettingsFile, sizeof gSettingsFile);
  LoadedSettings loaded;
  if (size == kUnreadableFile) {
    loaded = unreadableSettings(settingsPath_, "the browser cannot read it", kProgramName);
  } else if (size >= 0) {
    const auto length = std::min(static_cast<std::size_t>(size), sizeof gSettingsFile);
    loaded = settingsOfText({gSettingsFile, length}, settingsPath_, kProgramName);
  }
  Settings settings = keptSettings_ = loaded.settings;
  settingsReplaceable_ = loaded.replaceable;
  // Until the player chooses a zoom, the picture is as large as fits the page.
  if (size == kNoFile) settings.zoom = kMaxZoom;
  comforts_ = live::Comforts(settings, replaying);
}

bool App::startSession() {
  std::unique_ptr<char, decltype(&std::free)> replayName(kerbo2_page_replay_name(), &std::free);
  readSettings(replayName != nullptr);
  if (!kerbo2_page_storage_kept()) {
    kerbo2_page_message(
        "This browser keeps no files for this page: the saved game and the settings last "
        "until the page is closed.");
  }
  kerbo2_page_zoom(comforts_.settings().zoom);
  kerbo2_page_gain(gainOfVolume(comforts_.settings().volume, comforts_.settings().muted));
  con_.setStateSource(stateSource_);

  if (replayName) {
    Script script;
    std::string error;
    if (!readReplay(replayName.get(), script, error)) {
      kerbo2_page_message(error.c_str());
      return false;
    }
    // A replay plays against a copy of the saved game, never the one the browser keeps: the
    // copy the recording carries, or for a script without one, the kept one as it is now.
    SavedGameFound found = noSavedGame();
    if (script.savedGameLines) {
      if (script.savedGameAtStart) found = *script.savedGameAtStart;
    } else {
      savedGame_.read(found);
    }
    con_.useSavedGameCopy(found);
    pacer_.replay(std::move(script));
  } else {
    con_.useSavedGameStore(savedGame_);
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

void App::padConnected(int index, bool connected) {
  act(connected ? pads_.connect(index) : pads_.remove(index));
}

void App::pad(int index, std::uint32_t buttons, float x, float y) {
  act(pads_.update(index, {buttons, x, y}, pacer_.routing(), con_.keyBindings()));
}

void App::act(const live::Pads::Events& events) {
  for (const live::PadKey& key : events) {
    const live::Routing routing = pacer_.routing();
    act(key.down ? router_.keyDown(key.event, routing) : router_.keyUp(key.event.id, routing));
  }
  if (!events.noticeText().empty()) notice(events.notice.data());
}

void App::touch(bool down, live::TouchButton button) {
  // The walk and jump buttons take the keys the game walks and jumps with now.
  const live::KeyEvent event = live::touchKeyEvent(button, con_.keyBindings());
  act(down ? router_.keyDown(event, pacer_.routing()) : router_.keyUp(event.id, pacer_.routing()));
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
  if (effects.keepSettings && settingsReplaceable_)
    kerbo2_page_keep_settings(settingsPath_.c_str());
}

int App::rewriteSettings(int storedSize) {
  settingsWriting_ = false;
  settingsText_.clear();
  const char* why = nullptr;
  if (storedSize == kUnreadableFile) {
    // Another tab's file, or a damaged one, that cannot be read is left as it is.
    why = "the browser cannot read it";
  } else {
    std::optional<std::string_view> stored;
    if (storedSize >= 0)
      stored.emplace(gSettingsFile,
                     std::min(static_cast<std::size_t>(storedSize), sizeof gSettingsFile));
    writingSettings_ = comforts_.settings();
    why = rewriteSettingsText(stored, writingSettings_, &keptSettings_, settingsText_);
  }
  if (why) {
    std::fprintf(stderr, "%s: cannot save the settings to %s: %s\n", kProgramName,
                 settingsPath_.c_str(), why);
    return -1;
  }
  settingsWriting_ = true;
  return settingsText_.empty() ? -1 : static_cast<int>(settingsText_.size());
}

void App::settingsStored(bool stored) {
  // The keys may have changed the settings again meanwhile: what was written is what is kept,
  // and the next rewrite writes the rest.
  if (stored && settingsWriting_) keptSettings_ = writingSettings_;
  settingsWriting_ = false;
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

// A finger down on touch button `button` (the page numbers them as live::TouchButton), or off.
EMSCRIPTEN_KEEPALIVE void kerbo2_touch(int down, int button) {
  if (!console::web::gApp || button < 0 || button >= console::live::kTouchButtons) return;
  console::web::gApp->touch(down != 0, static_cast<console::live::TouchButton>(button));
}

EMSCRIPTEN_KEEPALIVE void kerbo2_click(int yes) {
  if (console::web::gApp) console::web::gApp->click(yes != 0);
}

EMSCRIPTEN_KEEPALIVE void kerbo2_pad_connected(int index, int connected) {
  if (console::web::gApp) console::web::gApp->padConnected(index, connected != 0);
}

// A pad's buttons of the layout (bit n for console::live::PadButton n) and its left stick.
EMSCRIPTEN_KEEPALIVE void kerbo2_pad(int index, int buttons, double x, double y) {
  if (console::web::gApp)
    console::web::gApp->pad(index, static_cast<std::uint32_t>(buttons), static_cast<float>(x),
                            static_cast<float>(y));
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
  console::web::readReplay(name, script, console::web::gScriptError);
  return console::web::gScriptError.c_str();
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
  if (console::web::gApp) console::web::gApp->settingsStored(stored != 0);
}
}
