#include <SDL.h>

#include <cstring>

#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/Device.h"
#include "audio/al/Mixer.h"

namespace {
// About one period of a shared-mode endpoint at 48000 Hz.
constexpr Uint16 kPeriodFrames = 512;

int32_t FloatFormatFor(int32_t channels) {
  switch (channels) {
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return AL_FORMAT_MONO_FLOAT32;
  }
}

void SDLCALL RenderCallback(void* userdata, Uint8* stream, int len) {
  auto* device = static_cast<ALCdevice_sdl*>(userdata);
  std::memset(stream, 0, size_t(len));
  const int32_t frameBytes = device->channelCount * 4;
  const int32_t frames = frameBytes > 0 ? len / frameBytes : 0;
  if (frames <= 0 || !device->rendering.load(std::memory_order_acquire) ||
      device->stopFlag.load(std::memory_order_acquire))
    return;
  try {
    MixSources(device, stream, frames, true);
    AdvanceSources(device, frames);
  } catch (...) {
    std::memset(stream, 0, size_t(len));  // nothing may unwind into SDL's thread
  }
}
}  // namespace

ALCdevice_struct* CreateSdlOutputDevice() { return new ALCdevice_sdl(); }

ALCdevice_sdl::~ALCdevice_sdl() {
  StopThread();
  if (deviceId) SDL_CloseAudioDevice(deviceId);
  deviceId = 0;
  if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem = false;
}

void ALCdevice_sdl::Open(const char* /*name*/) {
  if (!subsystem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      AudioLib_SetError(alcGetCurrentContext(), AL_INVALID_VALUE);
      return;
    }
    subsystem = true;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;  // the mixer writes floats; SDL converts to the endpoint
  want.channels = 2;
  want.samples = kPeriodFrames;
  want.callback = RenderCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  int allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
  deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
  if (deviceId && FormatChannels(FloatFormatFor(have.channels)) != have.channels) {
    // A layout we have no speaker table for: let SDL fold it to stereo.
    SDL_CloseAudioDevice(deviceId);
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (!deviceId || have.freq <= 0) {
    if (deviceId) SDL_CloseAudioDevice(deviceId);
    deviceId = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem = false;
    AudioLib_SetError(alcGetCurrentContext(), AL_INVALID_VALUE);
    return;
  }
  frequency = have.freq;
  channelCount = have.channels;
  format = FloatFormatFor(have.channels);
  periodFrames = have.samples;
}

void ALCdevice_sdl::Start() {
  if (deviceId) SDL_PauseAudioDevice(deviceId, 0);
}

void ALCdevice_sdl::Stop() {
  if (deviceId) SDL_PauseAudioDevice(deviceId, 1);
}

void ALCdevice_sdl::StartThread() {
  if (deviceId) rendering.store(true, std::memory_order_release);
}

void ALCdevice_sdl::StopThread() {
  if (!deviceId || !rendering.load()) return;
  stopFlag.exchange(true);
  rendering.store(false, std::memory_order_release);
  // The callback runs under the device lock: once we hold it, no block is being mixed.
  SDL_LockAudioDevice(deviceId);
  SDL_UnlockAudioDevice(deviceId);
  stopFlag.exchange(false);
}
