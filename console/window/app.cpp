#include "console/window/app.h"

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

#include "console/live/session.h"
#include "console/live/settings.h"
#include "console/window/audio_out.h"
#include "console/window/game_pads.h"
#include "console/window/gl_window.h"
#include "console/window/platform.h"
#include "console/window/x_keyboard.h"

namespace console::window {

namespace {

// How long the shutdown waits for the game thread; a game thread stuck in a long operation
// (a slow disk) is left behind when the process ends.
constexpr double kGameStopWaitMs = 80.0;
// How long a replay's timeline shows after the pointer moved or a viewer key was pressed, and
// how often it is drawn anew meanwhile while the replay plays.
constexpr double kTimelineShownMs = 2000.0;
constexpr double kTimelineRedrawMs = 100.0;

class App final : public live::View {
 public:
  App(ResumableGame& game, WindowOptions options) : game_(game), options_(std::move(options)) {}

  int run();

  // freeglut callbacks (main thread).
  void display() { present(); }
  void reshape(int width, int height);
  void mouse(int button, int state, int x, int y);
  void closed() { closed_ = true; }
  // An X connection is gone: end cleanly from inside Xlib's I/O error handler.
  [[noreturn]] void connectionLost();

  // ---- live::View (main thread).
  live::Room room() override { return {window_.mostZoom(), window_.fullScreen(), true}; }
  void setZoom(int zoom) override { window_.setZoom(zoom); }
  void setFullScreen(bool on) override {
    window_.setFullScreen(on);
    repaint_ = true;
  }
  void setGain(double gain) override { audio_.setGain(gain); }
  void notice(std::string_view text) override;
  void storeSettings() override { session_->storeSettingsFile(); }
  void showTimeline() override {
    timelineUntilMs_ = platform_.wallMs() + kTimelineShownMs;
    repaint_ = true;
  }

  // The pointer moved, a button held or not.
  void motion(int x, int y);

 private:
  bool startSession();
  // The player left the replay: a fresh game in the same window, on the player's own files.
  void startFreshGame();
  void startGame();
  void openWindow();
  void loop();
  void readKeyboard();
  void padChanged(const GamePads::Change& change);
  void present();
  int pollTimeoutMs();
  bool waitForGame(double ms);
  int shutdown();

  ResumableGame& game_;
  WindowOptions options_;
  AudioOut audio_;
  WindowPlatform platform_{audio_};
  std::unique_ptr<live::Session> session_ = std::make_unique<live::Session>(platform_, *this);
  XKeyboard keyboard_;
  GlWindow window_;
  GamePads gamePads_;

  std::thread gameThread_;
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  bool gameDone_ = false;
  int exitStatus_ = 0;

