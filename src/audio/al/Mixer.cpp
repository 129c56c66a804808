#include "audio/al/Mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"
#include "audio/al/PlaybackEndTracker.h"
#include "os/Mutex.h"
#include "runtime/memory/MemoryManager.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kMaxStep = 1073741824.0f;  // 65536 source frames per output frame

struct Vec3 {
  float x, y, z;
};
Vec3 V(const float* p) { return {p[0], p[1], p[2]}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalise(Vec3 a) {
  float len = Length(a);
  if (!(len > 0.0f)) return a;
  return {a.x / len, a.y / len, a.z / len};
}

// ---------------------------------------------------------------- block log
// Written by the device thread, read by the overlay on the main thread: both under the
// lock, and each block is copied into the log so that the reader never sees the device's
// buffer being refilled.
struct BlockLog {
  MixBlockRecord* records = nullptr;
  std::vector<uint8_t>* copies = nullptr;  // one per record slot
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t highWater = 0;
};
BlockLog g_log;
std::mutex g_logMutex;

void LogBlock(void* out, int32_t frames, int32_t channels, int32_t bytes) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_log.count == g_log.capacity) {
    int32_t grown = std::max(2, g_log.capacity * 3 / 2);
    void* p = KF_REALLOC(g_log.records, size_t(grown) * sizeof(MixBlockRecord));
    if (!p) return;
    g_log.records = static_cast<MixBlockRecord*>(p);
    auto* copies = new std::vector<uint8_t>[size_t(grown)];
    for (int32_t i = 0; i < g_log.capacity; ++i) copies[i].swap(g_log.copies[i]);
    delete[] g_log.copies;
    g_log.copies = copies;
    g_log.capacity = grown;
  }
  std::vector<uint8_t>& copy = g_log.copies[g_log.count];
  const size_t size = out && frames > 0 && channels > 0 && bytes > 0 ? size_t(frames) * size_t(channels) * size_t(bytes) : 0;
  copy.assign(static_cast<const uint8_t*>(out), static_cast<const uint8_t*>(out) + size);
  g_log.records[g_log.count++] = {size ? copy.data() : nullptr, frames, channels, bytes};
  g_log.highWater = std::max(g_log.highWater, g_log.count);
}

