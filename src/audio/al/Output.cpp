/*
 * Opens and closes the audio output device and fills the table that spreads a sound over the
 * speakers by direction. A device comes from the registered factory; the null device takes over
 * when there is none or a start-up step fails. InitPanning runs before the device thread starts:
 * it picks a layout by format, writes 512 rows of gains and then sets the channel order. OpenAudio
 * keeps the open context in file-level state, which CloseAudio uses to take everything down.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"

namespace {
// The panning search needs angleOrder and degrees to match entry by entry, with degrees ascending.
// outputOrder holds the same speakers in the sequence of the output channels.
struct Layout {
  int32_t count;            // N, the LFE included
  int32_t panned;           // speakers in angle order, the LFE excluded
  int32_t angleOrder[9];    // speakers in ascending angle, then the LFE
  float degrees[9];
  int32_t outputOrder[9];
  bool reorder;             // mono and stereo keep their list
};

const Layout kMono = {1, 1, {kSpeakerFrontCentre}, {0}, {kSpeakerFrontCentre}, false};
const Layout kStereo = {2, 2, {kSpeakerFrontLeft, kSpeakerFrontRight}, {-90, 90},
                        {kSpeakerFrontLeft, kSpeakerFrontRight}, false};
const Layout kQuad = {4, 4,
                      {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackRight},
                      {-135, -45, 45, 135},
                      {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight},
                      true};
const Layout k51 = {6, 5,
                    {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontCentre, kSpeakerFrontRight,
                     kSpeakerBackRight, kSpeakerLfe},
                    {-110, -30, 0, 30, 110},
                    {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLfe,
                     kSpeakerBackLeft, kSpeakerBackRight},
                    true};
const Layout k61 = {7, 6,
                    {kSpeakerSideLeft, kSpeakerFrontLeft, kSpeakerFrontCentre, kSpeakerFrontRight,
                     kSpeakerSideRight, kSpeakerBackCentre, kSpeakerLfe},
                    {-90, -30, 0, 30, 90, 180},
                    {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLfe,
                     kSpeakerBackCentre, kSpeakerSideLeft, kSpeakerSideRight},
                    true};
const Layout k71 = {8, 7,
                    {kSpeakerBackLeft, kSpeakerSideLeft, kSpeakerFrontLeft, kSpeakerFrontCentre,
                     kSpeakerFrontRight, kSpeakerSideRight, kSpeakerBackRight, kSpeakerLfe},
                    {-150, -90, -30, 0, 30, 90, 150},
                    {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLfe,
                     kSpeakerBackLeft, kSpeakerBackRight, kSpeakerSideLeft, kSpeakerSideRight},
                    true};

const Layout* LayoutOf(int32_t format) {
  switch (format) {
    case 0x1100: case 0x1101: case 0x10010: return &kMono;
    case 0x1102: case 0x1103: case 0x10011: return &kStereo;
    case 0x1204: case 0x1205: case 0x1206: return &kQuad;
    case 0x120A: case 0x120B: case 0x120C: return &k51;
    case 0x120D: case 0x120E: case 0x120F: return &k61;
    case 0x1210: case 0x1211: case 0x1212: return &k71;
    default: return nullptr;
  }
}

constexpr float kPi = 3.1415927f;

OutputDeviceFactory g_factory = nullptr;
bool g_audioOpen = false;
AudioContext* g_openContext = nullptr;

// Reading the error also clears it, so each call judges only what ran since the last one.
bool StepFailed() { return alGetError() != AL_NO_ERROR; }
}  // namespace

void ALCdevice_struct::SetOutputChannelOrder() {
  // Replaces the angle order that InitPanning wrote. Panning rows are indexed by speaker, not by
  // channel, so they stay valid after the change.
  const Layout* layout = LayoutOf(format);
  if (!layout || !layout->reorder) return;
  for (int32_t i = 0; i < 9; ++i) speakers[i] = i < layout->count ? layout->outputOrder[i] : 0;
}

void InitPanning(ALCdevice_struct* device) {
  if (!device) return;
  // Cleared before the format is looked up, so an unknown format gives zero rows while
  // layoutChannels and speakers keep their values.
  std::memset(device->panning, 0, sizeof device->panning);
  const Layout* layout = LayoutOf(device->format);
  if (!layout) return;
  device->layoutChannels = layout->count;
  for (int32_t i = 0; i < 9; ++i) device->speakers[i] = i < layout->count ? layout->angleOrder[i] : 0;

  const int32_t n = layout->panned;
  float a[9];
  for (int32_t i = 0; i < n; ++i) a[i] = layout->degrees[i] * kPi / 180.0f;
  for (int32_t p = 0; p < 512; ++p) {
    float* row = device->panning[p];
    // A single speaker has no neighbour to share with, so it takes full gain in each row.
    if (n == 1) {
      row[layout->angleOrder[0]] = 1.0f;
      continue;
    }
    // Four quadrants of 128 rows, clockwise from straight ahead. Within one, r / (128 - r) is the
    // tangent of the angle: row 64 gives atan(64 / 64), 45 degrees. Quadrants 2 and 3 use negative
    // angles, so row 256 starts at -180 and row 384 at -90.
    int32_t q = p / 128, r = p % 128;
    float t = std::atan(float(r) / float(128 - r));
    float theta = q == 0 ? t : q == 1 ? t + kPi / 2 : q == 2 ? t - kPi : t - kPi / 2;
    bool placed = false;
    for (int32_t i = 0; i < n - 1; ++i) {
      if (a[i] <= theta && theta < a[i + 1]) {
        // Maps the gap between two neighbours onto 0 to 90 degrees; cos and sin squared add to 1,
        // so the power stays constant. In stereo, row 0 lies halfway from -90 to 90: alpha is 45
        // degrees and both gains are about 0.707.
        float alpha = (theta - a[i]) * (kPi / 2) / (a[i + 1] - a[i]);
        row[layout->angleOrder[i]] = std::cos(alpha);
        row[layout->angleOrder[i + 1]] = std::sin(alpha);
        placed = true;
        break;
      }
    }
    if (!placed) {
      // The direction lies in the gap from the last speaker round to the first. For 5.1, row 256
      // is -180, below -110, so it becomes 180. The gap is -110 + 360 - 110 = 140 degrees and
      // alpha is 70 * 90 / 140 = 45, so both back speakers share equally.
      if (theta < a[0]) theta += 2 * kPi;
      float alpha = (theta - a[n - 1]) * (kPi / 2) / (a[0] + 2 * kPi - a[n - 1]);
      row[layout->angleOrder[n - 1]] = std::cos(alpha);
      row[layout->angleOrder[0]] = std::sin(alpha);
    }
  }
  device->SetOutputChannelOrder();
}

void SetOutputDeviceFactory(OutputDeviceFactory factory) { g_factory = factory; }

ALCdevice_struct* OpenOutputDevice() {
  alGetError();  // a stale error must not fail the first step
  ALCdevice_struct* device = g_factory ? g_factory() : nullptr;
  if (device) {
    bool failed = false;
    device->Open("null");
    failed = StepFailed();
    if (!failed) {
      InitPanning(device);
      failed = StepFailed();
    }
    if (!failed) {
      device->Start();
      failed = StepFailed();
    }
    if (!failed) {
      device->StartThread();
      failed = StepFailed();
    }
    if (!failed) return device;
    // Both stops run whichever step failed, so they must cope with a device that never started.
    device->StopThread();
    device->Stop();
    delete device;
  }
  std::printf("Could not initialize audio output device.  Falling back to use dummy output.\n");
  ALCdevice_struct* fallback = new ALCdevice_null();
  fallback->Open("null");
  InitPanning(fallback);
  fallback->Start();
  fallback->StartThread();
  return fallback;
}

bool OpenAudio(const char* name, const int32_t* attributes) {
  // Name and attributes must be both null or both set, and a second open is refused until
  // CloseAudio.
  if (g_audioOpen || ((name == nullptr) != (attributes == nullptr))) return false;
  ALCdevice_struct* device = OpenOutputDevice();
  if (!device) return false;
  AudioContext* context = alcCreateContext(device);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  g_openContext = context;
  g_audioOpen = true;
  return true;
}

void CloseAudio() {
  if (!g_audioOpen) return;
  // The device is looked up through the context, so this must come before the context is
  // destroyed.
  ALCdevice_struct* device = alcGetContextsDevice(g_openContext);
  if (device) alcCloseDevice(device);  // the device thread stops before the context goes
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(g_openContext);
  g_openContext = nullptr;
  g_audioOpen = false;
}

bool alcCloseDevice(ALCdevice_struct* device) {
  if (!device) return true;
  device->StopThread();
  device->Stop();
  delete device;
  return true;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out) {
  // An unsupported parameter leaves the output untouched; a null device reads as 0 samples.
  if (param != ALC_CAPTURE_SAMPLES) {
    std::printf("RUDidoZo alcGetIntegerv currently does not support parameter %d\n", param);
    return;
  }
  if (!out || size < 1) return;
  out[0] = device ? device->AvailableSamples() : 0;
}

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
  switch (param) {
    case ALC_CAPTURE_DEVICE_SPECIFIER:
      if (device) {
        std::printf("RUDidoZo alcGetString currently does not support getting the name of a device\n");
        return nullptr;
      }
      return ListCaptureDevices();
    case ALC_DEVICE_SPECIFIER:
      return device ? "RUDidoZO Device" : nullptr;
    default:
      return nullptr;
  }
}
