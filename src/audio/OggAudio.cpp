// Ogg Vorbis playback. Sections, in order:
//   State                  commands, a channel, the stream threads and their slots
//   The memory reader      the decoder's reads from a sound in memory
//   Decoding and queueing  opening, loop points, filling and queueing buffers, seeking
//   Stream threads         a thread's pass, the thread for a source, stopping
//   Playing sounds         start-up, play, pause, stop, position, loops, the update
//   Whole sounds           a sound's information, decoding it whole
//   Streams
//   Sync groups            tracks mixed into one source on a thread of their own
//   Sync group calls       create, add, state, destroy, the audio groups' use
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
#include "library/buffer/BufferFiles.h"

namespace {

// ---------------------------------------------------------------- State

constexpr int32_t kHalfBytes = 16384;
constexpr int64_t kPassNs = 16'000'000;
constexpr size_t kErrorCapacity = 2047;

enum : uint8_t { kCmdPlay = 1, kCmdLoop = 2, kCmdStartPaused = 4, kCmdStop = 8, kCmdSeek = 0x10 };
enum : int32_t { kIdle = 0, kOpening = 1, kOpened = 2, kPlaying = 3, kLooping = 4, kFinished = 5 };

using Lock = std::lock_guard<std::recursive_mutex>;

// Messages met on a worker thread, printed later by the main thread.
struct ErrorLog {
  std::mutex lock;
  std::string text;
  bool pending = false;