// ---------------------------------------------------------------- readers
template <int Bytes>
float Decode(const uint8_t* p) {
  if constexpr (Bytes == 1) {
    return float(int(*p) - 128) / 128.0f;
  } else if constexpr (Bytes == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return float(v) / 32768.0f;
  } else {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

bool LoopValid(const SoundBuffer* b) { return b->loopEnd > b->loopStart && b->loopEnd <= b->frameCount; }

// The buffer queued after b on this source, when the reader may go on into it.
const SoundBuffer* Following(const SoundBuffer* b, const AudioSource* s, int32_t format) {
  if (b->queueOwner != s) return nullptr;
  const SoundBuffer* n = b->queueNext;
  if (n && n->frameCount > 0 && n->format != format) return nullptr;  // another reader's data
  return n;
}

// Four mono frames of a stretch at once: their positions follow from the fixed step, so the
// samples are decoded and interpolated as vectors, with the same operations in the same order
// as frame by frame. Moves (cur, fraction) four steps on; returns the last frame read.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
// Mono frames 0 and 1 (2 and 3) of four, each twice: the left and right samples they feed.
inline Float4 LowPairs(Float4 x) { return Float4{x[0], x[0], x[1], x[1]}; }
inline Float4 HighPairs(Float4 x) { return Float4{x[2], x[2], x[3], x[3]}; }
constexpr uint32_t kFourStepLimit = 1u << 28;  // four steps and a fraction fit in 32 bits

template <int Bytes>
Float4 Samples4(const uint8_t* data, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  if constexpr (Bytes == 4) {
    return Float4{Decode<4>(data + 4 * size_t(c0)), Decode<4>(data + 4 * size_t(c1)), Decode<4>(data + 4 * size_t(c2)),
                  Decode<4>(data + 4 * size_t(c3))};
  } else {
    auto raw = [&](uint32_t c) -> int32_t {
      if constexpr (Bytes == 1) {
        return int32_t(data[c]) - 128;
      } else {
        int16_t v;
        std::memcpy(&v, data + 2 * size_t(c), 2);
        return v;
      }
    };
    const Int4 r = {raw(c0), raw(c1), raw(c2), raw(c3)};
    // A division by a power of two, as the single decode does it: exact either way.
    return __builtin_convertvector(r, Float4) * (Bytes == 1 ? 1.0f / 128.0f : 1.0f / 32768.0f);
  }
}

// Four 16-bit frames, each paired with its partner in one 32-bit word (frame low, partner high),
// at fractions fr: (1 - t) * here + t * next.
Float4 Interpolate16(Int4 w, Int4 fr) {
#if defined(__SSE2__)
  // Both products in integers, exact (each under 2^29), then rounded once on conversion as the
  // float multiplies round them; the power-of-two scales move past the rounding unchanged.
  const Int4 pl = Int4(_mm_madd_epi16(__m128i(w), __m128i(16384 - fr)));
  const Int4 ph = Int4(_mm_madd_epi16(__m128i(w), __m128i(fr << 16)));
  return (__builtin_convertvector(pl, Float4) + __builtin_convertvector(ph, Float4)) * 0x1p-29f;
#else
  const Float4 t = __builtin_convertvector(fr, Float4) * (1.0f / 16384.0f);
  const Float4 here = __builtin_convertvector((w << 16) >> 16, Float4) * (1.0f / 32768.0f);
  const Float4 next = __builtin_convertvector(w >> 16, Float4) * (1.0f / 32768.0f);
  return (1.0f - t) * here + t * next;
#endif
}

template <int Bytes>
uint32_t ReadFourMono(float* __restrict out, const uint8_t* data, uint32_t& cur, uint32_t& fraction, uint32_t step) {
  const uint32_t f0 = fraction, f1 = f0 + step, f2 = f1 + step, f3 = f2 + step;
  const uint32_t c0 = cur, c1 = cur + (f1 >> 14), c2 = cur + (f2 >> 14), c3 = cur + (f3 >> 14);
  const Int4 fr = {int32_t(f0 & 0x3FFF), int32_t(f1 & 0x3FFF), int32_t(f2 & 0x3FFF), int32_t(f3 & 0x3FFF)};
  Float4 r;
  if constexpr (Bytes == 2 && std::endian::native == std::endian::little) {
    // 16-bit samples: each frame and its partner with one 32-bit read.
    auto pair = [&](uint32_t c) {
      int32_t w;
      std::memcpy(&w, data + 2 * size_t(c), 4);
      return w;
    };
    r = Interpolate16(Int4{pair(c0), pair(c1), pair(c2), pair(c3)}, fr);
  } else {
    const Float4 t = __builtin_convertvector(fr, Float4) * (1.0f / 16384.0f);
    const Float4 here = Samples4<Bytes>(data, c0, c1, c2, c3);
    const Float4 next = Samples4<Bytes>(data, c0 + 1, c1 + 1, c2 + 1, c3 + 1);
    r = (1.0f - t) * here + t * next;
  }
  std::memcpy(out, &r, sizeof r);
  const uint32_t f4 = f3 + step;
  cur += f4 >> 14;
  fraction = f4 & 0x3FFF;
  return c3;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Mono 16-bit frames four at a time while the eight samples from cur on are all in the data
// (frameCount of them) and four steps move at most six frames (step at most two frames): the
// four frames and their partners are picked out of one 16-byte read by a byte shuffle.
// Returns the frames written; moves (cur, fraction) on and sets old to the last frame read.
constexpr uint32_t kShuffleStepLimit = 2u << 14;

// Hands back the fixed-point position `at` reached after k frames; old becomes the last frame
// read, one step back. Returns k.
int32_t EndGroups(uint64_t at, int32_t k, uint32_t step, uint32_t& cur, uint32_t& fraction, uint32_t& old) {
  if (k > 0) old = uint32_t((at - step) >> 14);
  cur = uint32_t(at >> 14);
  fraction = uint32_t(at & 0x3FFF);
  return k;
}

[[gnu::target("ssse3")]] int32_t ShuffleMono16(float* __restrict out, int32_t frames, const uint8_t* data,
                                               uint32_t frameCount, uint32_t& cur, uint32_t& fraction, uint32_t step,
                                               uint32_t& old) {
  const __m128i steps = _mm_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step));
  const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m128i pairBytes = _mm_set1_epi32(0x03020100);
  // The position as one fixed-point number, in a register: one add a group.
  uint64_t at = (uint64_t(cur) << 14) | fraction;
  const uint64_t group = 4 * uint64_t(step);
  int32_t k = 0;
  for (; k + 4 <= frames; k += 4, at += group) {
    const uint32_t c = uint32_t(at >> 14);
    if (c + 8 > frameCount) break;
    const Int4 f = Int4(_mm_add_epi32(_mm_set1_epi32(int32_t(at & 0x3FFF)), steps));
    const __m128i twice = _mm_srli_epi32(_mm_andnot_si128(_mm_set1_epi32(0x3FFF), __m128i(f)), 13);
    const __m128i select = _mm_add_epi8(_mm_shuffle_epi8(twice, spread), pairBytes);
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * size_t(c)));
    const Float4 r = Interpolate16(Int4(_mm_shuffle_epi8(samples, select)), f & 0x3FFF);
    std::memcpy(out + k, &r, sizeof r);
  }
  return EndGroups(at, k, step, cur, fraction, old);
}

