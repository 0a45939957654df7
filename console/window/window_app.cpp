#include "console/window/window_app.h"

#include <GL/freeglut.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "console/live/comforts.h"
#include "console/live/key_router.h"
#include "console/live/pacer.h"
#include "console/live/pads.h"
#include "console/settings.h"
#include "console/window/audio_out.h"
#include "console/window/game_pads.h"
#include "console/window/gl_window.h"
#include "console/window/window_platform.h"
#include "console/window/x_keyboard.h"

namespace console::window {

namespace {

// How long the shutdown waits for the game thread; a game thread stuck in a long operation
// (a slow disk) is left behind when the process ends.
constexpr double kGameStopWaitMs = 80.0;

class App {
 public:
  App(const std::function<void(ConsoleDevice&)>& game, WindowOptions options)
      : game_(game), options_(std::move(options)), comforts_({}, options_.replay) {}

  int run();

  // freeglut callbacks (main thread).
  void display() { present(); }
  void reshape(int width, int height);
  void mouse(int button, int state, int x, int y);
  void closed() { closed_ = true; }
  // An X connection is gone: end cleanly from inside Xlib's I/O error handler.
  [[noreturn]] void connectionLost();

 private:
  bool startSession();
  void openWindow();
  void loop();
  void readKeyboard();
  void padChanged(const GamePads::Change& change);
  void act(const live::KeyRouter::Actions& actions);
  void apply(const live::Effects& effects);
  void notice(std::string_view text);
  void keepSettings();
  void present();
  int pollTimeoutMs();
  bool waitForGame(double ms);
  int shutdown();
  int exitStatus(int gameStatus) const;

  const std::function<void(ConsoleDevice&)>& game_;
  WindowOptions options_;
  AudioOut audio_;
  WindowPlatform platform_{audio_};
  live::Pacer pacer_{platform_};
  ConsoleDevice con_{pacer_};
  live::KeyRouter router_;
  live::Comforts comforts_;
  // The values the settings file was last read with or written with: a rewrite changes only
  // the lines of the values changed since.
  Settings keptSettings_;
  // False when the settings file could not be read: it is left as it is.
  bool settingsReplaceable_ = true;
  XKeyboard keyboard_;
  GlWindow window_;
  GamePads gamePads_;
  live::Pads pads_;

  std::thread gameThread_;
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  bool gameDone_ = false;
  int gameStatus_ = 0;

  // What the window shows (main thread).
  bool closed_ = false;  // freeglut destroyed the window (the close button)
  double lastPresentMs_ = -1.0e9;
  bool repaint_ = false;
  std::array<std::uint8_t, kScreenPixels> pixels_{};
  std::optional<live::Question> question_;
  bool pausedShown_ = false;
  std::array<char, 24> notice_{};
  double noticeUntilMs_ = 0.0;
};

App* gApp = nullptr;
const char* gProgramName = "kerbo2";

void displayCallback() { gApp->display(); }
void reshapeCallback(int w, int h) { gApp->reshape(w, h); }
void mouseCallback(int button, int state, int x, int y) { gApp->mouse(button, state, x, y); }
// freeglut also closes a window left open at exit, after the App is gone.
void closeCallback() {
  if (gApp) gApp->closed();
}

int ioErrorHandler(Display*) {
  if (gApp) gApp->connectionLost();
  std::_Exit(0);
}

int errorHandler(Display* display, XErrorEvent* event) {
  char text[128];
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "%s: X error ignored: %s (request %d)\n", gProgramName, text,
               event->request_code);
  return 0;
}

int App::run() {
  // The libraries read these on their own threads, and a setenv beside a getenv can crash:
  // they are set before any thread starts, and only where the user has not chosen. Software
  // GL's helper threads wake for every frame and gain nothing on a picture this small; OpenAL
  // Soft would report every driver it tries on standard error.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  if (!keyboard_.open()) {
    const char* name = std::getenv("DISPLAY");
    if (name && *name) {
      std::fprintf(stderr, "%s: cannot open the X display %s\n", options_.programName, name);
    } else {
      std::fprintf(stderr, "%s: cannot open a window: no X display (DISPLAY is not set)\n",
                   options_.programName);
    }
    return 1;
  }
  // An output that cannot be opened is refused before anything runs.
  if (!startSession()) return 2;

