#include "audio/OggAudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/Tremor.h"
#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioLib.h"

namespace {

constexpr int32_t kHalfBytes = 16384;
constexpr int64_t kPassNs = 16'000'000;
constexpr size_t kErrorCapacity = 2047;

enum : uint8_t { kCmdPlay = 1, kCmdLoop = 2, kCmdStartPaused = 4, kCmdStop = 8, kCmdSeek = 0x10 };
enum : int32_t { kIdle = 0, kOpening = 1, kOpened = 2, kPlaying = 3, kLooping = 4, kFinished = 5 };

using Lock = std::lock_guard<std::recursive_mutex>;
using FrameStarts = std::vector<std::pair<int64_t, int64_t>>;  // (frame in the buffer, decoder position)

struct SOggChannel {
  OggVorbis_File decoder{};
  vorbis_info* info = nullptr;
  std::unique_ptr<uint8_t[]> pcm;
  uint8_t* half[2] = {nullptr, nullptr};
  int32_t currentHalf = 0;
  int32_t buffers[2] = {0, 0};
  int32_t source = -1;
  int32_t sourceIndex = -1;
  CSoundAsset* sound = nullptr;
  CAudioVoice* voice = nullptr;
  int32_t readPosition = 0;
  std::atomic<int32_t> state{kIdle};
  int32_t rate = 0;       // of the open stream, set under the thread's lock
  int32_t channels = 0;
  bool loop = false;
  int32_t startOffset = 0;
  int64_t position = 0;
  int64_t total = 0;
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
  std::deque<FrameStarts> bufferStarts;
  bool buffersMade = false;
  bool busy = false;
  uint8_t command = 0;
  CSoundAsset* requestedSound = nullptr;
  int32_t listenerMask = 1;
  int32_t playedBuffers = 0;
  int32_t takenOffset = 0;
  float requestedOffset = 0.0f;
  // The voice's loop points in seconds, taken over with the play.
  double requestedLoopStart = 0.0, requestedLoopEnd = 0.0;
  double loopStartSeconds = 0.0, loopEndSeconds = 0.0;
  bool paused = false;  // asked to start paused
  struct {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    int32_t* position = nullptr;
  } memory;

  SOggChannel() {
    pcm = std::make_unique<uint8_t[]>(size_t(kHalfBytes) * 2);
    half[0] = pcm.get();
    half[1] = pcm.get() + kHalfBytes;
  }
  void MakeBuffers() {
    ZQAL_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    ZQAL_CheckError("SOggChannel alGenBuffers");
    buffersMade = true;
  }
  ~SOggChannel() {
    if (state != kIdle) ov_clear(&decoder);
    if (buffersMade) {
      if (source > 0) alSourcei(source, AL_BUFFER, 0);
      alDeleteBuffers(2, buffers);
    }
  }
  int32_t Rate() const { return rate; }
  int32_t FrameBytes() const { return channels == 1 ? 2 : 4; }
  int32_t Format() const { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }
};

struct OggStreamThread {
  int64_t lastPoll = 0;
  std::string error;
  bool errorPending = false;
  bool quit = false;
  bool started = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t index = -1;
  std::vector<uint8_t> snapshot;
  std::recursive_mutex lock;
  std::thread thread;

  void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Lock hold(lock);
    if (error.size() < kErrorCapacity) error.append(line, std::min(std::strlen(line), kErrorCapacity - error.size()));
    errorPending = true;
  }
};

struct StreamSlot {
  std::unique_ptr<CSoundAsset> sound;
  bool destroyPending = false;
};

struct COggAudio {
  std::vector<std::unique_ptr<OggStreamThread>> threads;
  int32_t threadCount = 0;
  int32_t usableSources = 0;
  bool polling = false;
  std::vector<StreamSlot> streams;
};

COggAudio& G() {
  static COggAudio ogg;
  return ogg;
}

// ---- The memory reader ----

using MemorySource = decltype(SOggChannel::memory);

size_t MemRead(void* out, size_t size, size_t count, void* from) {
  auto* m = static_cast<MemorySource*>(from);
  const size_t at = size_t(*m->position);
  const size_t left = at < m->size ? m->size - at : 0;
  const size_t want = size && count <= SIZE_MAX / size ? size * count : left;
  const size_t n = std::min(want, left);
  std::memcpy(out, m->bytes + at, n);
  *m->position = int32_t(at + n);
  return n;
}