// The same eight frames a step, in two 16-byte halves: the first four frames from the samples
// at cur, the next four from those at the fifth frame's (so the eight samples from there on
// must be in the data too).
[[gnu::target("avx2")]] int32_t ShuffleMono16Wide(float* __restrict out, int32_t frames, const uint8_t* data,
                                                  uint32_t frameCount, uint32_t& cur, uint32_t& fraction,
                                                  uint32_t step, uint32_t& old) {
  const __m256i steps = _mm256_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step), int32_t(4 * step),
                                          int32_t(5 * step), int32_t(6 * step), int32_t(7 * step));
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                          8, 8, 8, 12, 12, 12, 12);
  const __m256i pairBytes = _mm256_set1_epi32(0x03020100), mask = _mm256_set1_epi32(0x3FFF);
  const __m256i full = _mm256_set1_epi32(16384);
  const __m256 scale = _mm256_set1_ps(0x1p-29f);
  uint64_t at = (uint64_t(cur) << 14) | fraction;
  const uint64_t group = 8 * uint64_t(step);
  int32_t k = 0;
  for (; k + 8 <= frames; k += 8, at += group) {
    const uint32_t c = uint32_t(at >> 14);
    if (c + 16 > frameCount) break;
    const uint32_t fifth = uint32_t(((at & 0x3FFF) + 4 * uint64_t(step)) >> 14);
    const __m256i f = _mm256_add_epi32(_mm256_set1_epi32(int32_t(at & 0x3FFF)), steps);
    // Offsets from each half's first frame (the first lane of each half).
    const __m256i offset = _mm256_srli_epi32(f, 14);
    const __m256i within = _mm256_sub_epi32(offset, _mm256_shuffle_epi32(offset, 0));
    const __m256i select = _mm256_add_epi8(_mm256_shuffle_epi8(_mm256_add_epi32(within, within), spread), pairBytes);
    const __m256i samples = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + 2 * size_t(c + fifth)),
                                                reinterpret_cast<const __m128i*>(data + 2 * size_t(c)));
    const __m256i w = _mm256_shuffle_epi8(samples, select);
    const __m256i fr = _mm256_and_si256(f, mask);
    // As Interpolate16, eight lanes wide.
    const __m256i pl = _mm256_madd_epi16(w, _mm256_sub_epi32(full, fr));
    const __m256i ph = _mm256_madd_epi16(w, _mm256_slli_epi32(fr, 16));
    const __m256 r = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(pl), _mm256_cvtepi32_ps(ph)), scale);
    _mm256_storeu_ps(out + k, r);
  }
  return EndGroups(at, k, step, cur, fraction, old);
}

