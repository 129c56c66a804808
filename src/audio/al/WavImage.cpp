/*
 * Turns PCM sound data into a library buffer. CreateBufferFromWavImage walks the chunks of a WAV
 * file held in memory and passes the first data chunk to CreateBufferFromPcm, which creates and
 * fills the buffer. Both return the buffer id, or 0 on failure.
 */
#include <cstring>

#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"

namespace {
// Built byte by byte, so alignment and host byte order do not matter.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

int32_t CreateBufferFromPcm(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t frequency) {
  int32_t format = 0;
  if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  else if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  else return 0;
  // Keep an earlier caller's error out of this call's verdict, then restore it.
  int32_t earlier = alGetError();
  int32_t id = 0;
  alGenBuffers(1, &id);
  int32_t genError = alGetError();
  if (genError != AL_NO_ERROR || id == 0) {
    if (id != 0) alDeleteBuffers(1, &id);
    // Reading the error cleared it, so it is set again for the caller to see.
    AudioLib_SetError(alcGetCurrentContext(), genError != AL_NO_ERROR ? genError : AL_INVALID_VALUE);
    return 0;
  }
  alBufferData(id, format, data, size, frequency);
  if (int32_t dataError = alGetError(); dataError != AL_NO_ERROR) {
    alDeleteBuffers(1, &id);  // a failed load leaves no empty buffer behind
    AudioLib_SetError(alcGetCurrentContext(), dataError);
    return 0;
  }
  if (earlier != AL_NO_ERROR) AudioLib_SetError(alcGetCurrentContext(), earlier);
  return id;
}

int32_t CreateBufferFromWavImage(const void* image, int32_t size) {
  if (!image || size < 12) return 0;
  const auto* p = static_cast<const uint8_t*>(image);
  const size_t total = size_t(size);
  if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return 0;
  bool haveFormat = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  size_t at = 12;
  while (at + 8 <= total) {
    const uint8_t* tag = p + at;
    size_t length = Le32(p + at + 4);
    size_t body = at + 8;
    // The loop test keeps body at or below total, so the subtraction cannot wrap.
    if (length > total - body) return 0;  // the body must lie inside the image
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      // The last field read starts at offset 14 and takes 2 bytes, hence 16.
      if (length < 16) return 0;
      uint16_t formatTag = Le16(p + body);
      channels = Le16(p + body + 2);
      rate = Le32(p + body + 4);
      bits = Le16(p + body + 14);
      if (formatTag != 1) return 0;
      haveFormat = true;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      // The format chunk must come first, since it supplies channels, bits and rate.
      if (!haveFormat || length > size_t(INT32_MAX) || rate > uint32_t(INT32_MAX)) return 0;
      return CreateBufferFromPcm(p + body, int32_t(length), channels, bits, int32_t(rate));
    }
    // Chunks start at even offsets: a 5-byte body at 20 puts the next tag at 26.
    at = body + length + (length & 1);
  }
  return 0;
}