int MemSeek(void* from, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemorySource*>(from);
  int64_t to;
  switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = *m->position + offset; break;
    case SEEK_END: to = int64_t(m->size) - offset; break;
    default: return -1;
  }
  if (to < 0) return -1;
  if (to > int64_t(m->size)) {
    *m->position = int32_t(m->size);
    return -1;
  }
  *m->position = int32_t(to);
  return 0;
}

int MemClose(void*) { return 0; }
long MemTell(void* from) { return *static_cast<MemorySource*>(from)->position; }

// Opens the channel's decoder on its sound; the Tremor result (0 on success) or 1 when the
// file could not be opened at all.
int32_t OpenDecoder(SOggChannel& c, OggStreamThread* t) {
  const CSoundAsset* s = c.sound;
  if (s->streamedFromFile) {
    FILE* f = std::fopen(s->filePath.c_str(), "rb");
    if (!f) {
      if (t) t->Record("Could not open Ogg file %s\n", s->filePath.c_str());
      return 1;
    }
    int r = ov_open(f, &c.decoder, nullptr, 0);
    if (r != 0) {
      std::fclose(f);  // the decoder keeps the file only when it opens
      if (t) t->Record("ov_open returned %d -> %s\n", r, Ogg_ResultName(r));
    }
    return r;
  }
  uint32_t size = 0;
  if (!s->data) return OV_EFAULT;
  std::memcpy(&size, s->data, 4);
  c.readPosition = 0;
  c.memory = {s->data + 4, std::min<size_t>(size, INT32_MAX), &c.readPosition};
  ov_callbacks callbacks{MemRead, MemSeek, MemClose, MemTell};
  int r = ov_open_callbacks(&c.memory, &c.decoder, nullptr, 0, callbacks);
  if (r != 0 && t) t->Record("ov_open_callbacks returned %d -> %s\n", r, Ogg_ResultName(r));
  return r;
}

void SetLoopPoints(SOggChannel& c) {
  const int32_t rate = c.Rate();
  if (rate <= 0) return;
  // The end first, so the start is clamped against this play's end, not the last one's.
  int64_t end = int64_t(std::floor(double(rate) * c.loopEndSeconds));
  if (end <= 0) end = c.total;
  const int64_t limit = std::max<int64_t>((end ? end : c.total) - 1, 0);
  const int64_t start = std::min(std::max<int64_t>(0, int64_t(std::floor(double(rate) * c.loopStartSeconds))), limit);
  end = std::max(end, std::min(start + 1, c.total));
  c.loopEnd = std::min(end, c.total);
  c.loopStart = start;
}

void UnqueueAll(SOggChannel& c) {
  int32_t queued = 0;
  alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
  int32_t ids[8];
  if (queued > 0) alSourceUnqueueBuffers(c.source, std::min(queued, 8), ids);
  c.bufferStarts.clear();
}

void Close(OggStreamThread& t, SOggChannel& c) {
  if (c.state == kIdle) return;
  if (c.source > 0) {
    alSourceStop(c.source);
    Lock hold(t.lock);
    UnqueueAll(c);
  }
  ov_clear(&c.decoder);
  c.info = nullptr;
  {
    Lock hold(t.lock);
    c.rate = c.channels = 0;
  }
  c.state = kIdle;
  c.playedBuffers = 0;
}

void MarkIdle(OggStreamThread& t, SOggChannel& c) {
  Lock hold(t.lock);
  c.busy = false;
}