bool HasShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
bool HasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// How many frames from (cur, fraction) on, stepping by step, start below frame limit - 1: the
// frames whose partner is simply the next one.
int32_t StretchFrames(uint32_t cur, uint32_t fraction, uint32_t step, uint32_t limit) {
  if (cur + 1 >= limit) return 0;
  const uint64_t end = uint64_t(limit - 1) << 14, at = (uint64_t(cur) << 14) | fraction;
  if (step == 0) return INT32_MAX;
  const uint64_t n = (end - at + step - 1) / step;
  return n > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

template <int Ch, int Bytes>
int32_t ReadSourceT(float* out, int32_t frames, const SoundBuffer* buffer, const AudioSource* s,
                    const ALCdevice_struct* device) {
  const SoundBuffer* b = buffer;
  const int32_t format = b->format;
  uint32_t cur = s->readPosition;
  uint32_t fraction = s->fraction;
  const uint32_t step = SourceStep(s, buffer, device);
  const bool looping = s->looping;

  // A position at or past the end (an offset set to the frame count) reads on in the queue.
  while (cur >= b->frameCount) {
    const SoundBuffer* n = Following(b, s, format);
    if (!n) return 0;
    cur -= b->frameCount;
    b = n;
  }

  const SoundBuffer* pb = b;
  uint32_t pf = cur;
  auto partner = [&] {
    uint32_t next = cur + 1;
    pb = b;
    if (looping && LoopValid(b) && next >= b->loopEnd && cur < b->loopEnd) {
      pf = next - b->loopEnd + b->loopStart;
    } else if (next < b->frameCount) {
      pf = next;
    } else if (const SoundBuffer* n = Following(b, s, format); n && next - b->frameCount < n->frameCount) {
      pb = n;
      pf = next - b->frameCount;
    } else {
      pf = cur;
    }
  };
  partner();

  if (frames <= 0) return frames;

  // One output frame from frame cur of b and its partner frame pf of pb.
  auto write = [&](int32_t i, const SoundBuffer* pbuf, uint32_t pframe) {
    const float t = float(fraction) / 16384.0f;
    const auto* a = static_cast<const uint8_t*>(b->data) + size_t(cur) * (Ch * Bytes);
    const auto* p = static_cast<const uint8_t*>(pbuf->data) + size_t(pframe) * (Ch * Bytes);
    for (int c = 0; c < Ch; ++c)
      out[i * Ch + c] = (1.0f - t) * Decode<Bytes>(a + c * Bytes) + t * Decode<Bytes>(p + c * Bytes);
  };
  // One step; the frame it started from.
  auto advance = [&] {
    const uint32_t sum = fraction + step;
    fraction = sum & 0x3FFF;
    const uint32_t old = cur;
    cur += sum >> 14;
    return old;
  };

  // Below `limit` the partner is the next frame and a step neither wraps nor changes buffer.
  auto limitOf = [&](const SoundBuffer* buf) { return looping && LoopValid(buf) ? buf->loopEnd : buf->frameCount; };
  uint32_t limit = limitOf(b);
  int32_t i = 0;
  for (;;) {
    write(i, pb, pf);
    uint32_t old = advance();
    ++i;
    // The stretch where every partner is the next frame of this buffer (cur + 1 < limit before
    // each frame): the bulk of the work, with its length worked out first.
    const int32_t stretch = std::min(frames - i, StretchFrames(cur, fraction, step, limit));
    if (stretch > 0) {
      const auto* data = static_cast<const uint8_t*>(b->data);
      float* __restrict o = out + i * Ch;
      int32_t k = 0;
#if defined(__SSE2__) && defined(__x86_64__)
      if constexpr (Ch == 1 && Bytes == 2)
        if (step <= kShuffleStepLimit && HasShuffle()) {
          if (HasWideVectors()) k = ShuffleMono16Wide(o, stretch, data, b->frameCount, cur, fraction, step, old);
          k += ShuffleMono16(o + k, stretch - k, data, b->frameCount, cur, fraction, step, old);
        }
#endif
      if constexpr (Ch == 1)
        if (step <= kFourStepLimit)
          for (; k + 4 <= stretch; k += 4) old = ReadFourMono<Bytes>(o + k, data, cur, fraction, step);
      for (; k < stretch; ++k) {
        const float t = float(int32_t(fraction)) / 16384.0f;
        const uint8_t* a = data + size_t(cur) * (Ch * Bytes);
        for (int c = 0; c < Ch; ++c)
          o[k * Ch + c] = (1.0f - t) * Decode<Bytes>(a + c * Bytes) + t * Decode<Bytes>(a + (Ch + c) * Bytes);
        old = advance();
      }
      i += stretch;
    }
    if (i >= frames) return frames;
    if (looping && LoopValid(b) && cur >= b->loopEnd && old < b->loopEnd) {
      cur = (cur - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
    } else {
      while (cur >= b->frameCount) {
        const SoundBuffer* n = Following(b, s, format);
        if (!n) return i;  // the last frame of the data counts
        cur -= b->frameCount;
        b = n;
        limit = limitOf(b);
      }
    }
    partner();
  }
}

// Indexed by channels x 5 + bytes.
const SourceReader kReaders[15] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    ReadSourceT<1, 1>, ReadSourceT<1, 2>, nullptr, ReadSourceT<1, 4>,
    nullptr, ReadSourceT<2, 1>, ReadSourceT<2, 2>, nullptr, ReadSourceT<2, 4>,
};

float DistanceGain(const AudioSource* s, float dist) {
  const float ref = s->referenceDistance, mx = s->maxDistance, rf = s->rolloffFactor;
  const float clamped = std::min(mx, std::max(ref, dist));
  auto inverse = [&](float d) {
    if (ref > 0) {
      float h = (d - ref) * rf + ref;
      if (h > 0) return ref / h;
    }
    return 1.0f;
  };
  auto linear = [&](float d) {
    if (mx == ref) return 1.0f;
    return 1.0f - (std::min(mx, d) - ref) * rf / (mx - ref);
  };
  auto exponent = [&](float d) {
    if (d > 0 && ref > 0) return float(std::pow(double(d / ref), double(-rf)));
    return 1.0f;
  };
  switch (s->distanceModel) {
    case AL_INVERSE_DISTANCE: return inverse(dist);
    case AL_INVERSE_DISTANCE_CLAMPED: return ref > mx ? 1.0f : inverse(clamped);
    case AL_LINEAR_DISTANCE: return linear(dist);
    case AL_LINEAR_DISTANCE_CLAMPED: return ref > mx ? 1.0f : linear(clamped);
    case AL_EXPONENT_DISTANCE: return exponent(dist);
    case AL_EXPONENT_DISTANCE_CLAMPED: return ref > mx ? 1.0f : exponent(clamped);
    case INVERSE_DISTANCE_CLAMPED_FADE: {
      if (ref >= mx || ref <= 0) return 1.0f;
      float h = (clamped - ref) * rf + ref;
      if (h <= 0) return 1.0f;
      float fade = float(std::pow(double((mx - clamped) / (mx - ref)), double(clamped / mx)));
      return fade * ref / h;
    }
    case EXPONENT_DISTANCE_CLAMPED_FADE: {
      if (ref >= mx || ref <= 0) return 1.0f;
      float fade = float(std::pow(double((mx - clamped) / (mx - ref)), double(clamped / mx)));
      return fade * float(std::pow(double(clamped / ref), double(-rf)));
    }
    default: return 1.0f;
  }
}

int16_t ToPcm16(float v) {
  float x = v * 32768.0f;
  if (!(x == x)) return 0;
  if (x > 32767.0f) x = 32767.0f;
  if (x < -32768.0f) x = -32768.0f;
  return int16_t(x);
}
}  // namespace