  void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(lock);
    if (text.size() < kErrorCapacity) text.append(line, std::min(std::strlen(line), kErrorCapacity - text.size()));
    pending = true;
  }
  void Print(int32_t index) {
    std::lock_guard<std::mutex> hold(lock);
    if (!pending) return;
    std::printf("Error (thread index %d): %s", index, text.c_str());
    text.clear();
    pending = false;
  }
};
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
  float trackGain = 1.0f;   // sync-group tracks: the gain of the last block
  float targetGain = 1.0f;  // the sound's gain as the main thread last saw it
  int64_t played = 0;
  int64_t length = INT64_MAX;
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
  ErrorLog errors;
  bool quit = false;
  bool started = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t index = -1;
  std::vector<uint8_t> snapshot;
  std::recursive_mutex lock;
  std::thread thread;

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

}  // namespace
void SyncGroups_Update();
void SyncGroups_DestroyAll();
namespace {

// ---------------------------------------------------------------- The memory reader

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

// ---------------------------------------------------------------- Decoding and queueing

// Opens the channel's decoder on its sound; the Tremor result (0 on success) or 1 when the
// file could not be opened at all.
int32_t OpenDecoder(SOggChannel& c, ErrorLog* t) {
  const CSoundAsset* s = c.sound;
  if (s->streamedFromFile) {
    // A FIFO, device or socket is refused with one line naming it: the open would wait for a
    // writer with the stream thread's lock held.
    FILE* f = BufferFile_OpenRegular(s->filePath.c_str());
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
      t.errors.Record("ov_pcm_seek returned %d -> %s\n", r, Ogg_ResultName(r));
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
      t.errors.Record("ov_read returned %d -> %s\n", int(r), Ogg_ResultName(int32_t(r)));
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
  if (int32_t e = alGetError()) t.errors.Record("AL Error %x detaching buffer", unsigned(e));
  alSourcei(c.source, AL_LOOPING, 0);
  if (int32_t e = alGetError()) t.errors.Record("AL Error %x set looping to false", unsigned(e));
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

// ---------------------------------------------------------------- Stream threads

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
      if (!c.sound || OpenDecoder(c, &t.errors) != 0) {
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

// ---------------------------------------------------------------- Playing sounds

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
bool ZQAL_OggIsPolling() { return G().polling; }

void ZQAL_OggInit(int32_t threadCount, int32_t sourceCount) {
  COggAudio& g = G();
  ZQAL_OggShutdown();
  g.threadCount = std::max(threadCount, 1);
  g.usableSources = sourceCount / g.threadCount * g.threadCount;
  for (int32_t i = 0; i < g.threadCount; ++i) g.threads.push_back(std::make_unique<OggStreamThread>());
}

void ZQAL_OggFreeStreams() { G().streams.clear(); }

void ZQAL_OggShutdown() {
  COggAudio& g = G();
  for (auto& t : g.threads) StopThread(*t);
  g.threads.clear();
  g.threadCount = 0;
  SyncGroups_DestroyAll();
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
    t.errors.Print(t.index);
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
  SyncGroups_Update();
}

// ---------------------------------------------------------------- Whole sounds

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

// ---------------------------------------------------------------- Streams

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

// ---------------------------------------------------------------- Sync groups

namespace {

constexpr int32_t kMixBytes = 16384;
enum : int32_t { kGroupStopped = 0, kGroupPlaying = 1, kGroupPaused = 2 };
enum : int32_t { kGroupCmdNone = 0, kGroupCmdStop = 1, kGroupCmdPlay = 2, kGroupCmdPause = 3, kGroupCmdResume = 4 };

struct CAudioSyncGroup {
  ErrorLog errors;
  bool failed = false;
  bool quit = false;
  bool threadStarted = false;
  bool freed = false;  // its thread could not be made: nothing is left but the slot
  std::vector<std::unique_ptr<SOggChannel>> tracks;
  int32_t capacity = 0;
  int32_t trackCount = 0;
  int32_t index = 0;
  int64_t position = 0;
  int32_t restartCount = 0;
  bool wasPlaying = false;
  int32_t sampleRate = 0;
  int32_t format = 0;
  std::vector<uint8_t> snapshot;
  std::mutex lock;
  std::thread thread;
  int32_t state = kGroupStopped;
  int32_t command = kGroupCmdNone;
  bool loop = false;
  std::vector<int16_t> mixing[2];
  int32_t buffers[2] = {0, 0};
  int32_t source = 0;
  int32_t currentBlock = 0;

  ~CAudioSyncGroup() { Free(); }
  void Free() {
    tracks.clear();
    if (source > 0) {
      alSourceStop(source);
      alSourcei(source, AL_BUFFER, 0);
      alDeleteSources(1, &source);
      alDeleteBuffers(2, buffers);
      source = 0;
    }
    freed = true;
  }
  int32_t Channels() const { return format == AL_FORMAT_MONO16 ? 1 : 2; }
};

struct SyncGroups {
  std::vector<std::unique_ptr<CAudioSyncGroup>> table;
  int32_t debugGroup = -1;
  bool manual = false;
};

SyncGroups& SG() {
  static SyncGroups groups;
  return groups;
}

CAudioSyncGroup* GroupAt(int32_t index) {
  auto& t = SG().table;
  CAudioSyncGroup* g = index >= 0 && index < int32_t(t.size()) ? t[size_t(index)].get() : nullptr;
  return g && !g->freed ? g : nullptr;
}

void CloseTrack(CAudioSyncGroup& g, SOggChannel& c) {
  if (c.state != kIdle) ov_clear(&c.decoder);
  c.info = nullptr;
  c.state = kIdle;
  c.playedBuffers = 0;
  std::lock_guard<std::mutex> hold(g.lock);
  c.busy = false;
}

// Decodes the track's next block and adds it, ramped from its last gain, into `mix`.
int32_t MixTrack(CAudioSyncGroup& g, SOggChannel& c, int16_t* mix) {
  uint8_t* out = c.half[c.currentHalf];
  int32_t bytes = 0;
  int32_t emptyReads = 0;
  while (bytes < kMixBytes) {
    int bitstream = 0;
    long r = ov_read(&c.decoder, reinterpret_cast<char*>(out + bytes), kMixBytes - bytes, &bitstream);
    if (r < 0) {
      g.errors.Record("ov_read returned %d -> %s\n", int(r), Ogg_ResultName(int32_t(r)));
      return 0;
    }
    if (r == 0) {
      if (!g.loop || ++emptyReads > 1 || c.length <= 0) break;
      int e = ov_pcm_seek(&c.decoder, ov_pcm_tell(&c.decoder) % c.length);
      if (e != 0) {
        g.errors.Record("ov_pcm_seek returned %d -> %s\n", e, Ogg_ResultName(e));
        break;
      }
      continue;
    }
    emptyReads = 0;
    bytes += int32_t(r);
  }
  if (bytes <= 0) return 0;
  const int32_t n = bytes / 2;
  const float g0 = c.trackGain;
  float g1;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    g1 = c.targetGain;
  }
  const auto* samples = reinterpret_cast<const int16_t*>(out);
  for (int32_t i = 0; i < n; ++i) {
    const float gain = g0 + (g1 - g0) * float(i) / float(n);
    const int32_t sum = int32_t(mix[i]) + int32_t(std::lrint(float(samples[i]) * gain));
    mix[i] = int16_t(std::clamp(sum, -32767, 32767));
  }
  c.trackGain = g1;
  {
    std::lock_guard<std::mutex> hold(g.lock);  // the main thread reads and resets these
    c.played += bytes / (c.channels == 1 ? 2 : 4);
    if (g.loop && c.length > 0) c.played %= c.length;
  }
  c.currentHalf ^= 1;
  return bytes;
}

void UpdatePosition(CAudioSyncGroup& g) {
  int64_t played = 0, longest = 0;
  std::lock_guard<std::mutex> hold(g.lock);
  for (int32_t i = 0; i < g.trackCount; ++i) {
    const SOggChannel& c = *g.tracks[size_t(i)];
    played = std::max(played, c.played);
    if (c.length != INT64_MAX) longest = std::max(longest, c.length);
  }
  g.position = longest > 0 ? std::min(played, longest) : played;
}

void MixBlock(CAudioSyncGroup& g, int16_t* mix) {
  for (int32_t i = 0; i < g.trackCount; ++i) {
    SOggChannel& c = *g.tracks[size_t(i)];
    bool busy;
    int64_t played, length;
    {
      std::lock_guard<std::mutex> hold(g.lock);
      busy = c.busy;
      played = c.played;
      length = c.length;
    }
    if (!busy || c.state == kIdle) continue;
    ++c.playedBuffers;
    const int64_t at = ov_pcm_tell(&c.decoder);
    if (at != played && played <= length) ov_pcm_seek(&c.decoder, played);
    if (MixTrack(g, c, mix) == 0) CloseTrack(g, c);
  }
  UpdatePosition(g);
}

bool OpenTracks(CAudioSyncGroup& g) {
  for (int32_t i = 0; i < g.trackCount; ++i) {
    SOggChannel& c = *g.tracks[size_t(i)];
    if (!c.sound) continue;
    {
      std::lock_guard<std::mutex> hold(g.lock);
      c.trackGain = c.targetGain;
    }
    if (OpenDecoder(c, nullptr) != 0) {
      g.errors.Record("failed to open stream file!");
      return false;
    }
    c.state = g.loop ? kLooping : kPlaying;
    {
      std::lock_guard<std::mutex> hold(g.lock);
      c.busy = true;
    }
    c.info = ov_info(&c.decoder, -1);
    c.channels = c.info ? c.info->channels : 0;
    c.rate = c.info ? int32_t(c.info->rate) : 0;
    c.playedBuffers = 0;
    {
      std::lock_guard<std::mutex> hold(g.lock);
      c.length = ov_pcm_total(&c.decoder, -1);
    }
    if (MixTrack(g, c, g.mixing[g.currentBlock].data()) == 0) CloseTrack(g, c);
  }
  UpdatePosition(g);
  return true;
}

void QueueBlock(CAudioSyncGroup& g, int32_t buffer, int32_t block) {
  alBufferData(buffer, g.format, g.mixing[block].data(), kMixBytes, g.sampleRate);
  alSourceQueueBuffers(g.source, 1, &buffer);
}

void UnqueueAllBuffers(CAudioSyncGroup& g) {
  int32_t queued = 0;
  alGetSourcei(g.source, AL_BUFFERS_QUEUED, &queued);
  int32_t ids[4];
  if (queued > 0) alSourceUnqueueBuffers(g.source, std::min(queued, 4), ids);
}

void CloseAllTracks(CAudioSyncGroup& g) {
  for (int32_t i = 0; i < g.trackCount; ++i) CloseTrack(g, *g.tracks[size_t(i)]);
}

// A track whose audio group is unloading: after this its sound's data is not read again.
void DropTrack(CAudioSyncGroup& g, SOggChannel& c) {
  CloseTrack(g, c);
  std::lock_guard<std::mutex> hold(g.lock);
  c.sound = nullptr;
  c.played = 0;
  c.length = INT64_MAX;
}

bool InAudioGroup(const CSoundAsset* s, int32_t audioGroup) { return s && s->audioGroup == audioGroup; }

// Calls `f` under its group's lock for each track holding a sound of the audio group, until
// it returns true; whether it did.
template <typename F>
bool AnyTrackOfAudioGroup(int32_t audioGroup, F&& f) {
  for (auto& g : SG().table) {
    if (!g || g->freed) continue;
    std::lock_guard<std::mutex> hold(g->lock);
    for (int32_t i = 0; i < g->trackCount; ++i) {
      SOggChannel& c = *g->tracks[size_t(i)];
      if ((InAudioGroup(c.requestedSound, audioGroup) || InAudioGroup(c.sound, audioGroup)) && f(c)) return true;
    }
  }
  return false;
}

// One pass of the group's thread; false when it should end.
bool GroupPass(CAudioSyncGroup& g) {
  bool failed, quit;
  int32_t command, tracks;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    failed = g.failed;
    quit = g.quit;
    command = g.command;
    g.command = kGroupCmdNone;
    // The tracks snapshotted here: one added after the lock is let go waits for the next pass.
    tracks = g.trackCount;
    for (int32_t i = 0; i < tracks; ++i) {
      SOggChannel& c = *g.tracks[size_t(i)];
      g.snapshot[size_t(i)] = c.command;
      if (c.requestedSound) c.sound = c.requestedSound;
      c.takenOffset = int32_t(c.requestedOffset * 1000.0f);
      c.command = 0;
    }
  }
  for (int32_t i = 0; i < tracks; ++i)
    if (g.snapshot[size_t(i)] & kCmdStop) DropTrack(g, *g.tracks[size_t(i)]);
  int32_t sourceState = AL_INITIAL;
  alGetSourcei(g.source, AL_SOURCE_STATE, &sourceState);
  if (quit || failed) return false;
  if (command == kGroupCmdPlay && (sourceState == AL_INITIAL || sourceState == AL_STOPPED)) {
    std::fill(g.mixing[0].begin(), g.mixing[0].end(), int16_t(0));
    std::fill(g.mixing[1].begin(), g.mixing[1].end(), int16_t(0));
    {
      std::lock_guard<std::mutex> hold(g.lock);
      for (auto& c : g.tracks) c->played = 0;
      g.position = 0;
    }
    UnqueueAllBuffers(g);
    g.currentBlock = 0;
    if (!OpenTracks(g)) {
      std::lock_guard<std::mutex> hold(g.lock);
      g.failed = true;
      return false;
    }
    QueueBlock(g, g.buffers[0], 0);
    g.currentBlock = 1;
    MixBlock(g, g.mixing[1].data());
    QueueBlock(g, g.buffers[1], 1);
    alSourcef(g.source, AL_GAIN, 1.0f);
    alSourcePlay(g.source);
    g.currentBlock = 0;
    g.wasPlaying = true;
    std::lock_guard<std::mutex> hold(g.lock);
    g.state = kGroupPlaying;
  } else if (command == kGroupCmdStop) {
    alSourceStop(g.source);
    UnqueueAllBuffers(g);
    CloseAllTracks(g);
    std::lock_guard<std::mutex> hold(g.lock);
    for (auto& c : g.tracks) c->played = 0;
    g.position = 0;
    g.state = kGroupStopped;
  } else if (command == kGroupCmdPause && sourceState == AL_PLAYING) {
    alSourcePause(g.source);
    std::lock_guard<std::mutex> hold(g.lock);
    g.state = kGroupPaused;
  } else if (command == kGroupCmdResume && sourceState == AL_PAUSED) {
    alSourcePlay(g.source);
    std::lock_guard<std::mutex> hold(g.lock);
    g.state = kGroupPlaying;
  }
  int32_t state;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    state = g.state;
  }
  if (state != kGroupPlaying) return true;
  bool anyOpen = false;
  for (int32_t i = 0; i < g.trackCount; ++i) anyOpen = anyOpen || g.tracks[size_t(i)]->state != kIdle;
  int32_t processed = 0;
  alGetSourcei(g.source, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(g.source, AL_SOURCE_STATE, &sourceState);
  if (anyOpen) {
    for (; processed > 0; --processed) {
      int32_t id = 0;
      alSourceUnqueueBuffers(g.source, 1, &id);
      int16_t* mix = g.mixing[g.currentBlock].data();
      std::fill(mix, mix + kMixBytes / 2, int16_t(0));
      MixBlock(g, mix);
      QueueBlock(g, id, g.currentBlock);
      g.currentBlock ^= 1;
    }
    if (sourceState != AL_PLAYING) {
      alSourcePlay(g.source);
      std::lock_guard<std::mutex> hold(g.lock);
      if (g.wasPlaying) ++g.restartCount;  // the first restart after a start is not counted
      g.wasPlaying = true;
    }
  } else {
    for (; processed > 0; --processed) {
      int32_t id = 0;
      alSourceUnqueueBuffers(g.source, 1, &id);
    }
    int32_t queued = 0;
    alGetSourcei(g.source, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0) {
      std::lock_guard<std::mutex> hold(g.lock);
      g.state = kGroupStopped;
    }
  }
  return true;
}

void GroupEnd(CAudioSyncGroup& g) {
  int32_t state = AL_INITIAL;
  alGetSourcei(g.source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) alSourceStop(g.source);
  UnqueueAllBuffers(g);
  CloseAllTracks(g);
}

void GroupThreadMain(CAudioSyncGroup* g) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const auto start = Clock::now();
    if (!GroupPass(*g)) break;
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(kPassNs));
  }
  GroupEnd(*g);
}

}  // namespace