int32_t Fill(OggStreamThread& t, SOggChannel& c, int32_t buffer, bool looping) {
  const int32_t frameBytes = c.FrameBytes();
  const int32_t capacity = kHalfBytes / frameBytes * frameBytes;
  int64_t loopStart, loopEnd;
  {
    Lock hold(t.lock);
    loopStart = c.loopStart;
    loopEnd = c.loopEnd > 0 ? c.loopEnd : c.total;
  }
  FrameStarts starts{{0, c.position}};
  uint8_t* out = c.half[c.currentHalf];
  int32_t bytes = 0;
  int32_t emptyReads = 0;
  auto seekToLoop = [&]() {
    int r = ov_pcm_seek(&c.decoder, loopStart);
    if (r != 0) {
      t.Record("ov_pcm_seek returned %d -> %s\n", r, Ogg_ResultName(r));
      return false;
    }
    c.position = ov_pcm_tell(&c.decoder);
    starts.emplace_back(bytes / frameBytes, c.position);
    return true;
  };
  while (bytes < capacity) {
    const bool inLoop = looping && c.position >= loopStart && c.position < loopEnd;
    int64_t want = capacity - bytes;
    if (inLoop) want = std::min<int64_t>(want, (loopEnd - c.position) * frameBytes);
    int bitstream = 0;
    long r = ov_read(&c.decoder, reinterpret_cast<char*>(out + bytes), int(want), &bitstream);
    if (r < 0) {
      t.Record("ov_read returned %d -> %s\n", int(r), Ogg_ResultName(int32_t(r)));
      return 0;
    }
    if (r == 0) {
      // A region that yields nothing twice running would spin for ever.
      if (!inLoop || ++emptyReads > 1 || !seekToLoop()) break;
      continue;
    }
    emptyReads = 0;
    bytes += int32_t(r);
    c.position = ov_pcm_tell(&c.decoder);
    if (inLoop && c.position >= loopEnd && !seekToLoop()) break;
  }
  if (bytes > 0) {
    Lock hold(t.lock);
    alBufferData(buffer, c.Format(), out, bytes, c.Rate());
    c.position = ov_pcm_tell(&c.decoder);
    c.bufferStarts.push_back(std::move(starts));
  }
  c.currentHalf ^= 1;
  return bytes;
}

// Fills A and B and queues what got data; false when nothing could be decoded.
bool FillAndQueue(OggStreamThread& t, SOggChannel& c, bool looping) {
  if (Fill(t, c, c.buffers[0], looping) <= 0) return false;
  const bool second = Fill(t, c, c.buffers[1], looping) > 0;
  alSourceQueueBuffers(c.source, second ? 2 : 1, c.buffers);
  SetContextPlayMask(c.listenerMask);
  alSourcePlay(c.source);
  return true;
}

void Start(OggStreamThread& t, SOggChannel& c) {
  c.state = c.loop ? kLooping : kPlaying;
  c.info = ov_info(&c.decoder, -1);
  c.playedBuffers = 0;
  {
    Lock hold(t.lock);
    c.rate = c.info ? int32_t(c.info->rate) : 0;
    c.channels = c.info ? c.info->channels : 0;
  }
  alGetError();
  alSourcei(c.source, AL_BUFFER, 0);
  if (int32_t e = alGetError()) t.Record("AL Error %x detaching buffer", unsigned(e));
  alSourcei(c.source, AL_LOOPING, 0);
  if (int32_t e = alGetError()) t.Record("AL Error %x set looping to false", unsigned(e));
  if (c.startOffset > 0) {
    const int64_t length = ov_time_total(&c.decoder, -1);
    const int64_t at = std::min<int64_t>(c.startOffset, length);
    if (at < length)
      ov_time_seek(&c.decoder, at);
    else
      ov_raw_seek(&c.decoder, ov_raw_total(&c.decoder, -1));
  }
  c.position = ov_pcm_tell(&c.decoder);
  {
    Lock hold(t.lock);
    c.total = ov_pcm_total(&c.decoder, -1);
    c.loopStartSeconds = c.requestedLoopStart;
    c.loopEndSeconds = c.requestedLoopEnd;
    SetLoopPoints(c);
  }
  c.currentHalf = 0;
  if (!FillAndQueue(t, c, c.state == kLooping)) {
    Close(t, c);
    MarkIdle(t, c);
    return;
  }
  if (c.paused) alSourcePause(c.source);
}