uint32_t SourceStep(const AudioSource* s, const SoundBuffer* b, const ALCdevice_struct* device) {
  // A source never mixed has no doppler pitch yet; it still moves at its own pitch.
  float dp = s->dopplerPitch > 0.0f ? s->dopplerPitch : 1.0f;
  float f = dp * s->pitch * float(b->frequency) / float(device->frequency) * 16384.0f;
  if (!(f > 0.0f)) return 0;
  if (f > kMaxStep) f = kMaxStep;
  return uint32_t(f);
}

SourceReader FindSourceReader(int32_t channels, int32_t bytes) {
  if (channels < 1 || channels > 2 || bytes < 1 || bytes > 4) return nullptr;
  return kReaders[channels * 5 + bytes];
}

int32_t PanPosition(float re, float im) {
  float s = std::fabs(re) + std::fabs(im);
  int32_t p = s > 0 ? int32_t(128.0f * std::fabs(im) / s + 0.5f) : 0;
  if (re < 0) p = 256 - p;
  if (im < 0) p = 512 - p;
  return ((p % 512) + 512) % 512;
}

float StereoCoefficient(const ALCdevice_struct* device, int32_t channels, int32_t j, int32_t k) {
  const int32_t sp = device->SpeakerOf(k);
  const bool left = j == 0;
  const int32_t front = left ? kSpeakerFrontLeft : kSpeakerFrontRight;
  const int32_t back = left ? kSpeakerBackLeft : kSpeakerBackRight;
  const int32_t side = left ? kSpeakerSideLeft : kSpeakerSideRight;
  switch (channels) {
    case 1: return 0.707f;
    case 2: return sp == front ? 1.0f : 0.0f;
    case 4: return (sp == front || sp == back) ? 1.0f : 0.0f;
    case 6:
      if (sp == front || sp == back) return 1.0f;
      return sp == kSpeakerFrontCentre ? 0.707f : 0.0f;
    case 7:
      if (sp == front || sp == back) return 1.0f;
      return (sp == kSpeakerFrontCentre || sp == kSpeakerBackCentre) ? 0.707f : 0.0f;
    case 8:
      if (sp == front || sp == back) return 1.0f;
      if (sp == kSpeakerFrontCentre) return 0.707f;
      return sp == side ? 0.5f : 0.0f;
    default: return 0.0f;
  }
}