  // The sound device and the game start at once: neither needs the window, and setting up GL
  // takes a while. The first frame shows as soon as the game has drawn it and GL is up.
  audio_.setGain(gainOfVolume(comforts_.settings().volume, comforts_.settings().muted));
  audio_.start(pacer_, options_.programName);
  gameThread_ = std::thread([this] {
    const int status = con_.runGame([this] { game_(con_); });
    {
      std::lock_guard lock(doneMutex_);
      gameDone_ = true;
      gameStatus_ = status;
    }
    doneCv_.notify_all();
    platform_.wakeMain();
  });

  openWindow();
  gamePads_.open(options_.programName, [this](const GamePads::Change& c) { padChanged(c); });
  loop();
  return shutdown();
}

bool App::startSession() {
  if (!options_.settingsPath.empty()) {
    const LoadedSettings loaded = loadSettings(options_.settingsPath, options_.programName);
    comforts_ = live::Comforts(loaded.settings, options_.replay);
    keptSettings_ = loaded.settings;
    settingsReplaceable_ = loaded.replaceable;
  }
  if (options_.savedGameCopy) con_.useSavedGameCopy(*options_.savedGameCopy);
  if (options_.replay) pacer_.replay(std::move(options_.replayScript));
  comforts_.prepare(con_);
  con_.setStateSource(options_.stateSource);
  const std::string* failed = nullptr;
  if (!options_.tracePath.empty() && !con_.openTrace(options_.tracePath)) {
    failed = &options_.tracePath;
  } else if (!options_.recordPath.empty() && !con_.startRecording(options_.recordPath)) {
    failed = &options_.recordPath;
  }
  if (failed) {
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", options_.programName,
                 printableText(*failed, 4096).c_str(), std::strerror(error));
  }
  return !failed;
}

int App::exitStatus(int gameStatus) const {
  // A trace or recording that could not be written whole is a failure, though the game ended
  // well (its warning was written when it failed).
  return gameStatus != 0 ? gameStatus : con_.outputFailed() ? 1 : 0;
}

void App::openWindow() {
  window_.init();
  XSetIOErrorHandler(ioErrorHandler);
  XSetErrorHandler(errorHandler);
  window_.open(options_.icons, options_.programName);
  // A zoom kept from a larger screen shrinks to what this one holds, as Ctrl+F10 would stop.
  if (const int most = window_.mostZoom(); comforts_.settings().zoom > most) {
    std::fprintf(stderr, "%s: zoom %d from the settings does not fit the %dx%d screen; using %d\n",
                 options_.programName, comforts_.settings().zoom, glutGet(GLUT_SCREEN_WIDTH),
                 glutGet(GLUT_SCREEN_HEIGHT), most);
    comforts_.fitZoom(most);
  }
  window_.setZoom(comforts_.settings().zoom);

  // The keyboard connection listens to the same window. freeglut's requests must have
  // reached the server before the window can be named on another connection.
  XSync(window_.display(), False);
  keyboard_.listen(window_.id());

  glutDisplayFunc(displayCallback);
  glutReshapeFunc(reshapeCallback);
  glutMouseFunc(mouseCallback);
  glutCloseFunc(closeCallback);
}