void Seek(OggStreamThread& t, SOggChannel& c) {
  int32_t before = AL_INITIAL;
  alGetSourcei(c.source, AL_SOURCE_STATE, &before);
  alSourceStop(c.source);
  {
    Lock hold(t.lock);
    UnqueueAll(c);
  }
  ov_time_seek(&c.decoder, c.takenOffset);
  c.position = ov_pcm_tell(&c.decoder);
  if (!FillAndQueue(t, c, c.state == kLooping)) {
    Close(t, c);
    MarkIdle(t, c);
    return;
  }
  alSourcef(c.source, AL_SAMPLE_OFFSET, 0.0f);
  if (before == AL_PAUSED) alSourcePause(c.source);
}

void Service(OggStreamThread& t, SOggChannel& c, bool looping) {
  int32_t processed = 0;
  alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    int32_t id = 0;
    {
      Lock hold(t.lock);
      alSourceUnqueueBuffers(c.source, 1, &id);
      if (!c.bufferStarts.empty()) c.bufferStarts.pop_front();
      ++c.playedBuffers;
    }
    if (c.state == kFinished || id <= 0) continue;
    if (Fill(t, c, id, looping) == 0)
      c.state = kFinished;
    else
      alSourceQueueBuffers(c.source, 1, &id);
  }
  int32_t state = AL_INITIAL;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED) return;
  if (c.state != kFinished) {
    SetContextPlayMask(c.listenerMask);
    alSourcePlay(c.source);
  } else {
    Close(t, c);
    MarkIdle(t, c);
  }
}

bool Pass(OggStreamThread& t) {
  bool quit;
  {
    Lock hold(t.lock);
    quit = t.quit;
    for (size_t i = 0; i < t.channels.size(); ++i) {
      SOggChannel& c = *t.channels[i];
      t.snapshot[i] = c.command;
      c.command = 0;
      if (t.snapshot[i] & kCmdPlay) c.sound = c.requestedSound;
      c.takenOffset = int32_t(c.requestedOffset * 1000.0f);
    }
    if (quit) {
      for (auto& c : t.channels) {
        Close(t, *c);
        c->busy = false;
      }
      return true;
    }
  }
  for (size_t i = 0; i < t.channels.size(); ++i) {
    SOggChannel& c = *t.channels[i];
    const uint8_t command = t.snapshot[i];
    if (c.state == kOpening) continue;
    if (c.state == kOpened) {
      Start(t, c);
      continue;
    }
    if ((command & kCmdPlay) || command == kCmdStop) {
      Close(t, c);
      if (command == kCmdStop) {
        MarkIdle(t, c);
        continue;
      }
    }
    if (command == 0 && c.state == kIdle) continue;
    if (command & kCmdPlay) {
      c.state = kOpening;
      c.loop = command & kCmdLoop;
      c.paused = command & kCmdStartPaused;
      c.startOffset = (command & kCmdSeek) ? c.takenOffset : 0;
      if (!c.sound || OpenDecoder(c, &t) != 0) {
        c.state = kIdle;
        MarkIdle(t, c);
        continue;
      }
      c.state = kOpened;
      Start(t, c);
    } else if ((command & kCmdSeek) && c.state != kIdle) {
      Seek(t, c);
    }
    if (c.state != kIdle) Service(t, c, c.state == kLooping);
  }
  return false;
}

void ThreadMain(OggStreamThread* t) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const auto start = Clock::now();
    if (Pass(*t)) return;
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(kPassNs));
  }
}

// The thread of a source index, started on first use; null when the source has no channel.
OggStreamThread* ThreadFor(int32_t sourceIndex) {
  COggAudio& g = G();
  if (sourceIndex < 0 || sourceIndex >= g.usableSources || g.threadCount <= 0) return nullptr;
  OggStreamThread& t = *g.threads[size_t(sourceIndex % g.threadCount)];
  if (t.started) return &t;
  const int32_t ti = sourceIndex % g.threadCount;
  const int32_t n = g.usableSources / g.threadCount;
  if (ti + g.threadCount * (n - 1) >= ZQAL_GetChannelCount()) return nullptr;
  for (int32_t c = 0; c < n; ++c) {
    auto ch = std::make_unique<SOggChannel>();
    ch->MakeBuffers();
    ch->sourceIndex = ti + g.threadCount * c;
    ch->source = AudioEngine_SourceId(ch->sourceIndex);
    t.channels.push_back(std::move(ch));
  }
  t.snapshot.assign(size_t(n), 0);
  t.index = ti;
  t.started = true;
  if (g.polling) return &t;
  try {
    t.thread = std::thread(ThreadMain, &t);
  } catch (const std::system_error&) {
    std::printf("Error: Ogg thread was not created, swapping to main thread polling\n");
    g.polling = true;
  }
  return &t;
}