namespace {
// What one output channel gets from one source channel: the ramp over frames [0, ramp), then
// the constant gain over the rest when `constant`.
struct ChannelGain {
  float g0, inc, gain;
  int32_t ramp;
  bool constant;
};

ChannelGain PlanChannel(float coef, float start, float end, int32_t R, int32_t F) {
  ChannelGain c{};
  c.g0 = coef * start;
  const float g1 = coef * end;
  c.inc = R > 0 ? (g1 - c.g0) / float(R) : 0.0f;
  c.gain = c.g0;
  if (std::fabs(c.inc) > 1.1920929e-7f) {
    c.ramp = std::min(R, F);
    c.gain = c.ramp == R ? g1 : c.g0 + float(c.ramp) * c.inc;
  }
  c.constant = std::fabs(c.gain) > 0.001f;
  return c;
}

void AccumulateChannel(const ChannelGain& g, const float* scratch, int32_t a, int32_t j, int32_t C, int32_t k,
                       float* dst, int32_t F) {
  for (int32_t i = 0; i < g.ramp; ++i) dst[i * C + k] += (g.g0 + float(i) * g.inc) * scratch[i * a + j];
  if (g.constant)
    for (int32_t i = g.ramp; i < F; ++i) dst[i * C + k] += g.gain * scratch[i * a + j];
}

void AddTo(float* __restrict dst, Float4 v) {
  Float4 d;
  std::memcpy(&d, dst, sizeof d);
  d += v;
  std::memcpy(dst, &d, sizeof d);
}

#if defined(__SSE2__) && defined(__x86_64__)
// Frames [i, F) of a mono source at held gains, from i on eight at a time; returns the frame
// where it stopped.
[[gnu::target("avx2")]] int32_t AddHeldWide(const float* __restrict scratch, float* __restrict dst, float gl,
                                            float gr, int32_t i, int32_t F) {
  const __m256 gain = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  for (; i + 8 <= F; i += 8) {
    const __m256 x = _mm256_loadu_ps(scratch + i);
    const __m256 lo = _mm256_unpacklo_ps(x, x), hi = _mm256_unpackhi_ps(x, x);  // in-lane doubles
    float* d = dst + 2 * i;
    _mm256_storeu_ps(d, _mm256_add_ps(_mm256_loadu_ps(d), _mm256_mul_ps(gain, _mm256_permute2f128_ps(lo, hi, 0x20))));
    _mm256_storeu_ps(d + 8,
                     _mm256_add_ps(_mm256_loadu_ps(d + 8), _mm256_mul_ps(gain, _mm256_permute2f128_ps(lo, hi, 0x31))));
  }
  return i;
}
#endif

// A mono source on a stereo device, the common case: both channels in one pass wherever they
// are in the same part (ramp or constant). Each sample gets the same sum as channel by channel.
void AccumulateMonoToStereo(const ChannelGain& l, const ChannelGain& r, const float* __restrict scratch,
                            float* __restrict dst, int32_t F) {
  if (l.ramp != r.ramp) {
    AccumulateChannel(l, scratch, 1, 0, 2, 0, dst, F);
    AccumulateChannel(r, scratch, 1, 0, 2, 1, dst, F);
    return;
  }
  // Four frames (eight output samples) per step; the same multiply and add per sample.
  const Float4 g0 = {l.g0, r.g0, l.g0, r.g0}, inc = {l.inc, r.inc, l.inc, r.inc};
  int32_t i = 0;
  Float4 at = {0.0f, 0.0f, 1.0f, 1.0f};  // the frame numbers, exact as floats
  for (; i + 4 <= l.ramp; i += 4, at += 4.0f) {
    Float4 x;
    std::memcpy(&x, scratch + i, sizeof x);
    AddTo(dst + 2 * i, (g0 + at * inc) * LowPairs(x));
    AddTo(dst + 2 * i + 4, (g0 + (at + 2.0f) * inc) * HighPairs(x));
  }
  for (; i < l.ramp; ++i) {
    const float x = scratch[i];
    dst[2 * i] += (l.g0 + float(i) * l.inc) * x;
    dst[2 * i + 1] += (r.g0 + float(i) * r.inc) * x;
  }
  if (l.constant && r.constant) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (HasWideVectors()) i = AddHeldWide(scratch, dst, l.gain, r.gain, i, F);
#endif
    const Float4 gain = {l.gain, r.gain, l.gain, r.gain};
    for (; i + 4 <= F; i += 4) {
      Float4 x;
      std::memcpy(&x, scratch + i, sizeof x);
      AddTo(dst + 2 * i, gain * LowPairs(x));
      AddTo(dst + 2 * i + 4, gain * HighPairs(x));
    }
    for (; i < F; ++i) {
      const float x = scratch[i];
      dst[2 * i] += l.gain * x;
      dst[2 * i + 1] += r.gain * x;
    }
    return;
  }
  const ChannelGain* one = l.constant ? &l : r.constant ? &r : nullptr;
  if (!one) return;
  const int32_t k = one == &l ? 0 : 1;
  for (; i < F; ++i) dst[2 * i + k] += one->gain * scratch[i];
}
}  // namespace

void AccumulateWithRamp(const ALCdevice_struct* device, int32_t a, const float* scratch, int32_t C, float* dst,
                        const float* start, const float* end, int32_t R, int32_t F) {
  if (!scratch || !dst || F <= 0) return;
  if (a == 1 && C == 2) {
    AccumulateMonoToStereo(PlanChannel(1.0f, start[0], end[0], R, F), PlanChannel(1.0f, start[1], end[1], R, F),
                           scratch, dst, F);
    return;
  }
  for (int32_t j = 0; j < a; ++j) {
    for (int32_t k = 0; k < C && k < 9; ++k) {
      const float coef = a == 1 ? 1.0f : StereoCoefficient(device, C, j, k);
      AccumulateChannel(PlanChannel(coef, start[k], end[k], R, F), scratch, a, j, C, k, dst, F);
    }
  }
}