  // What the window shows (main thread).
  bool closed_ = false;  // freeglut destroyed the window (the close button)
  double lastPresentMs_ = -1.0e9;
  bool repaint_ = false;
  std::array<std::uint8_t, kScreenPixels> pixels_{};
  std::optional<live::Question> question_;
  bool pausedShown_ = false;
  std::array<char, 24> notice_{};
  double noticeUntilMs_ = 0.0;
  // A replay's timeline shows until then; a drag on it seeks.
  double timelineUntilMs_ = 0.0;
  bool dragging_ = false;
};

App* gApp = nullptr;
const char* gProgramName = "kerbo2";

void displayCallback() { gApp->display(); }
void reshapeCallback(int w, int h) { gApp->reshape(w, h); }
void mouseCallback(int button, int state, int x, int y) { gApp->mouse(button, state, x, y); }
void motionCallback(int x, int y) { gApp->motion(x, y); }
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
  startGame();
  openWindow();
  gamePads_.open(options_.programName, [this](const GamePads::Change& c) { padChanged(c); });
  loop();
  return shutdown();
}

void App::startGame() {
  audio_.setGain(live::gainOfVolume(session_->settings().volume, session_->settings().muted));
  audio_.start([this](ToneBlock& block) { return session_->backend().takeToneBlockNow(block); },
               options_.programName);
  gameThread_ = std::thread([this] {
    const int status = session_->run(game_);
    {
      std::lock_guard lock(doneMutex_);
      gameDone_ = true;
      exitStatus_ = status;
    }
    doneCv_.notify_all();
    platform_.wakeMain();
  });
}

void App::startFreshGame() {
  // The replay's game thread has ended and the sound stops: nothing else touches the session.
  gameThread_.join();
  audio_.stop();
  gameDone_ = false;
  session_ = std::make_unique<live::Session>(platform_, *this);
  game_.resetRecords();
  // The fresh game is neither the replay nor traced or recorded: it has no output to refuse.
  options_.replay.reset();
  options_.recordPath.clear();
  options_.tracePath.clear();
  startSession();
  window_.setTitle("Untitled");
  timelineUntilMs_ = 0;
  dragging_ = false;
  repaint_ = true;
  startGame();
}

bool App::startSession() {
  live::SessionStart start;
  start.programName = options_.programName;
  start.settingsPath = options_.settingsPath;
  if (!options_.settingsPath.empty())
    start.settings = live::loadSettings(options_.settingsPath, options_.programName);
  start.replay = std::move(options_.replay);
  start.recordPath = options_.recordPath;
  start.tracePath = options_.tracePath;
  start.stateSource = options_.stateSource;
  OutputRefused refused;
  if (session_->start(std::move(start), refused)) return true;
  reportOutputRefused(options_.programName, refused);
  return false;
}

void App::openWindow() {
  window_.init();
  XSetIOErrorHandler(ioErrorHandler);
  XSetErrorHandler(errorHandler);
  window_.open(options_.icons, options_.programName);
  // A zoom kept from a larger screen shrinks to what this one holds, as Ctrl+F10 would stop.
  if (const int most = window_.mostZoom(); session_->settings().zoom > most) {
    std::fprintf(stderr, "%s: zoom %d from the settings does not fit the %dx%d screen; using %d\n",
                 options_.programName, session_->settings().zoom, glutGet(GLUT_SCREEN_WIDTH),
                 glutGet(GLUT_SCREEN_HEIGHT), most);
    session_->fitZoom(most);
  }
  window_.setZoom(session_->settings().zoom);
  if (session_->replaying()) {
    const std::string title = "Replaying " + options_.replayName;
    window_.setTitle(title.c_str());
  }

  // The keyboard connection listens to the same window. freeglut's requests must have
  // reached the server before the window can be named on another connection.
  XSync(window_.display(), False);
  keyboard_.listen(window_.id());

  glutDisplayFunc(displayCallback);
  glutReshapeFunc(reshapeCallback);
  glutMouseFunc(mouseCallback);
  glutMotionFunc(motionCallback);
  glutPassiveMotionFunc(motionCallback);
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
    if (!session_->ending()) gamePads_.read(&fds[kOwnFds], padFds);
    padFds = 0;
    // A close shortcut.
    if (session_->ending()) return;
    platform_.clearWake();
    {
      std::unique_lock lock(doneMutex_);
      if (gameDone_) {
        if (!session_->leftReplay()) return;
        lock.unlock();
        startFreshGame();
        continue;
      }
    }
    // What the window shows besides the game's screen.
    const std::optional<live::Question> question = session_->backend().question();
    const bool questionChanged = question.has_value() != question_.has_value() ||
                                 (question && (question->caption != question_->caption ||
                                               question->text != question_->text));
    if (questionChanged) {
      question_ = question;
      repaint_ = true;
    }
    if (session_->backend().showsPaused() != pausedShown_) {
      pausedShown_ = !pausedShown_;
      repaint_ = true;
    }
    if (notice_[0] != 0 && platform_.wallMs() >= noticeUntilMs_) {
      notice_[0] = 0;
      repaint_ = true;
    }
    // A timeline shown moves with the replay, and goes when its time is up.
    if (timelineUntilMs_ > 0 && (platform_.wallMs() >= timelineUntilMs_ ||
                                 platform_.wallMs() - lastPresentMs_ >= kTimelineRedrawMs)) {
      if (platform_.wallMs() >= timelineUntilMs_ && !dragging_) timelineUntilMs_ = 0;
      repaint_ = true;
    }
    // A new screen is shown at once, but no more than once a display refresh.
    if (repaint_ || (session_->backend().screenWaiting() &&
                     platform_.wallMs() - lastPresentMs_ >= live::LiveBackend::kFrameMs)) {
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
  while (!session_->ending() && keyboard_.next(event)) {
    switch (event.kind) {
      case XKeyboard::Event::Kind::keyDown:
        session_->keyDown(event.key);
        break;
      case XKeyboard::Event::Kind::keyUp:
        session_->keyUp(event.key.id);
        break;
      case XKeyboard::Event::Kind::letGo:
        session_->keysLetGo();
        break;
      case XKeyboard::Event::Kind::focusLost:
        session_->focusLost();
        break;
    }
  }
}

void App::padChanged(const GamePads::Change& change) {
  switch (change.kind) {
    case GamePads::Change::Kind::connected:
      session_->padConnected(change.id);
      break;
    case GamePads::Change::Kind::removed:
      session_->padRemoved(change.id);
      break;
    case GamePads::Change::Kind::state:
      // A pad plays only while the window has the keyboard, as the keys do.
      if (!keyboard_.away()) session_->padState(change.id, change.state);
      break;
  }
}

void App::notice(std::string_view text) {
  const std::size_t length = std::min(text.size(), notice_.size() - 1);
  std::copy_n(text.data(), length, notice_.data());
  notice_[length] = 0;
  noticeUntilMs_ = platform_.wallMs() + live::kNoticeMs;
  repaint_ = true;
}

int App::pollTimeoutMs() {
  const double now = platform_.wallMs();
  double wait = -1;
  auto sooner = [&wait](double ms) { wait = wait < 0 ? ms : std::min(wait, ms); };
  if (notice_[0] != 0) sooner(noticeUntilMs_ - now);
  if (timelineUntilMs_ > 0)
    sooner(std::min(timelineUntilMs_, lastPresentMs_ + kTimelineRedrawMs) - now);
  if (session_->backend().screenWaiting())
    sooner(lastPresentMs_ + live::LiveBackend::kFrameMs - now);
  if (const std::optional<double> size = window_.nextSizeRequestMs()) sooner(*size - now);
  return wait < 0 ? -1 : static_cast<int>(std::ceil(std::max(0.0, wait)));
}

void App::present() {
  if (session_->backend().takeScreen(pixels_)) {
    const bool first = !window_.shown();
    window_.upload(pixels_);
    if (first) {
      if (options_.reportFirstFrame) {
        std::fprintf(stderr, "%s: first frame after %.1f ms\n", options_.programName,
                     platform_.wallMs());
      }
      if (session_->settings().fullScreen) window_.setFullScreen(true);
      if (const auto said = session_->startNotice(); said[0] != 0) notice(said.data());
    }
  }
  TimelineView timeline;
  const live::Viewer* viewer = session_->viewer();
  if (viewer && timelineUntilMs_ > 0) {
    timeline.state = viewer->state();
    if (timeline.state.ready) timeline.marks = &viewer->marks();
  }
  window_.paint(question_ ? &*question_ : nullptr, notice_.data(), pausedShown_,
                timeline.marks ? &timeline : nullptr);
  lastPresentMs_ = platform_.wallMs();
  repaint_ = false;
}

void App::reshape(int width, int height) {
  window_.reshaped(width, height);
  repaint_ = true;
}

void App::mouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON) return;
  if (state != GLUT_DOWN) {
    dragging_ = false;
    return;
  }
  if (question_) {
    const int answer = window_.buttonAt(*question_, x, y);
    if (answer >= 0) session_->answer(answer == 1);
    return;
  }
  // A click on a replay's timeline takes it to that moment, and a drag along it follows.
  live::Viewer* viewer = session_->viewer();
  if (!viewer || timelineUntilMs_ == 0 || !viewer->state().ready) return;
  if (const std::optional<double> ms = window_.timelineMomentAt(x, y, viewer->state().endMs)) {
    dragging_ = true;
    viewer->seek(*ms);
  }
  showTimeline();
}