SOggChannel* ChannelFor(int32_t sourceIndex, OggStreamThread** thread) {
  COggAudio& g = G();
  if (sourceIndex < 0 || sourceIndex >= g.usableSources || g.threadCount <= 0) return nullptr;
  OggStreamThread& t = *g.threads[size_t(sourceIndex % g.threadCount)];
  if (!t.started) return nullptr;
  const size_t c = size_t(sourceIndex / g.threadCount);
  if (c >= t.channels.size()) return nullptr;
  *thread = &t;
  return t.channels[c].get();
}

void StopThread(OggStreamThread& t) {
  if (!t.started) return;
  {
    Lock hold(t.lock);
    t.quit = true;
  }
  if (t.thread.joinable())
    t.thread.join();
  else
    Pass(t);
  t.channels.clear();
  t.snapshot.clear();
  t.started = false;
  t.quit = false;
}

}  // namespace

const char* Ogg_ResultName(int32_t code) {
  switch (code) {
    case -1: return "The call returned a 'false' status.";
    case -3: return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by recapture, or a corrupt page)";
    case -128: return "A read from media returned an error.";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.";
    case -131: return "Invalid argument value.";
    case -132: return "Bitstream/page/packet is not Vorbis data.";
    case -133: return "Invalid Vorbis bitstream header.";
    case -134: return "Vorbis version mismatch.";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.";
    case -136: return "Invalid packet submitted to vorbis_synthesis.";
    case -137: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
    case -138: return "Bitstream is not seekable.";
    default: return "Unknown return/error code.";
  }
}

void ZQAL_OggSetPolling(bool polling) { G().polling = polling; }

void ZQAL_OggInit(int32_t threadCount, int32_t sourceCount) {
  COggAudio& g = G();
  ZQAL_OggShutdown();
  g.threadCount = std::max(threadCount, 1);
  g.usableSources = sourceCount / g.threadCount * g.threadCount;
  for (int32_t i = 0; i < g.threadCount; ++i) g.threads.push_back(std::make_unique<OggStreamThread>());
}

void ZQAL_OggShutdown() {
  COggAudio& g = G();
  for (auto& t : g.threads) StopThread(*t);
  g.threads.clear();
  g.threadCount = 0;
}

int32_t ZQAL_OggPlaySound(CSoundAsset* sound, CAudioVoice* voice) {
  if (!sound || !voice) return -1;
  if (sound->streamedFromFile && sound->filePath.empty()) {
    std::printf("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->name.c_str());
    return -1;
  }
  OggStreamThread* t = ThreadFor(voice->sourceIndex);
  OggStreamThread* owner = nullptr;
  SOggChannel* c = t ? ChannelFor(voice->sourceIndex, &owner) : nullptr;
  if (!c) return -1;
  Lock hold(t->lock);
  const float offset = voice->offset == -1.0f ? sound->startPosition : voice->offset;
  c->command = uint8_t(kCmdPlay | (offset > 0 ? kCmdSeek : 0) | (voice->loop ? kCmdLoop : 0));
  c->listenerMask = voice->listenerMask;
  c->requestedOffset = offset;
  c->requestedSound = sound;
  c->voice = voice;
  c->requestedLoopStart = voice->loopStart;
  c->requestedLoopEnd = voice->loopEnd;
  c->busy = true;
  c->playedBuffers = 0;
  SetBufferName(c->buffers[0], sound->name.c_str());
  SetBufferName(c->buffers[1], sound->name.c_str());
  return voice->sourceIndex / G().threadCount;
}

namespace {
template <typename F>
void WithChannel(int32_t sourceIndex, F&& f) {
  OggStreamThread* t = nullptr;
  SOggChannel* c = ChannelFor(sourceIndex, &t);
  if (!c) return;
  Lock hold(t->lock);
  f(*t, *c);
}
}  // namespace

void ZQAL_OggPause(int32_t si) {
  WithChannel(si, [](OggStreamThread&, SOggChannel& c) {
    int32_t state = AL_INITIAL;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
      alSourcePause(c.source);
    else if (state != AL_PAUSED && (c.command & kCmdPlay))
      c.command |= kCmdStartPaused;
  });
}

void ZQAL_OggResume(int32_t si) {
  WithChannel(si, [](OggStreamThread&, SOggChannel& c) {
    int32_t state = AL_INITIAL;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
      SetContextPlayMask(c.listenerMask);
      alSourcePlay(c.source);
    } else if (state != AL_PLAYING) {
      c.command &= uint8_t(~kCmdStartPaused);
    }
  });
}

