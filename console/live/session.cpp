#include "console/live/session.h"

#include <cstdio>
#include <utility>

namespace console::live {

bool Session::start(SessionStart start, OutputRefused& refused) {
  programName_ = start.programName;
  settingsPath_ = start.settingsPath;
  keptSettings_ = start.settings.settings;
  settingsReplaceable_ = start.settings.replaceable;
  Settings shown = start.settings.settings;
  if (start.zoom) shown.zoom = *start.zoom;
  const bool replaying = start.replay.has_value();
  shortcuts_ = ShortcutController(shown, replaying);
  // A live session plays at the player's speed and key repeat; a replay keeps those it was
  // recorded with.
  if (!replaying) {
    con_.setPlaySpeedFactor(shown.speed);
    con_.setRepeatTiming(shown.repeatTiming());
  }
  // The replay's clock starts at the time of day it was recorded at, which a recording of it
  // begins with too.
  if (replaying) {
    backend_.replay(std::move(start.replay->commands), start.replay->startSecondOfDay);
    viewer_ = std::make_unique<Viewer>(backend_, con_);
  }
  SessionSetup setup;
  setup.script = replaying ? &*start.replay : nullptr;
  setup.playedBy = ScriptPlayedBy::player;
  setup.playerSavedGame = start.playerSavedGame;
  setup.tracePath = std::move(start.tracePath);
  setup.recordPath = std::move(start.recordPath);
  setup.stateSource = std::move(start.stateSource);
  return setUpSession(con_, setup, refused);
}

int Session::run(ResumableGame& game) {
  const int status = viewer_ ? viewer_->run(game) : con_.runGame([&] { game.start(con_); });
  // The last screen stays shown after the end.
  backend_.publish();
  return exitStatus(status);
}

// ---- The player's inputs.

void Session::keyDown(const KeyEvent& event) { act(router_.keyDown(event, backend_.routing())); }

void Session::keyUp(KeyId id) { act(router_.keyUp(id, backend_.routing())); }

void Session::keysLetGo() { act(router_.letGo()); }

void Session::focusLost() { act(router_.focusLost(backend_.routing())); }

void Session::padConnected(std::int64_t id) { act(pads_.connect(id)); }

void Session::padRemoved(std::int64_t id) { act(pads_.remove(id)); }

void Session::padState(std::int64_t id, const PadState& state) {
  // A replay's viewer takes the pad's keys as the default keys, whatever the replayed game chose.
  act(pads_.update(id, state, backend_.routing(), viewer_ ? KeyBindings{} : con_.keyBindings()));
}

void Session::touch(TouchButton button, bool down) {
  // The walk and jump buttons take the keys the game walks and jumps with now.
  const KeyEvent event = touchKeyEvent(button, con_.keyBindings());
  if (down) {
    keyDown(event);
  } else {
    keyUp(event.id);
  }
}

void Session::act(const KeyRouter::Actions& actions) {
  for (const Action& action : actions) {
    if (action.kind == Action::Kind::shortcut) {
      apply(shortcuts_.apply(action.shortcut, view_.room()));
    } else if (action.kind == Action::Kind::viewer) {
      viewerCommand(action.viewer);
    } else {
      backend_.act(action);
    }
  }
}

void Session::viewerCommand(ViewerCommand command) {
  if (!viewer_) return;
  view_.showTimeline();
  if (const std::string_view notice = viewer_->command(command); !notice.empty())
    view_.notice(notice);
}

void Session::act(const Pads::Events& events) {
  for (const PadKey& key : events) {
    if (key.down) {
      keyDown(key.event);
    } else {
      keyUp(key.event.id);
    }
  }
  if (!events.noticeText().empty()) view_.notice(events.noticeText());
}

void Session::apply(const ShortcutEffects& effects) {
  if (effects.fullScreen) view_.setFullScreen(*effects.fullScreen);
  if (effects.zoom) view_.setZoom(*effects.zoom);
  if (effects.gain) view_.setGain(*effects.gain);
  if (effects.viewer) viewerCommand(*effects.viewer);
  if (effects.input) backend_.push(*effects.input);
  if (!effects.noticeText().empty()) view_.notice(effects.noticeText());
  if (effects.keepSettings && settingsReplaceable_ && !settingsPath_.empty()) view_.storeSettings();
}

// ---- The kept settings.

const char* Session::rewriteSettings(std::optional<std::string_view> stored, std::string& text,
                                     const char* cannotRead) {
  settingsWriting_ = false;
  text.clear();
  writingSettings_ = shortcuts_.settings();
  // A kept file that cannot be read (another program's, or a damaged one) stays as it is.
  const char* why =
      cannotRead ? cannotRead : rewriteSettingsText(stored, writingSettings_, &keptSettings_, text);
  if (why) {
    std::fprintf(stderr, "%s: cannot save the settings to %s: %s\n", programName_,
                 settingsPath_.c_str(), why);
    return why;
  }
  settingsWriting_ = true;
  return nullptr;
}

void Session::settingsStored(bool stored) {
  // The keys may have changed the settings again meanwhile: what was written is what is kept,
  // and the next rewrite writes the rest.
  if (stored && settingsWriting_) keptSettings_ = writingSettings_;
  settingsWriting_ = false;
}

void Session::storeSettingsFile() {
  const Settings now = shortcuts_.settings();
  if (saveSettings(settingsPath_, now, programName_, &keptSettings_)) keptSettings_ = now;
}

}  // namespace console::live
