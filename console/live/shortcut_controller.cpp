#include "console/live/shortcut_controller.h"

#include <cstdio>

namespace console::live {

namespace {

template <class... Args>
void say(std::array<char, 24>& notice, const char* format, Args... args) {
  std::snprintf(notice.data(), notice.size(), format, args...);
}

}  // namespace

std::array<char, 24> ShortcutController::startNotice() const {
  std::array<char, 24> notice{};
  if (!replaying_ && settings_.speed != 1.0) say(notice, "Speed %gx", settings_.speed);
  return notice;
}

ShortcutEffects ShortcutController::apply(Shortcut shortcut, const Room& room) {
  ShortcutEffects effects;
  switch (shortcut) {
    case Shortcut::toggleFullScreen:
      effects.fullScreen = !room.fullScreen;
      if (room.keepsFullScreen) {
        settings_.fullScreen = *effects.fullScreen;
        effects.keepSettings = true;
      }
      break;
    case Shortcut::zoomOut:
    case Shortcut::zoomIn: {
      const int most = std::max(1, room.mostZoom);
      const int step = shortcut == Shortcut::zoomIn ? 1 : -1;
      settings_.zoom = std::clamp(std::clamp(settings_.zoom, 1, most) + step, 1, most);
      effects.zoom = settings_.zoom;
      say(effects.notice, "Zoom %dx", settings_.zoom);
      effects.keepSettings = true;
      break;
    }
    case Shortcut::slower:
    case Shortcut::faster: {
      const bool faster = shortcut == Shortcut::faster;
      if (replaying_) {
        // A replay keeps the speeds it was played at; these keys change how fast it is shown.
        effects.viewer = faster ? ViewerCommand::faster : ViewerCommand::slower;
        break;
      }
      settings_.speed = nextPlaySpeed(settings_.speed, faster);
      Input speed;
      speed.kind = Input::Kind::speed;
      speed.speed = settings_.speed;
      effects.input = speed;
      say(effects.notice, "Speed %gx", settings_.speed);
      effects.keepSettings = true;
      break;
    }
    case Shortcut::volumeDown:
    case Shortcut::volumeUp: {
      const int step = shortcut == Shortcut::volumeUp ? kVolumeStep : -kVolumeStep;
      settings_.volume = std::clamp(settings_.volume + step, 0, 100);
      settings_.muted = false;
      effects.gain = gainOfVolume(settings_.volume, settings_.muted);
      say(effects.notice, "Volume %d%%", settings_.volume);
      effects.keepSettings = true;
      break;
    }
    case Shortcut::toggleMute:
      settings_.muted = !settings_.muted;
      effects.gain = gainOfVolume(settings_.volume, settings_.muted);
      say(effects.notice, "%s", settings_.muted ? "Sound off" : "Sound on");
      effects.keepSettings = true;
      break;
    case Shortcut::close:
    case Shortcut::none:
      break;
  }
  return effects;
}

}  // namespace console::live