void ZQAL_OggStop(int32_t si) {
  WithChannel(si, [](OggStreamThread&, SOggChannel& c) { c.command = kCmdStop; });
}

void ZQAL_OggSetPosition(int32_t si, double seconds) {
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) {
    if (c.command == kCmdStop) return;  // a pending stop wins over a later seek
    c.command |= kCmdSeek;
    c.requestedOffset = float(std::max(seconds, 0.0));
  });
}

double ZQAL_OggGetPosition(int32_t si) {
  double seconds = 0.0;
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) {
    const int32_t rate = c.Rate();
    if (c.state == kIdle || rate <= 0 || c.bufferStarts.empty()) return;
    int32_t offset = 0;
    alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
    const FrameStarts& starts = c.bufferStarts.front();
    std::pair<int64_t, int64_t> at = starts.front();
    for (const auto& p : starts)
      if (p.first <= offset) at = p;
    seconds = double(at.second + (offset - at.first)) / rate;
  });
  return seconds;
}

void ZQAL_OggSetLoopStart(int32_t si, double seconds) {
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) {
    c.requestedLoopStart = c.loopStartSeconds = seconds;
    if (c.state != kIdle) SetLoopPoints(c);
  });
}

void ZQAL_OggSetLoopEnd(int32_t si, double seconds) {
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) {
    c.requestedLoopEnd = c.loopEndSeconds = seconds;
    if (c.state != kIdle) SetLoopPoints(c);
  });
}

void ZQAL_OggSetLoop(int32_t si, bool loop) {
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) {
    c.loop = loop;
    int32_t playing = loop ? kPlaying : kLooping;
    c.state.compare_exchange_strong(playing, loop ? kLooping : kPlaying);
  });
}

bool ZQAL_OggIsBusy(int32_t si) {
  bool busy = false;
  WithChannel(si, [&](OggStreamThread&, SOggChannel& c) { busy = c.busy; });
  return busy;
}

void ZQAL_OggUpdate() {
  COggAudio& g = G();
  const int64_t now = AudioEngine_Now();
  for (auto& tp : g.threads) {
    OggStreamThread& t = *tp;
    if (!t.started) continue;
    {
      Lock hold(t.lock);
      if (t.errorPending) {
        std::printf("Error (thread index %d): %s", t.index, t.error.c_str());
        t.error.clear();
        t.errorPending = false;
      }
    }
    if (g.polling && !t.thread.joinable() && now - t.lastPoll >= kPassNs) {
      t.lastPoll = now;
      Pass(t);
    }
    for (auto& c : t.channels) {
      bool busy;
      {
        Lock hold(t.lock);
        busy = c->busy;
      }
      for (CAudioVoice* v : AudioEngine_Voices())
        if (v->sourceIndex == c->sourceIndex && v->inUse && v->streamed && !busy) AudioEngine_ReleaseVoice(v);
    }
  }
  for (size_t i = g.streams.size(); i-- > 0;) {
    StreamSlot& slot = g.streams[i];
    if (!slot.sound || !slot.destroyPending) continue;
    bool playing = false;
    for (auto& t : g.threads) {
      if (!t->started) continue;
      Lock hold(t->lock);
      for (auto& c : t->channels)
        if (c->busy && (c->sound == slot.sound.get() || c->requestedSound == slot.sound.get())) playing = true;
    }
    if (!playing) slot = StreamSlot{};
  }
}