void App::loop() {
  constexpr std::size_t kOwnFds = 3;
  std::array<pollfd, kOwnFds + GamePads::kMaxFds> fds{};
  fds[0] = {ConnectionNumber(window_.display()), POLLIN, 0};
  fds[1] = {keyboard_.fd(), POLLIN, 0};
  fds[2] = {platform_.wakeFd(), POLLIN, 0};
  std::size_t padFds = 0;
  for (;;) {
    glutMainLoopEvent();
    if (closed_) return;
    readKeyboard();
    if (!pacer_.ending()) gamePads_.read(&fds[kOwnFds], padFds);
    padFds = 0;
    // A close shortcut.
    if (pacer_.ending()) return;
    platform_.clearWake();
    {
      std::lock_guard lock(doneMutex_);
      if (gameDone_) return;
    }
    // What the window shows besides the game's screen.
    const std::optional<live::Question> question = pacer_.question();
    const bool questionChanged = question.has_value() != question_.has_value() ||
                                 (question && (question->caption != question_->caption ||
                                               question->text != question_->text));
    if (questionChanged) {
      question_ = question;
      repaint_ = true;
    }
    if (pacer_.showsPaused() != pausedShown_) {
      pausedShown_ = !pausedShown_;
      repaint_ = true;
    }
    if (notice_[0] != 0 && platform_.wallMs() >= noticeUntilMs_) {
      notice_[0] = 0;
      repaint_ = true;
    }
    // A new screen is shown at once, but no more than once a display refresh.
    if (repaint_ ||
        (pacer_.screenWaiting() && platform_.wallMs() - lastPresentMs_ >= live::Pacer::kFrameMs)) {
      present();
    }
    window_.holdSize(platform_.wallMs());
    if (XPending(window_.display()) > 0 || keyboard_.pending()) continue;
    padFds = gamePads_.fds(&fds[kOwnFds], GamePads::kMaxFds);
    poll(fds.data(), kOwnFds + padFds, pollTimeoutMs());
  }
}

void App::readKeyboard() {
  XKeyboard::Event event;
  while (!pacer_.ending() && keyboard_.next(event)) {
    const live::Routing routing = pacer_.routing();
    switch (event.kind) {
      case XKeyboard::Event::Kind::keyDown:
        act(router_.keyDown(event.key, routing));
        break;
      case XKeyboard::Event::Kind::keyUp:
        act(router_.keyUp(event.key.id, routing));
        break;
      case XKeyboard::Event::Kind::letGo:
        act(router_.letGo());
        break;
      case XKeyboard::Event::Kind::focusLost:
        act(router_.focusLost(routing));
        break;
    }
  }
}

void App::padChanged(const GamePads::Change& change) {
  live::Pads::Events events;
  switch (change.kind) {
    case GamePads::Change::Kind::connected:
      events = pads_.connect(change.id);
      break;
    case GamePads::Change::Kind::removed:
      events = pads_.remove(change.id);
      break;
    case GamePads::Change::Kind::state:
      // A pad plays only while the window has the keyboard, as the keys do.
      if (keyboard_.away()) return;
      events = pads_.update(change.id, change.state, pacer_.routing(), con_.keyBindings());
      break;
  }
  for (const live::PadKey& key : events) {
    const live::Routing routing = pacer_.routing();
    act(key.down ? router_.keyDown(key.event, routing) : router_.keyUp(key.event.id, routing));
  }
  if (!events.noticeText().empty()) notice(events.noticeText());
}

void App::act(const live::KeyRouter::Actions& actions) {
  for (const live::Action& action : actions) {
    if (action.kind != live::Action::Kind::shortcut) {
      pacer_.act(action);
      continue;
    }
    apply(comforts_.apply(action.shortcut, {window_.mostZoom(), window_.fullScreen(), true}));
  }
}

void App::apply(const live::Effects& effects) {
  if (effects.fullScreen) {
    window_.setFullScreen(*effects.fullScreen);
    repaint_ = true;
  }
  if (effects.zoom) window_.setZoom(*effects.zoom);
  if (effects.gain) audio_.setGain(*effects.gain);
  if (effects.replayRate) pacer_.setRate(*effects.replayRate);
  if (effects.input) pacer_.push(*effects.input);
  if (!effects.noticeText().empty()) notice(effects.noticeText());
  if (effects.keepSettings) keepSettings();
}