void App::motion(int x, int) {
  live::Viewer* viewer = session_->viewer();
  if (!viewer) return;
  showTimeline();
  if (!dragging_ || !viewer->state().ready) return;
  const double endMs = viewer->state().endMs;
  // A drag off the strip still follows the pointer along the track.
  const std::optional<double> ms = window_.timelineMomentAt(x, window_.timelineTopY(), endMs);
  if (ms) viewer->seek(*ms);
}

bool App::waitForGame(double ms) {
  std::unique_lock lock(doneMutex_);
  return doneCv_.wait_for(lock, std::chrono::duration<double, std::milli>(ms),
                          [this] { return gameDone_; });
}

int App::shutdown() {
  // Every way out: the game stops at its next step (a wait or the question ends at once), the
  // sound is cut, and the process ends.
  session_->close();
  const bool stopped = waitForGame(kGameStopWaitMs);
  audio_.stop();
  if (!stopped) {
    // The window goes now: a game thread held in the kernel (a read of a hanging disk) keeps
    // the process, and with it its X connections, alive past _Exit until the read returns.
    // (freeglut would only take the window down at its next event loop pass.)
    if (!closed_) XDestroyWindow(window_.display(), window_.id());
    XSync(window_.display(), False);
    std::fflush(nullptr);
    std::_Exit(session_->exitStatus(0));
  }
  gameThread_.join();
  if (!closed_) glutDestroyWindow(glutGetWindow());
  keyboard_.close();
  gamePads_.close();
  std::lock_guard lock(doneMutex_);
  return exitStatus_;
}

void App::connectionLost() {
  std::fprintf(stderr, "%s: the connection to the X display was lost; ending\n",
               options_.programName);
  session_->close();
  waitForGame(kGameStopWaitMs);
  audio_.stop();
  std::fflush(nullptr);
  std::_Exit(session_->exitStatus(0));
}

}  // namespace

int runWindowed(ResumableGame& game, WindowOptions options) {
  gProgramName = options.programName;
  auto app = std::make_unique<App>(game, std::move(options));
  gApp = app.get();
  const int status = app->run();
  gApp = nullptr;
  return status;
}

}  // namespace console::window