void ZQAL_SyncGroupsSetManual(bool manual) { SG().manual = manual; }

// ---------------------------------------------------------------- Sync group calls

void ZQAL_SyncGroupPass(int32_t group) {
  CAudioSyncGroup* g = GroupAt(group);
  if (g && !g->thread.joinable() && !GroupPass(*g)) GroupEnd(*g);
}

int32_t ZQAL_SyncGroupCreate(bool loop) {
  auto& table = SG().table;
  size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  if (slot == table.size()) table.emplace_back();
  auto g = std::make_unique<CAudioSyncGroup>();
  g->loop = loop;
  g->index = int32_t(slot);
  COggAudio& o = G();
  g->capacity = o.threadCount > 0 ? o.usableSources / o.threadCount : 0;
  g->mixing[0].assign(kMixBytes / 2, 0);
  g->mixing[1].assign(kMixBytes / 2, 0);
  alGenSources(1, &g->source);
  alSourcef(g->source, AL_GAIN, 0.0f);
  alSourcei(g->source, AL_DISTANCE_MODEL, 0);
  alSourcei(g->source, DIRECT_MIX, 1);
  alGenBuffers(2, g->buffers);
  for (int32_t i = 0; i < g->capacity; ++i) {
    auto c = std::make_unique<SOggChannel>();
    c->MakeBuffers();
    g->tracks.push_back(std::move(c));
  }
  g->snapshot.assign(size_t(g->capacity), 0);
  ZQAL_CheckError("ZQAL_SyncGroupCreate");
  CAudioSyncGroup* raw = g.get();
  table[slot] = std::move(g);
  if (!SG().manual) {
    try {
      raw->thread = std::thread(GroupThreadMain, raw);
      raw->threadStarted = true;
    } catch (const std::system_error&) {
      std::printf("Error: Ogg sync thread was not created\n");
      raw->Free();
    }
  }
  return int32_t(slot);
}

