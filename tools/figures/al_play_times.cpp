// al_play_times: a library loaded into a program with LD_PRELOAD that notes the moment the
// program hands sound to OpenAL: "play MS" for each alSourcePlay and "queue MS" for each
// alSourceQueueBuffers, in milliseconds of the system's monotonic clock, appended to the file
// named by AL_PLAY_TIMES. It shows how long a program takes from a key to the device, free of
// the coarseness of the device's own mixing.
#include <AL/al.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int logFd = -1;

// Opened as the program loads, before it starts any thread.
__attribute__((constructor)) void openLog() {
  if (const char* path = std::getenv("AL_PLAY_TIMES"))
    logFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void note(const char* what) {
  if (logFd < 0) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[64];
  const int n =
      std::snprintf(line, sizeof line, "%s %.3f\n", what,
                    1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6);
  [[maybe_unused]] const ssize_t written = ::write(logFd, line, static_cast<std::size_t>(n));
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

AL_API void AL_APIENTRY alSourcePlay(ALuint source) {
  static const auto real = next<void (*)(ALuint)>("alSourcePlay");
  note("play");
  real(source);
}

AL_API void AL_APIENTRY alSourceQueueBuffers(ALuint source, ALsizei count, const ALuint* buffers) {
  static const auto real = next<void (*)(ALuint, ALsizei, const ALuint*)>("alSourceQueueBuffers");
  note("queue");
  real(source, count, buffers);
}

}  // extern "C"
