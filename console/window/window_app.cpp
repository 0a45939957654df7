#include "console/window/window_app.h"

// GLEW must come before any other GL header.
#include <GL/glew.h>
// (a separate block, so that include sorting keeps it first)
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "console/window/audio_out.h"
#include "console/window/key_map.h"
#include "console/window/painter.h"
#include "console/window/window_backend.h"

namespace console::window {

namespace {

// The main thread's timer: polls what the other threads left in atomics.
constexpr int kTimerMs = 12;
constexpr double kHousekeepingMs = 16.0;
// How long the play speed stays shown over the window.
constexpr double kBannerMs = 1500.0;
// The shortest time between two requests to put the window back to 320x200.
constexpr double kResizeRequestMs = 250.0;
// How long queued sound may still play when the game ends by itself.
constexpr double kDrainMs = 600.0;

class App {
 public:
  App(const std::function<void(ConsoleDevice&)>& game, const WindowOptions& options)
      : game_(game), options_(options) {}

  int run();

  // freeglut callbacks (main thread).
  void display();
  void reshape(int width, int height);
  void keyboard(unsigned char key);
  void special(int key);
  void mouse(int button, int state, int x, int y);
  void closed();
  void tick();
  // The X connection is gone: end cleanly from inside Xlib's I/O error handler.
  [[noreturn]] void connectionLost();

 private:
  void handleKey(const KeyDown& key);
  void answerQuestion(const KeyDown& key);
  void changeSpeed(bool faster);
  void pollKeyConnection();
  void leave();
  void stopThreads();
  void housekeeping();

  const std::function<void(ConsoleDevice&)>& game_;
  WindowOptions options_;
  WindowBackend backend_;
  ConsoleDevice con_{backend_};
  AudioOut audio_;
  Painter painter_;

  // A second connection to the X server that sees the key presses freeglut drops: Pause,
  // Break, Scroll Lock (standing in for Pause) and Caps Lock.
  Display* keyDisplay_ = nullptr;
  bool pauseHeld_ = false;

  std::thread gameThread_;
  std::thread housekeepingThread_;
  std::thread audioThread_;
  std::atomic<bool> audioOpened_{false};
  std::atomic<bool> gameDone_{false};
  std::atomic<int> gameStatus_{0};