int32_t ZQAL_SyncGroupAdd(int32_t group, int32_t soundId) {
  CSoundAsset* s = ZQAL_GetSound(soundId);
  if (!s) {
    std::printf("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!s->IsOgg()) {
    std::printf("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!ZQAL_GroupIsLoaded(s->audioGroup)) {
    std::printf("%s: Audio Group %d is not loaded\n", s->name.c_str(), s->audioGroup);
    return -1;
  }
  CAudioSyncGroup* g = GroupAt(group);
  if (!g) return -1;
  if (s->sampleRate == 0) ZQAL_ReadOggInfo(s);
  int32_t rate, format;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    rate = g->sampleRate;
    format = g->format;
  }
  if (rate > 0 && rate != s->sampleRate) {
    std::printf("Error: Cannot mix assets of differing sample rates in a sync group.\nNote: Sync group %d uses assets with a sample rate of %dHz, but asset %s has a sample rate of %dHz\n",
                group, rate, s->name.c_str(), s->sampleRate);
    return -1;
  }
  const int32_t groupChannels = format == AL_FORMAT_MONO16 ? 1 : 2;
  if (format != 0 && groupChannels != (s->channels == 1 ? 1 : 2)) {
    std::printf("Error: Cannot mix assets of differing channel formats in a sync group.\nNote: Sync group %d uses assets with %d channel(s), but asset %s has %d channel(s)\n",
                group, groupChannels, s->name.c_str(), s->channels);
    return -1;
  }
  std::lock_guard<std::mutex> hold(g->lock);
  if (g->trackCount >= g->capacity) {
    std::printf("Warning: Audio sync groups cannot contain more than %d tracks.\n", g->capacity);
    return -1;
  }
  const int32_t track = g->trackCount++;
  if (g->sampleRate == 0) {
    g->sampleRate = s->sampleRate;
    g->format = s->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  }
  SOggChannel& c = *g->tracks[size_t(track)];
  c.busy = true;
  c.command = kCmdPlay;
  c.listenerMask = 1;
  c.requestedOffset = 0.0f;
  c.requestedSound = s;
  c.targetGain = s->gain.current;
  return track;
}

namespace {
void PostGroupCommand(int32_t group, int32_t command) {
  CAudioSyncGroup* g = GroupAt(group);
  if (!g) return;
  std::lock_guard<std::mutex> hold(g->lock);
  if (command == kGroupCmdPlay && g->trackCount < 1) return;
  g->command = command;
}

template <typename T, typename F>
T ReadGroup(int32_t group, T fallback, F&& f) {
  CAudioSyncGroup* g = GroupAt(group);
  if (!g) return fallback;
  std::lock_guard<std::mutex> hold(g->lock);
  return f(*g);
}
}  // namespace

void ZQAL_SyncGroupStart(int32_t group) { PostGroupCommand(group, kGroupCmdPlay); }
void ZQAL_SyncGroupStop(int32_t group) { PostGroupCommand(group, kGroupCmdStop); }
void ZQAL_SyncGroupPause(int32_t group) { PostGroupCommand(group, kGroupCmdPause); }
void ZQAL_SyncGroupResume(int32_t group) { PostGroupCommand(group, kGroupCmdResume); }

bool ZQAL_SyncGroupIsPlaying(int32_t group) {
  return ReadGroup(group, false, [](CAudioSyncGroup& g) { return g.state == kGroupPlaying || g.state == kGroupPaused; });
}

bool ZQAL_SyncGroupIsPaused(int32_t group) {
  return ReadGroup(group, false, [](CAudioSyncGroup& g) { return g.state == kGroupPaused; });
}

int32_t ZQAL_SyncGroupGetRate(int32_t group) {
  return ReadGroup(group, -1, [](CAudioSyncGroup& g) { return g.sampleRate; });
}

int32_t ZQAL_SyncGroupGetChannels(int32_t group) {
  return ReadGroup(group, -1, [](CAudioSyncGroup& g) { return g.format == 0 ? -1 : g.Channels(); });
}

int32_t ZQAL_SyncGroupSource(int32_t group) {
  CAudioSyncGroup* g = GroupAt(group);
  return g ? g->source : 0;
}

double ZQAL_SyncGroupGetPosition(int32_t group) {
  CAudioSyncGroup* g = GroupAt(group);
  if (!g) return -1.0;
  int32_t rate, channels;
  int64_t position, longest = 0;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    if (g->sampleRate <= 0 || g->format == 0) return -1.0;
    rate = g->sampleRate;
    channels = g->Channels();
    position = g->position;
    for (auto& c : g->tracks)
      if (c->length != INT64_MAX) longest = std::max(longest, c->length);
  }
  int32_t offset = 0, queued = 0, processed = 0;
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
  const int32_t pending = queued - processed;
  int64_t frames = position + offset - (pending >= 1 ? int64_t(pending) * (8192 / channels) : 0);
  if (g->loop && frames < 0) frames += longest;
  return double(frames) / rate;
}

