#include "console/live/key_router.h"

namespace console::live {

namespace {

Action gameInput(Input::Kind kind, const KeyDown& key) {
  Action action;
  action.kind = Action::Kind::input;
  action.input.kind = kind;
  action.input.key = key;
  return action;
}

Action ofKind(Action::Kind kind) {
  Action action;
  action.kind = kind;
  return action;
}

}  // namespace

KeyRouter::Down* KeyRouter::find(KeyId id) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (down_[i].id == id) return &down_[i];
  }
  return nullptr;
}

KeyRouter::Actions KeyRouter::keyDown(const KeyEvent& event, const Routing& routing) {
  Actions actions;
  // The desktop repeats a held key as further key-downs; the game repeats held keys itself.
  if (find(event.id) || count_ == down_.size()) return actions;
  Down& down = down_[count_++];
  down = {event.id, event.key, false};

  // A modifier may begin a shortcut, so it waits for its release and reaches the game only if no
  // other key went down meanwhile.
  loneModifier_ = event.modifier;
  if (event.modifier) {
    lone_ = down;
    return actions;
  }

  const Shortcut shortcut = shortcutFor(event.key);
  if (shortcut == Shortcut::close) {
    actions.add(ofKind(Action::Kind::close));
  } else if (routing.questionOpen) {
    if (const std::optional<bool> yes = answerFor(event.key)) {
      Action answer = ofKind(Action::Kind::answer);
      answer.yes = *yes;
      actions.add(answer);
    }
  } else if (shortcut != Shortcut::none) {
    Action action = ofKind(Action::Kind::shortcut);
    action.shortcut = shortcut;
    actions.add(action);
  } else if (routing.replaying) {
    // The player's keys do not reach a replayed game; the viewer's keys are the viewer's.
    if (const std::optional<ViewerCommand> command = viewerCommandFor(event.key)) {
      Action viewer = ofKind(Action::Kind::viewer);
      viewer.viewer = *command;
      actions.add(viewer);
    }
  } else {
    down.inGame = true;
    actions.add(gameInput(Input::Kind::press, event.key));
  }
  return actions;
}

KeyRouter::Actions KeyRouter::keyUp(KeyId id, const Routing& routing) {
  Actions actions;
  if (loneModifier_ && lone_.id == id) {
    // A modifier pressed and released alone is a key-down for the waits, given now.
    loneModifier_ = false;
    if (!routing.questionOpen && !routing.replaying)
      actions.add(gameInput(Input::Kind::keyDown, lone_.key));
  }
  Down* down = find(id);
  if (!down) return actions;
  if (down->inGame) actions.add(gameInput(Input::Kind::release, down->key));
  *down = down_[--count_];
  return actions;
}

void KeyRouter::letGo(Actions& actions) {
  // Keys let go while something else has the keyboard are never seen: they are let go now.
  loneModifier_ = false;
  for (std::size_t i = 0; i < count_; ++i) {
    if (down_[i].inGame) actions.add(gameInput(Input::Kind::release, down_[i].key));
  }
  count_ = 0;
}

KeyRouter::Actions KeyRouter::letGo() {
  Actions actions;
  letGo(actions);
  return actions;
}

KeyRouter::Actions KeyRouter::focusLost(const Routing& routing) {
  Actions actions;
  letGo(actions);
  // The game waits for the player to come back; the key that resumes it is not queued.
  if (!routing.replaying) actions.add(gameInput(Input::Kind::pause, {Key::pause}));
  return actions;
}

}  // namespace console::live