namespace {
// The listener's axes, the same for every source of a block.
struct ListenerFrame {
  Vec3 right, up, back;
};

ListenerFrame FrameOf(const AudioContext* c) {
  const Vec3 at = Normalise(V(c->listenerAt));
  const Vec3 up = Normalise(V(c->listenerUp));
  return {Normalise(Cross(at, up)), up, -at};
}

void SourceGainsIn(const AudioSource* s, const AudioContext* c, const ListenerFrame& frame,
                   const ALCdevice_struct* device, float gain, SourceGains* out, bool spatial) {
  const float DF = s->dopplerFactor * c->dopplerFactor;
  Vec3 P, Vel, D, LV;
  if (s->relative) {
    P = V(s->position);
    Vel = V(s->velocity);
    D = V(s->direction);
    LV = {0, 0, 0};
  } else {
    const Vec3 &right = frame.right, &up = frame.up, &back = frame.back;
    auto T = [&](Vec3 v) { return Vec3{Dot(right, v), Dot(up, v), Dot(back, v)}; };
    P = T(V(s->position) - V(c->listenerPosition));
    Vel = T(V(s->velocity));
    D = T(V(s->direction));
    LV = T(V(c->listenerVelocity));
  }
  const float dist = Length(P);
  const Vec3 toListener = Normalise(-P);
  D = Normalise(D);

  const float A = DistanceGain(s, dist);

  float angle = 90.0f;
  if (D.x != 0 || D.y != 0 || D.z != 0) {
    float cosine = std::max(-1.0f, std::min(1.0f, Dot(toListener, D)));
    angle = std::acos(cosine) * 180.0f / kPi;
  }
  float cone = 1.0f;
  const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
  if (inner <= angle && angle <= outer) {
    // Equal angles leave no band to fade across.
    if (outer > inner) cone = 1.0f + (angle - inner) / (outer - inner) * (s->coneOuterGain - 1.0f);
  } else if (angle > outer) {
    cone = s->coneOuterGain;
  }
  const float g = std::max(s->minGain, std::min(s->maxGain, A * gain * cone)) * c->listenerGain;

  const int32_t N = std::min(device->layoutChannels, 9);
  std::memset(out->gains, 0, sizeof out->gains);
  if (s->direct) {
    out->pitch = 1.0f;
    for (int32_t i = 0; i < N; ++i) out->gains[i] = g;
    return;
  }

  if (DF == 0.0f) {
    out->pitch = 1.0f;
  } else {
    const float SS = c->speedOfSound * c->dopplerVelocity;
    const float lim = SS / DF;
    float vls = Dot(toListener, LV), vss = Dot(toListener, Vel);
    auto clampVelocity = [&](float v) {
      if (v >= lim) return lim - 1.0f;
      if (v <= -lim) return 1.0f - lim;
      return v;
    };
    vls = clampVelocity(vls);
    vss = clampVelocity(vss);
    out->pitch = (SS - DF * vls) / (SS - DF * vss);
  }

  const float m = std::max(s->referenceDistance, dist);
  float x = P.x, z = P.z;
  if (m > 0) {
    const float inv = 1.0f / m;
    x = P.x * inv;
    z = P.z * inv;
  }
  const int32_t row = PanPosition(-z, x);
  const float a = std::sqrt(x * x + z * z);
  const float base = (1.0f - a) / std::sqrt(float(N));
  for (int32_t i = 0; i < N; ++i) {
    const int32_t sp = device->SpeakerOf(i);
    if (sp == kSpeakerLfe || !spatial || sp < 0 || sp > 8) out->gains[i] = g;
    else out->gains[i] = (a * device->panning[row][sp] + base) * g;
  }
}
}  // namespace

void ComputeSourceGains(const AudioSource* s, const AudioContext* c, const ALCdevice_struct* device, float gain,
                        SourceGains* out, bool spatial) {
  SourceGainsIn(s, c, FrameOf(c), device, gain, out, spatial);
}