void ZQAL_SyncGroupDestroy(int32_t group) {
  auto& table = SG().table;
  if (group < 0 || group >= int32_t(table.size()) || !table[size_t(group)]) return;
  CAudioSyncGroup& g = *table[size_t(group)];
  if (g.threadStarted) {
    {
      std::lock_guard<std::mutex> hold(g.lock);
      g.quit = true;
    }
    if (g.thread.joinable()) g.thread.join();
  } else if (!g.freed) {
    GroupEnd(g);
  }
  {
    std::lock_guard<std::mutex> hold(g.errors.lock);
    if (g.errors.pending) std::printf("%s", g.errors.text.c_str());
  }
  table[size_t(group)].reset();
}

void ZQAL_SyncGroupsDropAudioGroup(int32_t audioGroup) {
  AnyTrackOfAudioGroup(audioGroup, [](SOggChannel& c) {
    c.requestedSound = nullptr;
    c.command = kCmdStop;  // the group's thread closes the track at its next pass
    return false;
  });
}

bool ZQAL_SyncGroupsUseAudioGroup(int32_t audioGroup) {
  return AnyTrackOfAudioGroup(audioGroup, [](SOggChannel&) { return true; });
}

void ZQAL_SetDebugSyncGroup(int32_t group) { SG().debugGroup = group; }