void App::notice(std::string_view text) {
  const std::size_t length = std::min(text.size(), notice_.size() - 1);
  std::copy_n(text.data(), length, notice_.data());
  notice_[length] = 0;
  noticeUntilMs_ = platform_.wallMs() + live::kNoticeMs;
  repaint_ = true;
}

void App::keepSettings() {
  if (!options_.settingsPath.empty() && settingsReplaceable_ &&
      saveSettings(options_.settingsPath, comforts_.settings(), options_.programName,
                   &keptSettings_))
    keptSettings_ = comforts_.settings();
}

int App::pollTimeoutMs() {
  const double now = platform_.wallMs();
  double wait = -1;
  auto sooner = [&wait](double ms) { wait = wait < 0 ? ms : std::min(wait, ms); };
  if (notice_[0] != 0) sooner(noticeUntilMs_ - now);
  if (pacer_.screenWaiting()) sooner(lastPresentMs_ + live::Pacer::kFrameMs - now);
  if (const std::optional<double> size = window_.nextSizeRequestMs()) sooner(*size - now);
  return wait < 0 ? -1 : static_cast<int>(std::ceil(std::max(0.0, wait)));
}

void App::present() {
  if (pacer_.takeScreen(pixels_)) {
    const bool first = !window_.shown();
    window_.upload(pixels_);
    if (first) {
      if (options_.reportFirstFrame) {
        std::fprintf(stderr, "%s: first frame after %.1f ms\n", options_.programName,
                     platform_.wallMs());
      }
      if (comforts_.settings().fullScreen) window_.setFullScreen(true);
      if (const auto said = comforts_.startNotice(); said[0] != 0) notice(said.data());
    }
  }
  window_.paint(question_ ? &*question_ : nullptr, notice_.data(), pausedShown_);
  lastPresentMs_ = platform_.wallMs();
  repaint_ = false;
}

void App::reshape(int width, int height) {
  window_.reshaped(width, height);
  repaint_ = true;
}

void App::mouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN || !question_) return;
  const int answer = window_.buttonAt(*question_, x, y);
  if (answer >= 0) pacer_.answer(answer == 1);
}

bool App::waitForGame(double ms) {
  std::unique_lock lock(doneMutex_);
  return doneCv_.wait_for(lock, std::chrono::duration<double, std::milli>(ms),
                          [this] { return gameDone_; });
}

int App::shutdown() {
  // Every way out: the game stops at its next step (a wait or the question ends at once), the
  // sound is cut, and the process ends.
  pacer_.requestEnd();
  const bool stopped = waitForGame(kGameStopWaitMs);
  audio_.stop();
  if (!stopped) {
    // The window goes now: a game thread held in the kernel (a read of a hanging disk) keeps
    // the process, and with it its X connections, alive past _Exit until the read returns.
    // (freeglut would only take the window down at its next event loop pass.)
    if (!closed_) XDestroyWindow(window_.display(), window_.id());
    XSync(window_.display(), False);
    std::fflush(nullptr);
    std::_Exit(exitStatus(0));
  }
  gameThread_.join();
  if (!closed_) glutDestroyWindow(glutGetWindow());
  keyboard_.close();
  gamePads_.close();
  std::lock_guard lock(doneMutex_);
  return exitStatus(gameStatus_);
}

void App::connectionLost() {
  std::fprintf(stderr, "%s: the connection to the X display was lost; ending\n",
               options_.programName);
  pacer_.requestEnd();
  waitForGame(kGameStopWaitMs);
  audio_.stop();
  std::fflush(nullptr);
  std::_Exit(exitStatus(0));
}

}  // namespace

int runWindowed(const std::function<void(ConsoleDevice&)>& game, WindowOptions options) {
  gProgramName = options.programName;
  auto app = std::make_unique<App>(game, std::move(options));
  gApp = app.get();
  const int status = app->run();
  gApp = nullptr;
  return status;
}

}  // namespace console::window
