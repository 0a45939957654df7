#include "console/web/web_app.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "console/script.h"
#include "console/settings.h"
#include "console/shortcuts.h"
#include "console/web/key_map.h"
#include "console/web/page.h"
#include "console/web/web_backend.h"

namespace console::web {

namespace {

constexpr const char* kProgramName = "kerbo2";

// A key the game was told is held, by its place on the keyboard.
struct HeldKey {
  std::array<char, 32> code{};
  KeyDown key;
  bool inGame = false;
};

class App {
 public:
  App(const std::function<void(ConsoleDevice&)>& game, std::function<StateLine()> stateSource)
      : game_(game), stateSource_(std::move(stateSource)) {}

  int run();

  // ---- Page events (the game sleeps meanwhile).
  // Returns true when the browser keeps the key for itself.
  bool key(bool down, const PageKey& page);
  void focusLost();
  void click(bool yes) { backend_.answer(yes); }
  void soundStarted() { backend_.setSoundOn(true); }
  const std::uint32_t* frame() { return backend_.frame(); }

 private:
  bool startSession();
  void release(HeldKey& held);
  void command(WindowCommand command);
  void notice(const char* text) { kerbo2_page_notice(text); }
  void keepSettings();

  const std::function<void(ConsoleDevice&)>& game_;
  std::function<StateLine()> stateSource_;
  WebBackend backend_;
  ConsoleDevice con_{backend_};
  Settings settings_;
  std::string settingsPath_;
  // False when a kept file is there that could not be read: it is not replaced.
  bool settingsReplaceable_ = true;
  // A modifier pressed alone, given to the game at its release (see key()).
  std::array<char, 32> loneModifier_{};
  KeyDown loneModifierKey_;
  // Keys down now, by their place on the keyboard, to tell the browser's repeats apart.
  std::array<HeldKey, 32> down_{};
  bool replayHeld_ = false;
  double replayRate_ = 1.0;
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
  const int status = con_.runGame([this] { game_(con_); });
  backend_.publishScreen();
  kerbo2_page_ended(backend_.ending() ? 1 : 0);
  return status;
}

bool App::startSession() {
  settingsPath_ = settingsPath();
  const bool kept = ::access(settingsPath_.c_str(), F_OK) == 0;
  const LoadedSettings loaded = loadSettings(settingsPath_, kProgramName);
  settings_ = loaded.settings;
  settingsReplaceable_ = loaded.replaceable;
  // Until the player chooses a zoom, the picture is as large as fits the page.
  if (!kept) settings_.zoom = kMaxZoom;
  kerbo2_page_zoom(settings_.zoom);
  kerbo2_page_gain(gainOfVolume(settings_.volume, settings_.muted));
  backend_.attach(con_);
  backend_.setGameTurnWork([this] { saveSettings(settingsPath_, settings_, kProgramName); });
  con_.setStateSource(stateSource_);

  std::unique_ptr<char, decltype(&std::free)> replayName(kerbo2_page_replay_name(), &std::free);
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
    backend_.replay(std::move(script));
  } else {
    // A replay keeps the speed and the key repeat it was recorded with.
    con_.setPlaySpeedFactor(settings_.speed);
    con_.setRepeatTiming(settings_.repeatTiming());
    if (!con_.startRecording(kRecordingPath)) kerbo2_page_message("This session is not recorded.");
  }
  if (kerbo2_page_wants_trace() && !con_.openTrace(kTracePath))
    kerbo2_page_message("The trace cannot be written.");
  return true;
}

bool App::key(bool down, const PageKey& page) {
  if (browserKeeps(page)) return true;
  HeldKey* slot = nullptr;
  HeldKey* freeSlot = nullptr;
  for (HeldKey& held : down_) {
    if (held.code[0] != 0 && page.code == held.code.data()) slot = &held;
    if (held.code[0] == 0 && !freeSlot) freeSlot = &held;
  }
  if (!down) {
    if (loneModifier_[0] != 0 && page.code == loneModifier_.data()) {
      // A modifier pressed and released alone is a key-down for the waits, given now.
      loneModifier_[0] = 0;
      if (!backend_.questionOpen() && !backend_.replaying())
        backend_.pushInput({Input::Kind::keyDown, loneModifierKey_});
    }
    if (slot) release(*slot);
    return false;
  }
  // The browser repeats a held key as further key-downs; the game repeats held keys itself.
  if (slot) return false;

  const KeyDown key = keyDownOf(page);
  // A modifier may begin a shortcut, so it waits for its release and is given to the game
  // only if no other key went down meanwhile.
  loneModifier_[0] = 0;
  if (isModifier(page) && page.code.size() < loneModifier_.size()) {
    std::memcpy(loneModifier_.data(), page.code.data(), page.code.size());
    loneModifier_[page.code.size()] = 0;
    loneModifierKey_ = key;
    return false;
  }
  const WindowCommand windowCommand = windowCommandFor(key);
  if (windowCommand == WindowCommand::close) {
    backend_.requestEnd();
    return false;
  }
  if (backend_.questionOpen()) {
    if (const std::optional<bool> yes = answerFor(key)) backend_.answer(*yes);
    return false;
  }
  if (windowCommand != WindowCommand::none) {
    command(windowCommand);
    return false;
  }
  if (backend_.replaying()) {
    // The player's keys do not reach a replayed game; Pause holds the replay.
    if (key.key == Key::pause) {
      replayHeld_ = !replayHeld_;
      backend_.holdClock(replayHeld_);
    }
    return false;
  }
  if (freeSlot && page.code.size() < freeSlot->code.size()) {
    std::memcpy(freeSlot->code.data(), page.code.data(), page.code.size());
    freeSlot->code[page.code.size()] = 0;
    freeSlot->key = key;
    freeSlot->inGame = true;
  }
  backend_.pushInput({Input::Kind::press, key});
  return false;
}

void App::release(HeldKey& held) {
  if (held.inGame) backend_.pushInput({Input::Kind::release, held.key});
  held = HeldKey{};
}

void App::focusLost() {
  loneModifier_[0] = 0;
  // Keys let go while the page has not the keyboard are never seen: let go of them now.
  for (HeldKey& held : down_) {
    if (held.code[0] != 0) release(held);
  }
  // The game waits for the player to come back; the key that resumes it is not queued.
  if (!backend_.replaying()) backend_.pushInput({Input::Kind::pause, {Key::pause}});
}

void App::command(WindowCommand windowCommand) {
  char text[48];
  switch (windowCommand) {
    case WindowCommand::toggleFullScreen:
      // Browsers go full screen only on a key or a click, so the page does not restore it.
      settings_.fullScreen = !settings_.fullScreen;
      kerbo2_page_full_screen(settings_.fullScreen ? 1 : 0);
      return;
    case WindowCommand::zoomOut:
    case WindowCommand::zoomIn: {
      const int fit = std::max(1, kerbo2_page_fit());
      const int shown = std::clamp(settings_.zoom, 1, fit);
      const int step = windowCommand == WindowCommand::zoomIn ? 1 : -1;
      settings_.zoom = std::clamp(shown + step, 1, fit);
      kerbo2_page_zoom(settings_.zoom);
      std::snprintf(text, sizeof text, "Zoom %dx", settings_.zoom);
      notice(text);
      break;
    }
    case WindowCommand::slower:
    case WindowCommand::faster: {
      const bool faster = windowCommand == WindowCommand::faster;
      if (backend_.replaying()) {
        // A replay keeps the speeds it was played at; these keys change how fast it is shown.
        replayRate_ = nextPlaySpeed(replayRate_, faster);
        backend_.setClockRate(replayRate_);
        std::snprintf(text, sizeof text, "Replay %gx", replayRate_);
        notice(text);
        return;
      }
      settings_.speed = nextPlaySpeed(settings_.speed, faster);
      Input speed;
      speed.kind = Input::Kind::speed;
      speed.speed = settings_.speed;
      backend_.pushInput(speed);
      std::snprintf(text, sizeof text, "Speed %gx", settings_.speed);
      notice(text);
      break;
    }
    case WindowCommand::volumeDown:
    case WindowCommand::volumeUp: {
      const int step = windowCommand == WindowCommand::volumeUp ? kVolumeStep : -kVolumeStep;
      settings_.volume = std::clamp(settings_.volume + step, 0, 100);
      settings_.muted = false;
      kerbo2_page_gain(gainOfVolume(settings_.volume, settings_.muted));
      std::snprintf(text, sizeof text, "Volume %d%%", settings_.volume);
      notice(text);
      break;
    }
    case WindowCommand::toggleMute:
      settings_.muted = !settings_.muted;
      kerbo2_page_gain(gainOfVolume(settings_.volume, settings_.muted));
      notice(settings_.muted ? "Sound off" : "Sound on");
      break;
    case WindowCommand::close:
    case WindowCommand::none:
      return;
  }
  keepSettings();
}

void App::keepSettings() {
  if (settingsReplaceable_) backend_.wantGameTurnWork();
}

}  // namespace

