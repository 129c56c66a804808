/*
 * Records sound through SDL and serves the alcCapture calls. SDL's thread delivers packets to
 * CaptureCallback; TakePacket converts them to 16-bit mono at 16000 Hz and writes them to a ring,
 * from which CaptureSamples reads on the caller's side. The ring's own lock joins the two threads,
 * while atomic flags tell the callback to stop or to record silence. A selected back end lists and
 * opens devices; with SDL, a name must be in the latest listing before it can be opened.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "os/Mutex.h"

namespace {
constexpr uint32_t kNoResult = 0x80004005u;  // SDL gives no result code: the generic failure
constexpr int32_t kMaxConverted = 2048;

// Names stored one after another, each with its terminator, and an empty name at the end.
// SdlOpenCaptureDevice searches this same buffer.
char g_names[1024];

void SDLCALL CaptureCallback(void* userdata, Uint8* stream, int len) {
  auto* device = static_cast<ALCdevice_capture_sdl*>(userdata);
  const int32_t frameBytes = device->captureChannels * device->captureBits / 8;
  if (frameBytes <= 0 || device->stopFlag.load(std::memory_order_acquire)) return;
  // A packet larger than the raw area is taken in chunks that fit.
  const int32_t most = int32_t(sizeof device->raw) / frameBytes;
  int32_t frames = len / frameBytes;
  const Uint8* p = stream;
  while (frames > 0) {
    const int32_t n = frames < most ? frames : most;
    device->TakePacket(p, n);
    p += size_t(n) * size_t(frameBytes);
    frames -= n;
  }
}
}  // namespace

// ---------------------------------------------------------------- ring

CaptureRing::CaptureRing(int32_t size)
    : data_(new (std::nothrow) uint8_t[size_t(size > 1 ? size : 2)]()), size_(data_ ? (size > 1 ? size : 2) : 0) {
  // Sizes below 2 are raised to 2. If the allocation failed, size_ is 0, and the methods test for
  // that before using it as a divisor.
  Mutex_Create(&lock_, "CaptureRing");
}

CaptureRing::~CaptureRing() {
  delete[] data_;
  Mutex_Destroy(lock_);
}

int32_t CaptureRing::Readable() {
  MutexLock hold(lock_);
  // Adding size_ keeps the sum from going negative after a wrap: with size 8, write 2 and read 6,
  // it gives (8 + 2 - 6) % 8 = 4.
  return size_ ? (size_ + write_ - read_) % size_ : 0;
}

int32_t CaptureRing::Writable() {
  MutexLock hold(lock_);
  // One byte stays free, so equal positions can only mean empty. An empty ring of 8 takes 7.
  return size_ ? (size_ + read_ - write_ - 1) % size_ : 0;
}

int32_t CaptureRing::Read(void* destination, int32_t length) {
  if (!destination || length <= 0) return 0;
  MutexLock hold(lock_);
  if (!size_) return 0;
  // Worked out here rather than through Readable, so that the count and the copy fall under one
  // hold of the lock.
  const int32_t readable = (size_ + write_ - read_) % size_;
  const int32_t n = length < readable ? length : readable;
  // The copy splits where the data wraps: with size 8, read at 6 and n of 4, two bytes come from
  // the end and two from the start.
  const int32_t first = n < size_ - read_ ? n : size_ - read_;
  auto* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, data_ + read_, size_t(first));
  std::memcpy(out + first, data_, size_t(n - first));
  read_ = (read_ + n) % size_;
  return n;
}

int32_t CaptureRing::Write(const void* source, int32_t length) {
  if (!source || length <= 0) return 0;
  MutexLock hold(lock_);
  if (!size_) return 0;
  // When space runs short, the tail of the new data is dropped and unread data is kept. An empty
  // ring of 8 has 7 bytes free, which rounds down to 6.
  const int32_t writable = (size_ + read_ - write_ - 1) % size_;
  int32_t n = length < writable ? length : writable;
  n &= ~1;  // whole samples
  const int32_t first = n < size_ - write_ ? n : size_ - write_;
  const auto* in = static_cast<const uint8_t*>(source);
  std::memcpy(data_ + write_, in, size_t(first));
  std::memcpy(data_, in + first, size_t(n - first));
  write_ = (write_ + n) % size_;
  return n;
}

// ---------------------------------------------------------------- conversion

int32_t Capture_ConvertPacket(const uint8_t* raw, int32_t frames, int32_t channels, int32_t bits, int32_t rate,
                              int16_t* out) {
  // Returns the number of samples written to out, or 0 when the packet is refused. 16-bit mono is
  // copied as it is; 32-bit float goes through the resampler below.
  if (!raw || !out || frames <= 0) return 0;
  if (channels == 1 && bits == 16) {
    if (frames > kMaxConverted) return 0;
    std::memcpy(out, raw, size_t(frames) * 2);
    return frames;
  }
  if ((channels != 1 && channels != 2) || bits != 32) {
    std::printf("Unhandled input format : %d channels, %d bits per sample\n", channels, bits);
    return 0;
  }
  // Input frames per output sample, with 14 fraction bits. 48000 Hz gives 49152, exactly 3 frames;
  // 44100 Hz gives 45158, about 2.76.
  const uint32_t step = uint32_t(float(rate) / 16000.0f * 16384.0f);
  if (step == 0) return 0;
  int32_t count = 0;
  uint32_t position = 0, fraction = 0;
  while (position < uint32_t(frames)) {
    // At 8000 Hz each frame is used twice, so 1024 frames just fit in 2048 samples and 1025 make
    // the whole packet fail.
    if (count == kMaxConverted) return 0;  // more than the converted area holds: nothing
    float in[2];
    std::memcpy(in, raw + size_t(position) * size_t(channels) * 4, size_t(channels) * 4);
    out[count++] = channels == 1 ? int16_t(in[0] * 32767.0f) : int16_t((in[0] * 32767.0f + in[1] * 32767.0f) * 0.5f);
    // Whole frames move the position and the rest carries over. At 44100 Hz the first step moves 2
    // and leaves 12390; the next sum, 57548, moves 3, so frames 0, 2 and 5 are picked.
    position += (fraction + step) >> 14;
    fraction = (fraction + step) & 0x3FFF;
  }
  return count;
}

// ---------------------------------------------------------------- device

ALCdevice_capture_ring::~ALCdevice_capture_ring() {
  FreeRing();
  // Released with free, so the name must come from strdup or malloc.
  std::free(name);
}

void ALCdevice_capture_ring::FreeRing() {
  delete Ring();
  // Cleared because CaptureClose frees the ring and the base destructor then calls this again.
  block = nullptr;
}

int32_t ALCdevice_capture_ring::CaptureSamples(void* destination, int32_t count) {
  CaptureRing* ring = Ring();
  // The count is in samples, but the result is in bytes, two for each sample.
  return ring && count > 0 ? ring->Read(destination, count * 2) : 0;
}

int32_t ALCdevice_capture_ring::AvailableSamples() {
  CaptureRing* ring = Ring();
  return ring ? ring->Readable() / 2 : 0;
}

// SDL's thread uses this object's members, so it must be finished before they are destroyed.
ALCdevice_capture_sdl::~ALCdevice_capture_sdl() { CaptureClose(); }

void ALCdevice_capture_sdl::TakePacket(const uint8_t* data, int32_t frames) {
  const size_t bytes = size_t(frames) * size_t(captureChannels) * size_t(captureBits / 8);
  if (bytes > sizeof raw) return;
  if (capturing.load(std::memory_order_acquire)) {
    std::memcpy(raw, data, bytes);
  } else {
    std::memset(raw, 0, bytes);  // drained while stopped: silence reaches the ring
  }
  const int32_t n = Capture_ConvertPacket(raw, frames, captureChannels, captureBits, captureRate, converted);
  if (CaptureRing* ring = Ring(); ring && n > 0) ring->Write(converted, n * 2);
}

void ALCdevice_capture_sdl::CaptureOpen(int32_t rate, int32_t frames) {
  if (deviceId) return;
  if (!subsystem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::printf("m_pDevice->Activate failed with return 0x%08x\n", kNoResult);
      return;
    }
    // Remembers that one subsystem reference is held, so that CaptureClose gives back exactly one,
    // even if the open below fails.
    subsystem = true;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = CaptureCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL may change the rate and the channel count but not the sample format, so samples arrive as
  // 32-bit floats.
  deviceId = SDL_OpenAudioDevice(name, 1, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (deviceId && have.channels > 2) {
    SDL_CloseAudioDevice(deviceId);  // more than stereo: let SDL fold it to mono
    deviceId = SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (!deviceId) {
    std::printf("m_pDevice->Activate failed with return 0x%08x\n", kNoResult);
    return;
  }
  captureRate = rate;
  captureChannels = 1;
  captureBits = 32;
  if (have.freq != want.freq || have.channels != want.channels) {
    std::printf("m_pAudioClient->GetMixFormat failed, using closest match\n");
    captureRate = have.freq;
    captureChannels = have.channels;
  }
  // Two bytes per sample: 32000 frames make 64000 bytes, 2 seconds at 16000 Hz. SDL opens devices
  // paused, so the ring and the format fields are in place before the first callback.
  block = new CaptureRing(frames * 2);
  SDL_PauseAudioDevice(deviceId, 0);
}

void ALCdevice_capture_sdl::CaptureClose() {
  if (deviceId) {
    SDL_PauseAudioDevice(deviceId, 1);
    // Makes a callback still in flight return early. The flag is lowered only after the close has
    // waited for the thread, and the ring is freed after that.
    stopFlag.exchange(true);
    SDL_CloseAudioDevice(deviceId);  // waits for SDL's capture thread
    stopFlag.exchange(false);
    deviceId = 0;
  }
  if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem = false;
  FreeRing();
}

// ---------------------------------------------------------------- names and the library calls

namespace {

const char* SdlListCaptureDevices() {
  std::memset(g_names, 0, sizeof g_names);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::printf("CoCreateInstance failed with return 0x%08x\n", kNoResult);
    return g_names;
  }
  const int count = SDL_GetNumAudioDevices(1);
  // A negative count also skips the loop, leaving an empty list.
  if (count < 0) std::printf("gpCaptureDevice->GetCount has failed with return 0x%08x\n", kNoResult);
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    const char* n = SDL_GetAudioDeviceName(i, 1);
    if (!n) {
      std::printf("g_pCaptureDeviceCollection->Item %d failed with return 0x%08x\n", i, kNoResult);
      continue;
    }
    const size_t len = std::strlen(n);
    if (len == 0) continue;  // an empty name would end the list
    // Leaves room for the name's terminator and the empty name that ends the list: from an empty
    // buffer, 1022 characters fit and 1023 do not.
    if (used + len >= sizeof g_names - 1) {
      std::printf("out of space for device string %d\n", i);
      break;
    }
    std::memcpy(g_names + used, n, len + 1);
    used += len + 1;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return g_names;
}

ALCdevice_struct* SdlOpenCaptureDevice(const char* name) {
  bool found = false;
  // A null name skips the search and ends up as not found.
  for (const char* n = g_names; name && *n; n += std::strlen(n) + 1)
    if (std::strcmp(n, name) == 0) found = true;
  if (!found) {
    std::printf("could not find device %s\n", name ? name : "(null)");
    return nullptr;
  }
  auto* device = new ALCdevice_capture_sdl();
  device->name = strdup(name);
  device->CaptureOpen(16000, 32000);
  // CaptureOpen returns nothing, so success is read from the two things it sets. On failure the
  // destructor gives back whatever was acquired.
  if (device->deviceId && device->block) return device;
  delete device;
  return nullptr;
}

}  // namespace

namespace {
CaptureBackend g_backend = kCaptureSdl;
}  // namespace

void SetCaptureBackend(CaptureBackend backend) { g_backend = backend; }

const char* ListCaptureDevices() {
  switch (g_backend) {
    case kCaptureSdl: return SdlListCaptureDevices();
    case kCaptureManual: return ManualCapture_List();
    case kCaptureNull: break;
  }
  // Two zero bytes are enough for an empty list.
  std::memset(g_names, 0, 2);
  return g_names;
}

ALCdevice_struct* OpenCaptureDevice(const char* name) {
  switch (g_backend) {
    case kCaptureSdl: return SdlOpenCaptureDevice(name);
    case kCaptureManual: return ManualCapture_Open(name);
    case kCaptureNull: break;
  }
  std::printf("could not find device %s\n", name ? name : "(null)");
  return nullptr;
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t /*frequency*/, int32_t /*format*/,
                                       int32_t /*bufferSize*/) {
  return OpenCaptureDevice(name);
}

void alcCaptureStart(ALCdevice_struct* device) {
  if (device) device->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* device) {
  if (device) device->CaptureStop();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
  if (device) device->CaptureSamples(buffer, samples);
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  // A null device counts as closed.
  if (!device) return true;
  device->CaptureStop();
  device->CaptureClose();
  delete device;  // nothing uses a closed capture device again
  return true;
}
