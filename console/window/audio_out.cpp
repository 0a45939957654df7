#include "console/window/audio_out.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace console::window {

namespace {

ALCdevice* asDevice(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* asContext(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

void AudioOut::open(const char* programName) {
  // OpenAL Soft and ALSA report every driver they try on standard error; without a device
  // the player gets one line from us instead.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  std::fflush(stderr);
  const int savedStderr = dup(STDERR_FILENO);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedStderr >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
  ALCdevice* device = alcOpenDevice(nullptr);
  if (savedStderr >= 0 && devNull >= 0) dup2(savedStderr, STDERR_FILENO);
  if (devNull >= 0) ::close(devNull);
  if (savedStderr >= 0) ::close(savedStderr);
  if (!device) {
    std::fprintf(stderr, "%s: no audio device could be opened; running without sound\n",
                 programName);
    return;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    std::fprintf(stderr, "%s: the audio device could not be set up; running without sound\n",
                 programName);
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  alGetError();
  alGenSources(1, &source_);
  alGenBuffers(kBuffers, buffers_.data());
  if (alGetError() != AL_NO_ERROR) {
    std::fprintf(stderr, "%s: the audio device has no source; running without sound\n",
                 programName);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  device_ = device;
  context_ = context;
  free_ = buffers_;
  freeCount_ = kBuffers;
}

void AudioOut::feed(ConsoleDevice& con, double nowMs) {
  con.serviceTones(nowMs);
  if (silent()) {
    while (con.takeToneBlock(block_, nowMs)) {
    }
    return;
  }
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && freeCount_ < kBuffers) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    free_[freeCount_++] = buffer;
  }
  bool queued = false;
  while (freeCount_ > 0 && con.takeToneBlock(block_, nowMs)) {
    const ALuint buffer = free_[--freeCount_];
    alBufferData(buffer, AL_FORMAT_STEREO16, block_.data(), static_cast<ALsizei>(sizeof block_),
                 kSampleRate);
    alSourceQueueBuffers(source_, 1, &buffer);
    queued = true;
  }
  if (queued) {
    // A stopped source (an underrun) reports every buffer as processed: start it again.
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(source_);
  }
}

bool AudioOut::playing() const {
  if (silent()) return false;
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void AudioOut::close() {
  if (silent()) return;
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alDeleteSources(1, &source_);
  alDeleteBuffers(kBuffers, buffers_.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(asContext(context_));
  alcCloseDevice(asDevice(device_));
  device_ = nullptr;
  context_ = nullptr;
}

}  // namespace console::window
