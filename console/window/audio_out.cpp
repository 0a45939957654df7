#include "console/window/audio_out.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace console::window {

namespace {

ALCdevice* asDevice(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* asContext(void* p) { return static_cast<ALCcontext*>(p); }

// ALSA's error handler (snd_lib_error_set_handler), which OpenAL Soft does not reach: set in
// the library OpenAL Soft loads too, while no OpenAL thread runs yet, and put back once the
// device is open, so that what ALSA reports while the sound plays still shows.
void dropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

class AlsaReportsOff {
 public:
  AlsaReportsOff() {
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library_)
      setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_) setHandler_(dropAlsaReport);
  }
  ~AlsaReportsOff() {
    restore();
    if (library_) dlclose(library_);
  }
  AlsaReportsOff(const AlsaReportsOff&) = delete;
  AlsaReportsOff& operator=(const AlsaReportsOff&) = delete;
  // ALSA reports on standard error again.
  void restore() {
    if (setHandler_) setHandler_(nullptr);
    setHandler_ = nullptr;
  }

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

}  // namespace

void AudioOut::start(TakeBlock take, const char* programName) {
  take_ = std::move(take);
  thread_ = std::thread([this, programName] { run(programName); });
}

void AudioOut::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

void AudioOut::cut() {
  cut_.store(true);
  wake();
}

void AudioOut::setGain(double gain) {
  gain_.store(gain);
  wake();
}

void AudioOut::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void AudioOut::run(const char* programName) {
  const bool opened = open(programName);
  std::unique_lock lock(mutex_);
  for (;;) {
    lock.unlock();
    double untilFree = -1;
    if (opened) {
      untilFree = feed();
    } else {
      // Without a device the blocks are taken and dropped, so the stream never fills.
      ToneBlock dropped;
      cut_.store(false);
      while (take_(dropped)) {
      }
    }
    lock.lock();
    if (stopping_) break;
    if (!woken_) {
      if (untilFree < 0) {
        wake_.wait(lock, [this] { return woken_ || stopping_; });
      } else {
        wake_.wait_for(lock, std::chrono::duration<double, std::milli>(untilFree),
                       [this] { return woken_ || stopping_; });
      }
    }
    woken_ = false;
    if (stopping_) break;
  }
  lock.unlock();
  if (opened) close();
}

bool AudioOut::open(const char* programName) {
  // OpenAL Soft's own reports are off (ALSOFT_LOGLEVEL, set before the program's threads
  // start); ALSA reports every device it is asked for and does not find on standard error, so
  // its reports go nowhere while the device is sought. The player gets one line from us instead
  // when no device opens.
  AlsaReportsOff alsaQuiet;
  ALCdevice* device = alcOpenDevice(nullptr);
  alsaQuiet.restore();
  if (!device) {
    if (!std::exchange(saidSilent_, true))
      std::fprintf(stderr, "%s: no audio device could be opened; running without sound\n",
                   programName);
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (!std::exchange(saidSilent_, true))
      std::fprintf(stderr, "%s: the audio device could not be set up; running without sound\n",
                   programName);
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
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
    return false;
  }
  device_ = device;
  context_ = context;
  free_ = buffers_;
  freeCount_ = kBuffers;
  return true;
}

double AudioOut::feed() {
  if (cut_.exchange(false)) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    free_ = buffers_;
    freeCount_ = kBuffers;
    blockHeld_ = false;
  }
  const double gain = gain_.load();
  if (gain != appliedGain_) {
    alListenerf(AL_GAIN, static_cast<ALfloat>(gain));
    appliedGain_ = gain;
  }
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && freeCount_ < kBuffers) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    free_[freeCount_++] = buffer;
  }
  int queued = 0;
  for (;;) {
    if (!blockHeld_) blockHeld_ = take_(block_);
    if (!blockHeld_ || freeCount_ == 0) break;
    const ALuint buffer = free_[--freeCount_];
    alBufferData(buffer, AL_FORMAT_STEREO16, block_.samples.data(),
                 static_cast<ALsizei>(block_.frames * 2 * sizeof(std::int16_t)), kSampleRate);
    framesIn_[indexOf(buffer)] = block_.frames;
    alSourceQueueBuffers(source_, 1, &buffer);
    blockHeld_ = false;
    ++queued;
  }
  if (queued > 0) {
    // A source that played everything it had has stopped cleanly (each tone ends at a zero
    // crossing): the new tone starts it again at once. It may have run dry only after the
    // buffers were counted above; a stopped source counts all of them as processed, and
    // starting it again would play them once more, so the ones before the new tone go first.
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
      for (int played = kBuffers - freeCount_ - queued; played > 0; --played) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        free_[freeCount_++] = buffer;
      }
      alSourcePlay(source_);
    }
  }
  if (!blockHeld_) return -1;
  // A block waits for a buffer: wake when the one playing now has ended.
  ALint offset = 0, playing = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(source_, AL_BUFFER, &playing);
  const int frames = framesIn_[indexOf(static_cast<ALuint>(playing))];
  const int left = std::max(0, frames - static_cast<int>(offset));
  return 1000.0 * left / kSampleRate + 1.0;
}

int AudioOut::indexOf(unsigned buffer) const {
  for (int i = 0; i < kBuffers; ++i) {
    if (buffers_[i] == buffer) return i;
  }
  return 0;
}

void AudioOut::close() {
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