  bool leaving_ = false;
  bool closedByUser_ = false;  // the close button or a close shortcut, not the game's own end
  bool havePicture_ = false;
  bool firstShown_ = false;
  bool fullScreen_ = false;
  int windowWidth_ = 640;
  int windowHeight_ = 400;
  double lastResizeRequestMs_ = -1.0e9;
  bool questionShown_ = false;
  Question question_;
  std::string banner_;
  double bannerUntilMs_ = 0.0;
};

App* gApp = nullptr;
const char* gProgramName = "kerbo2";

void displayCallback() { gApp->display(); }
void reshapeCallback(int w, int h) { gApp->reshape(w, h); }
void keyboardCallback(unsigned char key, int, int) { gApp->keyboard(key); }
void specialCallback(int key, int, int) { gApp->special(key); }
void keyUpCallback(unsigned char, int, int) {}
void specialUpCallback(int, int, int) {}
void mouseCallback(int button, int state, int x, int y) { gApp->mouse(button, state, x, y); }
void closeCallback() { gApp->closed(); }
void timerCallback(int) { gApp->tick(); }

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

KeyDown keyDownOf(Key key, unsigned state) {
  KeyDown down;
  down.key = key;
  down.shift = (state & ShiftMask) != 0;
  down.ctrl = (state & ControlMask) != 0;
  down.alt = (state & Mod1Mask) != 0;
  return down;
}

int App::run() {
  keyDisplay_ = XOpenDisplay(nullptr);
  if (!keyDisplay_) {
    const char* name = std::getenv("DISPLAY");
    if (name && *name) {
      std::fprintf(stderr, "%s: cannot open the X display %s\n", options_.programName, name);
    } else {
      std::fprintf(stderr, "%s: cannot open a window: no X display (DISPLAY is not set)\n",
                   options_.programName);
    }
    return 1;
  }

  // The game and the housekeeping start at once: neither needs the window, and setting up
  // GL takes a while. Opening the sound device can take a while too (OpenAL tries its
  // drivers in turn), so it has a thread of its own; the housekeeping feeds it once open.
  audioThread_ = std::thread([this] {
    audio_.open(options_.programName);
    audioOpened_.store(true, std::memory_order_release);
  });
  housekeepingThread_ = std::thread([this] { housekeeping(); });
  gameThread_ = std::thread([this] {
    const int status = con_.runGame([this] { game_(con_); });
    gameStatus_.store(status);
    gameDone_.store(true);
  });

  int argc = 1;
  char name[] = "kerbo2";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  XSetIOErrorHandler(ioErrorHandler);
  XSetErrorHandler(errorHandler);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
  glutInitWindowSize(640, 400);
  glutInitWindowPosition(0, 0);
  glutCreateWindow("Untitled");
  glutIgnoreKeyRepeat(0);

  glewExperimental = GL_TRUE;
  if (const GLenum status = glewInit(); status != GLEW_OK) {
    std::fprintf(stderr, "%s: GLEW: %s\n", options_.programName,
                 reinterpret_cast<const char*>(glewGetErrorString(status)));
  }
  painter_.init();
  painter_.resize(windowWidth_, windowHeight_);

  // The second connection listens to the same window. freeglut's requests must have reached
  // the server before the window can be named on another connection.
  const Window window = glXGetCurrentDrawable();
  XSync(glXGetCurrentDisplay(), False);
  XSelectInput(keyDisplay_, window, KeyPressMask | KeyReleaseMask);
  XkbSetDetectableAutoRepeat(keyDisplay_, True, nullptr);
  XSync(keyDisplay_, False);

  glutDisplayFunc(displayCallback);
  glutReshapeFunc(reshapeCallback);
  glutKeyboardFunc(keyboardCallback);
  glutSpecialFunc(specialCallback);
  glutKeyboardUpFunc(keyUpCallback);
  glutSpecialUpFunc(specialUpCallback);
  glutMouseFunc(mouseCallback);
  glutCloseFunc(closeCallback);

  glutTimerFunc(kTimerMs, timerCallback, 0);
  glutMainLoop();  // returns after glutLeaveMainLoop or the close button; the window is gone

  const bool endedByItself = gameDone_.load() && !closedByUser_;
  stopThreads();
  if (endedByItself && !audio_.silent()) {
    // Let what the game queued last play out (bounded), so that no tone is cut.
    const double end = backend_.elapsedMs() + kDrainMs;
    while (backend_.elapsedMs() < end) {
      audio_.feed(con_, backend_.elapsedMs() + 1000.0);
      if (!audio_.playing()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  audio_.close();
  XCloseDisplay(keyDisplay_);
  keyDisplay_ = nullptr;
  return gameDone_.load() ? gameStatus_.load() : 0;
}

void App::stopThreads() {
  con_.requestStop();
  backend_.wakeAll();
  if (gameThread_.joinable()) gameThread_.join();
  if (housekeepingThread_.joinable()) housekeepingThread_.join();
  if (audioThread_.joinable()) audioThread_.join();
}

void App::connectionLost() {
  std::fprintf(stderr, "%s: the connection to the X display was lost; ending\n",
               options_.programName);
  stopThreads();
  audio_.close();
  std::fflush(nullptr);
  std::_Exit(0);
}

void App::housekeeping() {
  double next = backend_.elapsedMs();
  for (int cycle = 0; !backend_.ending(); ++cycle) {
    const double now = backend_.elapsedMs();
    if (audioOpened_.load(std::memory_order_acquire)) audio_.feed(con_, now);
    if (cycle % 2 == 1) backend_.makeFrame();
    next += kHousekeepingMs;
    if (next < now) next = now + kHousekeepingMs;  // fell behind: start afresh
    backend_.sleepUntil(next);
  }
}

void App::leave() {
  if (leaving_) return;
  leaving_ = true;
  glutLeaveMainLoop();
}

void App::tick() {
  if (leaving_) return;
  if (con_.stopRequested() || gameDone_.load()) {
    leave();
    return;
  }
  pollKeyConnection();
  if (leaving_) return;

  bool repaint = backend_.frameReady();
  Question question;
  const bool open = backend_.questionOpen(&question);
  if (open != questionShown_ ||
      (open && (question.caption != question_.caption || question.text != question_.text))) {
    questionShown_ = open;
    question_ = open ? question : Question{};
    repaint = true;
  }
  if (!banner_.empty() && backend_.elapsedMs() >= bannerUntilMs_) {
    banner_.clear();
    repaint = true;
  }
  // A size put back too soon after the last request waits for a later repaint.
  if (firstShown_ && !fullScreen_ &&
      (windowWidth_ != kScreenWidth || windowHeight_ != kScreenHeight) &&
      backend_.elapsedMs() - lastResizeRequestMs_ >= kResizeRequestMs) {
    repaint = true;
  }
  if (repaint) glutPostRedisplay();
  glutTimerFunc(kTimerMs, timerCallback, 0);
}

void App::display() {
  if (const Frame* frame = backend_.takeNewFrame()) {
    painter_.upload(*frame);
    havePicture_ = true;
  }
  painter_.paint(questionShown_ ? &question_ : nullptr, banner_);
  glutSwapBuffers();
  if (havePicture_ && !firstShown_) {
    firstShown_ = true;
    if (options_.reportFirstFrame) {
      std::fprintf(stderr, "%s: first frame after %.1f ms\n", options_.programName,
                   backend_.elapsedMs());
    }
  }
  // One window pixel per screen pixel once the picture shows; any other size is put back.
  if (firstShown_ && !fullScreen_ &&
      (windowWidth_ != kScreenWidth || windowHeight_ != kScreenHeight)) {
    // At most a few requests a second, so that a window manager that insists on another size
    // cannot drive a loop of reshapes and repaints.
    const double now = backend_.elapsedMs();
    if (now - lastResizeRequestMs_ >= kResizeRequestMs) {
      lastResizeRequestMs_ = now;
      glutReshapeWindow(kScreenWidth, kScreenHeight);
    }
  }
}

void App::reshape(int width, int height) {
  windowWidth_ = width;
  windowHeight_ = height;
  painter_.resize(width, height);
  glutPostRedisplay();
}

void App::keyboard(unsigned char key) {
  // A Pause sent before this key has reached the second connection already: take it first,
  // so that the two connections keep the order of the presses.
  pollKeyConnection();
  handleKey(keyDownFromCharacter(key, Modifiers::fromGlut(glutGetModifiers())));
}

void App::special(int key) {
  pollKeyConnection();
  if (const auto down = keyDownFromSpecial(key, Modifiers::fromGlut(glutGetModifiers())))
    handleKey(*down);
}

void App::handleKey(const KeyDown& key) {
  if (leaving_) return;
  const bool closeShortcut = (key.key == Key::f4 && key.alt) || key.key == Key::breakKey ||
                             (key.key == Key::pause && key.ctrl);
  if (closeShortcut) {
    closedByUser_ = true;
    con_.keyDown(key);  // requests the end
    leave();
    return;
  }
  if (backend_.questionOpen()) {
    answerQuestion(key);
    return;
  }
  switch (windowCommandFor(key)) {
    case WindowCommand::toggleFullScreen:
      fullScreen_ = !fullScreen_;
      glutFullScreenToggle();
      glutPostRedisplay();
      return;
    case WindowCommand::slower:
      changeSpeed(false);
      return;
    case WindowCommand::faster:
      changeSpeed(true);
      return;
    case WindowCommand::none:
      break;
  }
  con_.keyDown(key);
}

void App::answerQuestion(const KeyDown& key) {
  if (key.alt) return;
  if (key.key == Key::enter ||
      (key.key == Key::character && (key.character == 'y' || key.character == 'Y'))) {
    backend_.answer(true);
  } else if (key.key == Key::escape ||
             (key.key == Key::character && (key.character == 'n' || key.character == 'N'))) {
    backend_.answer(false);
  }
}

void App::changeSpeed(bool faster) {
  const double speed = nextPlaySpeed(con_.playSpeedFactor(), faster);
  con_.setPlaySpeedFactor(speed);
  char text[32];
  std::snprintf(text, sizeof text, "Speed %gx", speed);
  banner_ = text;
  bannerUntilMs_ = backend_.elapsedMs() + kBannerMs;
  glutPostRedisplay();
}

void App::mouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN || !questionShown_) return;
  const View& v = painter_.view();
  const int sx = static_cast<int>(std::floor(static_cast<double>(x - v.left) / v.scale));
  const int sy = static_cast<int>(std::floor(static_cast<double>(y - v.top) / v.scale));
  const int button_ = BoxLayout::of(question_).buttonAt(sx, sy);
  if (button_ >= 0) backend_.answer(button_ == 1);
}

void App::closed() {
  // The close button: freeglut destroys the window and glutMainLoop returns.
  closedByUser_ = true;
  con_.requestStop();
  leaving_ = true;
}

void App::pollKeyConnection() {
  while (!leaving_ && XPending(keyDisplay_) > 0) {
    XEvent event;
    XNextEvent(keyDisplay_, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const KeySym plain = XLookupKeysym(&event.xkey, 0);
    char chars[8];
    KeySym typed = NoSymbol;
    XLookupString(&event.xkey, chars, sizeof chars, &typed, nullptr);
    // Pause, and Scroll Lock standing in for it on keyboards without one; with Ctrl (or as
    // the Break keysym some keyboards give) they are Break.
    const bool pauseKey =
        plain == XK_Pause || plain == XK_Scroll_Lock || plain == XK_Break || typed == XK_Break;
    if (event.type == KeyRelease) {
      if (pauseKey) pauseHeld_ = false;
      continue;
    }
    if (pauseKey) {
      if (pauseHeld_) continue;  // auto-repeat of a held Pause
      pauseHeld_ = true;
      const bool breakKey =
          plain == XK_Break || typed == XK_Break || (event.xkey.state & ControlMask);
      handleKey(keyDownOf(breakKey ? Key::breakKey : Key::pause, event.xkey.state));
    } else if (plain == XK_Caps_Lock) {
      handleKey(keyDownOf(Key::modifier, event.xkey.state));
    }
  }
}

}  // namespace

int runWindowed(const std::function<void(ConsoleDevice&)>& game, const WindowOptions& options) {
  gProgramName = options.programName;
  auto app = std::make_unique<App>(game, options);
  gApp = app.get();
  const int status = app->run();
  gApp = nullptr;
  return status;
}

}  // namespace console::window