// The main thread's share of the groups: errors printed, failed groups destroyed, and the
// sounds' gains handed to their tracks.
void SyncGroups_Update() {
  auto& table = SG().table;
  for (size_t i = 0; i < table.size(); ++i) {
    CAudioSyncGroup* g = table[i].get();
    if (!g || g->freed) continue;
    g->errors.Print(g->index);
    bool failed;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      failed = g->failed;
      for (auto& c : g->tracks) {
        CSoundAsset* s = c->requestedSound ? c->requestedSound : c->sound;
        if (s) c->targetGain = s->gain.current;
      }
    }
    if (failed) ZQAL_SyncGroupDestroy(int32_t(i));
  }
}

void SyncGroups_DestroyAll() {
  auto& table = SG().table;
  for (size_t i = 0; i < table.size(); ++i) ZQAL_SyncGroupDestroy(int32_t(i));
  table.clear();
}

int32_t ZQAL_SyncGroupDebugTrackCount() {
  CAudioSyncGroup* g = GroupAt(SG().debugGroup);
  if (!g) return 0;
  std::lock_guard<std::mutex> hold(g->lock);
  return g->trackCount;
}

int32_t ZQAL_SyncGroupDebugInfo(SyncGroupDebugInfo* out, SyncGroupDebugTrack* tracks, int32_t capacity) {
  *out = SyncGroupDebugInfo{};
  for (auto& g : SG().table) out->groupCount += g && !g->freed ? 1 : 0;
  CAudioSyncGroup* g = GroupAt(SG().debugGroup);
  if (!g) return 1;
  out->index = g->index;
  int32_t state = AL_INITIAL, offset = 0;
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &out->queued);
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  out->sourceState = state == AL_PLAYING ? 1 : state == AL_PAUSED ? 2 : state == AL_STOPPED ? 3 : 0;
  std::lock_guard<std::mutex> hold(g->lock);
  out->position = g->position;
  out->restarts = g->restartCount;
  out->trackCount = g->trackCount;
  for (int32_t i = 0; i < g->trackCount && i < capacity; ++i) {
    const SOggChannel& c = *g->tracks[size_t(i)];
    CSoundAsset* s = c.requestedSound ? c.requestedSound : c.sound;
    if (s && s->sampleRate == 0) ZQAL_ReadOggInfo(s);
    if (i == 0 && out->queued > 0) out->progress = float(s ? s->channels : 1) * float(offset) * 2.0f / float(kMixBytes);
    tracks[i] = {i,
                 s ? s->name.c_str() : "NULL",
                 s ? s->channels : 1,
                 s ? s->sampleRate : 44100,
                 state == AL_INITIAL || c.length == INT64_MAX ? 0 : c.length,
                 c.length,
                 s && s->gain.current == 0.0f};
  }
  return 0;
}