void ZQAL_ReadOggInfo(CSoundAsset* s) {
  if (!s) return;
  if (s->streamedFromFile && s->filePath.empty()) {
    std::printf("Warning: No path found for asset '%s'\n", s->name.c_str());
    return;
  }
  SOggChannel c;
  c.sound = s;
  if (OpenDecoder(c, nullptr) != 0) return;
  c.state = kOpened;  // the destructor clears the decoder
  vorbis_info* info = ov_info(&c.decoder, -1);
  const int64_t total = ov_pcm_total(&c.decoder, -1);
  if (info && info->rate > 0) {
    s->sampleRate = int32_t(info->rate);
    s->channels = info->channels;
    s->totalSamples = total > 0 ? total : 0;
    s->length = total > 0 ? float(double(total) / double(info->rate)) : 0.0f;
  }
}

int32_t DecompressOgg(CSoundAsset* s) {
  if (!s || !s->data) return 0;
  uint32_t size = 0;
  std::memcpy(&size, s->data, 4);
  if (size == 0) return 0;
  std::printf("Decoding ogg %s ...\n", s->name.c_str());
  SOggChannel c;
  c.sound = s;
  int r = OpenDecoder(c, nullptr);
  if (r != 0) {
    std::printf("Error %d opening ogg stream for %s\n", r, s->name.c_str());
    return 0;
  }
  c.state = kOpened;
  vorbis_info* info = ov_info(&c.decoder, -1);
  const int64_t total = ov_pcm_total(&c.decoder, -1);
  const int32_t frameBytes = info && info->channels == 1 ? 2 : 4;
  if (!info || total <= 0 || total > int64_t(INT32_MAX) / frameBytes) {
    std::printf("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                static_cast<long long>(total > 0 ? total * frameBytes : 0), s->name.c_str());
    return 0;
  }
  const int32_t bytes = int32_t(total * frameBytes);
  auto* block = static_cast<uint8_t*>(AllocAlignedBlock(size_t(bytes), 16));  // zeroed; the buffer frees it
  if (!block) {
    std::printf("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", static_cast<long long>(bytes),
                s->name.c_str());
    return 0;
  }
  int32_t done = 0;
  while (done < bytes) {
    int bitstream = 0;
    long n = ov_read(&c.decoder, reinterpret_cast<char*>(block + done), bytes - done, &bitstream);
    if (n < 1) {
      if (n < 0) std::printf("ov_read error: %d\n", int(n));
      break;
    }
    done += int32_t(n);
  }
  if (done != bytes)
    std::printf("Ogg unexpected decompressed size: %d (expected: %lld)\n", done, static_cast<long long>(bytes));
  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, bytes, int32_t(info->rate));
  SetBufferOwnsData(buffer);
  if (ZQAL_CheckError("DecompressOgg: alBufferData") != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

// ---- Streams ----

int32_t ZQAL_CreateStream(const char* path) {
  COggAudio& g = G();
  size_t slot = 0;
  while (slot < g.streams.size() && g.streams[slot].sound) ++slot;
  if (slot == g.streams.size()) g.streams.emplace_back();
  auto s = std::make_unique<CSoundAsset>();
  s->buffer = 0;
  s->channels = 1;
  s->length = 0.0f;
  s->streamedFromFile = s->compressed = true;
  s->name = path ? path : "";
  s->filePath = s->name;
  g.streams[slot] = StreamSlot{std::move(s), false};
  return kSoundIdStream + int32_t(slot);
}

int32_t ZQAL_DestroyStream(int32_t id) {
  COggAudio& g = G();
  if (id < kSoundIdStream || id >= kSoundIdVoice) {
    std::printf("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  const size_t slot = size_t(id - kSoundIdStream);
  if (slot >= g.streams.size() || !g.streams[slot].sound || g.streams[slot].destroyPending) return -1;
  for (CAudioVoice* v : AudioEngine_Voices())
    if (v->inUse && v->soundId == id) ZQAL_StopVoiceHard(v);
  g.streams[slot].destroyPending = true;
  return 1;
}

CSoundAsset* ZQAL_GetStream(int32_t id) {
  COggAudio& g = G();
  if (id < kSoundIdStream || id >= kSoundIdVoice) return nullptr;
  const size_t slot = size_t(id - kSoundIdStream);
  return slot < g.streams.size() && !g.streams[slot].destroyPending ? g.streams[slot].sound.get() : nullptr;
}