void MixSources(ALCdevice_struct* device, void* out, int32_t frames, bool spatial) {
  AudioContext* context = alcGetCurrentContext();
  if (!context || !device || frames <= 0) return;
  MutexLock graphLock(BusGraph_Lock());
  BusGraph* graph = BusGraph_Current();
  if (!graph || !graph->MainBus()) return;
  MutexLock contextLock(context->lock);

  const int32_t C = FormatChannels(device->format);
  const int32_t B = FormatBytes(device->format);
  if (C <= 0) return;

  int32_t count = 0;
  for (AudioSource* s = context->sourceHead; s; s = s->next) ++count;
  auto** selected = static_cast<AudioSource**>(AllocAlignedBlock(size_t(count) * sizeof(AudioSource*), 16));
  int32_t n = 0, M = 0;
  if (selected) {
    for (AudioSource* s = context->sourceHead; s; s = s->next) {
      if (s->state != AL_PLAYING || !s->currentBuffer || (uint32_t(s->playMask) & device->playMask) == 0) continue;
      selected[n++] = s;
      M = std::max(M, FormatChannels(s->currentBuffer->format));
    }
  }

  graph->PrepareBlock(M, C, frames);
  MixBus* main = graph->MainBus();
  const int64_t lastMix = AudioClock_LastMixTime();
  const ListenerFrame frame = FrameOf(context);
  for (int32_t i = 0; i < n; ++i) {
    AudioSource* s = selected[i];
    const SoundBuffer* b = s->currentBuffer;
    if (!s->bus) s->bus = main;
    float* dst = s->bus->buffer.Data();
    int32_t todo = frames;
    s->startOffset = 0;
    if (s->readPosition == 0 && lastMix > 0) {
      double delay = std::trunc(double(s->playStamp - lastMix) / 1e9 * double(b->frequency));
      if (delay > 0 && delay < frames) {
        dst += size_t(delay) * C;
        todo = frames - int32_t(delay);
        s->startOffset = todo;
      }
    }
    const bool restarted = s->restart;
    if (restarted) {
      s->appliedGain = s->gain;
      SourceGains first;
      SourceGainsIn(s, context, frame, device, s->gain, &first, spatial);
      std::memcpy(s->previousGains, first.gains, sizeof s->previousGains);
      s->restart = false;
    }
    SourceGains G;
    SourceGainsIn(s, context, frame, device, s->gain, &G, spatial);
    const int32_t channels = FormatChannels(b->format), bytes = FormatBytes(b->format);
    SourceReader reader = FindSourceReader(channels, bytes);
    if (!reader) {
      std::printf("no mixing function for %d source channels %d source bytes\n", channels, bytes);
      continue;
    }
    s->dopplerPitch = G.pitch;
    float* scratch = graph->Scratch().Data();
    const int32_t produced = reader(scratch, todo, b, s, device);
    AccumulateWithRamp(device, channels, scratch, C, dst, spatial ? s->previousGains : G.gains, G.gains,
                       restarted ? 0 : todo, std::min(todo, produced));
    std::memcpy(s->previousGains, G.gains, sizeof s->previousGains);
    s->appliedGain = s->gain;
  }
  FreeAlignedBlock(selected);

  AudioBuffer& mix = graph->Scratch();
  mix.Resize(C, frames);
  graph->MixGraph(mix, C, frames);

  const float* samples = mix.Data();
  const size_t total = size_t(C) * size_t(frames);
  if (out && samples) {
    if (B == 2) {
      auto* pcm = static_cast<int16_t*>(out);
      size_t i = 0;
#if defined(__SSE2__)
      // Eight at a time, as ToPcm16 does each: NaN to 0, clamped, truncated.
      const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
      auto convert = [&](const float* p) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(p), scale);
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), lo), hi));
      };
      for (; i + 8 <= total; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + i), _mm_packs_epi32(convert(samples + i), convert(samples + i + 4)));
#endif
      for (; i < total; ++i) pcm[i] = ToPcm16(samples[i]);
    } else if (B == 4) {
      std::memcpy(out, samples, total * sizeof(float));
    }
  }
  LogBlock(out, frames, C, B);
  AudioClock_SetLastMixTime(AudioClock_Now());
}

void AdvanceSources(ALCdevice_struct* device, int32_t frames) {
  AudioContext* context = alcGetCurrentContext();
  if (!context || !device) return;
  static thread_local std::vector<int32_t> ended;
  ended.clear();
  {
    MutexLock contextLock(context->lock);
    for (AudioSource* s = context->sourceHead; s; s = s->next) {
      if (s->state != AL_PLAYING || !s->currentBuffer) continue;
      SoundBuffer* b = s->currentBuffer;
      const int64_t n = s->startOffset > 0 ? s->startOffset : frames;
      const uint64_t sum = uint64_t(n) * SourceStep(s, b, device) + s->fraction;
      const int64_t adv = int64_t(sum >> 14);
      int64_t pos = int64_t(s->readPosition) + adv;
      s->fraction = uint32_t(sum & 0x3FFF);
      for (;;) {
        const bool crossed = pos >= int64_t(b->loopEnd) && pos - adv < int64_t(b->loopEnd);
        if (s->looping && crossed && b->loopEnd > b->loopStart) {
          pos = (pos - b->loopEnd) % int64_t(b->loopEnd - b->loopStart) + b->loopStart;
        } else if (pos < int64_t(b->frameCount)) {
          break;
        } else if (s->queueHead) {
          pos -= b->frameCount;
          b = b->queueOwner == s ? b->queueNext : nullptr;
          s->currentBuffer = b;
          ++s->buffersProcessed;
          if (!b) {
            s->state = AL_STOPPED;
            pos = 0;
            ended.push_back(s->id);
            break;
          }
        } else {
          s->state = AL_STOPPED;
          pos = 0;
          ended.push_back(s->id);
          break;
        }
      }
      s->readPosition = uint32_t(pos);
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.count = 0;
  }
  if (!ended.empty()) SourcesEnded(ended.data(), int32_t(ended.size()));
}

int32_t MixBlockLog_Count() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log.count;
}
int32_t MixBlockLog_HighWater() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log.highWater;
}
void MixBlockLog_Visit(MixBlockVisitor visit, void* user) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  for (int32_t i = 0; i < g_log.highWater && i < g_log.capacity; ++i)
    if (g_log.records[i].block) visit(g_log.records[i], i, user);
}