int runInPage(const std::function<void(ConsoleDevice&)>& game,
              std::function<StateLine()> stateSource) {
  auto app = std::make_unique<App>(game, std::move(stateSource));
  gApp = app.get();
  const int status = app->run();
  // The page keeps calling in (a frame, a key) after the end: the app stays.
  app.release();
  return status;
}

}  // namespace console::web

// ---- What the page calls (console/web/page.js), always while the game sleeps.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* kerbo2_key_text() { return console::web::gKeyText; }
EMSCRIPTEN_KEEPALIVE char* kerbo2_code_text() { return console::web::gCodeText; }

// A key event whose strings are in kerbo2_key_text / kerbo2_code_text; returns 1 when the
// browser keeps the key (its default action is not prevented).
EMSCRIPTEN_KEEPALIVE int kerbo2_key(int down, int shift, int ctrl, int alt) {
  using namespace console::web;
  if (!gApp) return 1;
  gKeyText[sizeof gKeyText - 1] = 0;
  gCodeText[sizeof gCodeText - 1] = 0;
  const PageKey page{gKeyText, gCodeText, shift != 0, ctrl != 0, alt != 0};
  return gApp->key(down != 0, page) ? 1 : 0;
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

// Checks a recording before the page reloads to replay it; returns "" or one line saying
// what is wrong.
EMSCRIPTEN_KEEPALIVE const char* kerbo2_check_script(const char* name, const char* text) {
  console::Script script;
  console::web::gScriptError.clear();
  console::web::parseText(name, text, script, console::web::gScriptError);
  return console::web::gScriptError.c_str();
}
}
