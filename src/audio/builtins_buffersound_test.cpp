/*
 * Runs the buffer-sound, play-queue and recording built-ins against an engine whose output the
 * tests pull by hand, and compares samples, events, printed texts and in-use counts. Deliver plays
 * one frame: Audio_Update posts events, ProcessHttpEvents hands them to Fire, and Fire copies each
 * into g_delivered. The in-use count is the thread through the tests: a successful create or queue
 * raises it by one, and a free, a finished buffer or a shut-down lowers it again. Capture runs on
 * a manual backend, except for one test that records through SDL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "audio/AudioBuiltinTestSupport.h"
#include "audio/BufferSound.h"
#include "audio/al/AudioTestSupport.h"
#include "library/AsyncRequests.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/RefTypes.h"

namespace builtins_buffersound_test {

using namespace valuetest;

namespace {


// What the asynchronous pass delivered: the subtype and the map's values, read while the map
// (and a recording's buffer) still exist.
struct Delivered {
  int32_t subtype;
  // A key missing from the map leaves -99 here, so a queue event has -99 for channel and length,
  // and a recording has it for queueId and shutdown.
  double queueId, bufferId, shutdown;
  double channel, length;
  std::vector<int16_t> samples;
};
// Global because Async_SetEventFire takes a plain function, which can carry no fixture pointer.
// SetUp empties it for each test.
std::vector<Delivered> g_delivered;

// Looks the key up through a temporary string value. Destroying that key leaves the found entry
// alone, as the entry belongs to the map. A missing map or key gives -99, a value no test expects
// from a real event.
double MapValue(int32_t map, const char* key) {
  RValue k;
  RValue_ConstructString(&k, key);
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k) : nullptr;
  RValue_Destroy(&k);
  return e ? e->m_value.m_real : -99;
}

std::string MapText(int32_t map, const char* key) {
  RValue k;
  RValue_ConstructString(&k, key);
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k) : nullptr;
  RValue_Destroy(&k);
  // The kind is tested before the string pointer is followed; a number or a missing key gives an
  // empty text.
  return e && RValue_GetKind(&e->m_value) == VALUE_STRING ? std::string(e->m_value.m_pString->m_text) : "";
}

// Stands where the game's event handler would run. The map and a recording's buffer are gone once
// the event is over, so everything is copied out here.
void Fire(int32_t subtype) {
  const int32_t map = Async_GetLoadMap();
  Delivered d{subtype, MapValue(map, "queue_id"), MapValue(map, "buffer_id"), MapValue(map, "queue_shutdown"),
              MapValue(map, "channel_index"), MapValue(map, "data_len"), {}};
  // Only a recording's buffer is read. In a queue event the id names one of the test's own
  // buffers, whose contents are known already.
  if (IBuffer* b = subtype == 73 ? Buffer_Get(int32_t(d.bufferId)) : nullptr) {
    // Two bytes make a sample. The copy below uses the rounded count, so an odd last byte would be
    // left out rather than overrun the vector.
    d.samples.resize(size_t(b->m_usedSize) / 2);
    std::memcpy(d.samples.data(), b->Data(), d.samples.size() * 2);
  }
  g_delivered.push_back(std::move(d));
}

class BufferSounds : public AudioBuiltinFixture {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      // Registration lasts for the whole process, so the name is looked up first and the set is
      // not added twice.
      if (Function_FindBuiltin("audio_create_buffer_sound") < 0) InitBufferSoundFunctions();
      return true;
    }();
    (void)registered;
    AudioBuiltinFixture::SetUp();
    g_delivered.clear();
    valuetest::Errors().clear();
    Async_SetEventFire(Fire);
  }
  // The order matters. Audio quits while the buffers still exist, so their counts can be lowered;
  // the events this posts are run while Fire is still installed; only then are the buffers freed.
  // The capture settings are global and go back to SDL for the next test.
  void TearDown() override {
    Audio_Quit();
    ProcessHttpEvents();  // what freeing and the shut-down posted
    Async_SetEventFire(nullptr);
    AudioBuiltinFixture::TearDown();
    Buffer_FreeAll();
    ManualCapture_SetNames(nullptr, 0);
    SetCaptureBackend(kCaptureSdl);
  }

  // A buffer of the kind holding the bytes (used size = their count).
  int32_t MakeBuffer(const void* bytes, int32_t count, int32_t kind = eBuffer_Fixed) {
    // A count of 0 still creates a buffer, of one byte with nothing written. That is how the tests
    // get a buffer that exists but is empty.
    const int32_t index = Buffer_Create(count > 0 ? count : 1, kind, 1);
    if (count > 0) Buffer_Get(index)->WriteBytes(bytes, count, 1);
    return index;
  }
  int32_t MakeBuffer(const std::vector<int16_t>& samples, int32_t kind = eBuffer_Fixed) {
    return MakeBuffer(samples.data(), int32_t(samples.size() * 2), kind);
  }
  // The buffer must exist, as the pointer is used without a test.
  int32_t InUse(int32_t buffer) { return Buffer_Get(buffer)->m_pendingLoads; }

  // A reference keeps its type in the upper 32 bits and its index in the lower ones, so the index
  // is cut out; the casts turn all ones back into -1. Built-ins that answer with a bool keep it in
  // m_real and go through Flag instead.
  int32_t Int(const char* name, std::vector<RValue> args) {
    const RValue& r = Call(name, std::move(args));
    return RValue_GetKind(&r) == VALUE_REF ? int32_t(uint32_t(r.m_i64)) : int32_t(r.m_i32);
  }
  bool Flag(const char* name, std::vector<RValue> args) { return Call(name, std::move(args)).m_real != 0; }
  // Every argument is passed as a real, so the built-ins have to convert ids and sizes themselves.
  std::vector<RValue> Nums(std::initializer_list<double> values) {
    std::vector<RValue> out;
    for (double v : values) out.push_back(Real(v));
    return out;
  }
  // Audio_Update has to come first: it posts the events that ProcessHttpEvents then fires, so the
  // other order would deliver them a frame late.
  void Deliver() {
    Audio_Update();
    ProcessHttpEvents();
  }
};

// Climbs by 7 a sample and falls back at 900: step 128 adds 896 and step 129 adds 3. Neighbouring
// samples always differ, so output shifted by a single frame shows up as a mismatch.
std::vector<int16_t> Ramp(size_t n, int16_t from) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = int16_t(from + int16_t(i * 7 % 900));
  return out;
}

// ---------------------------------------------------------------- argument tests

struct Case {
  const char* what;
  int32_t kind, used;  // the buffer: kind and used bytes (-1: no such buffer)
  double format, rate, offset, length, channels;
  // Also serves as a printf format: a %d in it is filled with the buffer's index, which is not
  // known until the buffer is made.
  const char* message;  // null: accepted
};

TEST_F(BufferSounds, CreateBufferSoundTestsItsArgumentsInOrder) {
  // Rows such as "grow" or "format" carry further faults behind the one they name, so their
  // message proves the order of the tests and not just their presence. "past the data" is over by
  // one byte: 51 + 50 against 100.
  const Case cases[] = {
      {"no buffer", eBuffer_Fixed, -1, 4, 8000, 0, 2, 0, "audio_create_buffer_sound: invalid buffer id: 9999\n"},
      {"grow, even with data", eBuffer_Grow, 100, 9, 1, -1, 500, 7,
       "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
      {"empty", eBuffer_Fixed, 0, 9, 1, -1, 0, 7, "audio_create_buffer_sound: buffer with index %d is empty\n"},
      {"format", eBuffer_Fixed, 100, 3, 1, -1, 500, 7,
       "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n"},
      {"rate below", eBuffer_Fixed, 100, 4, 7999, -1, 500, 7,
       "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {"rate above", eBuffer_Fixed, 100, 1, 48001, 0, 2, 0,
       "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {"negative offset", eBuffer_Fixed, 100, 1, 8000, -1, 500, 7,
       "audio_create_buffer_sound: offset cannot be a negative value\n"},
      {"past the data", eBuffer_Wrap, 100, 1, 8000, 51, 50, 7,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 51 length 50"},
      {"channels -1", eBuffer_Fixed, 100, 1, 8000, 0, 0, -1,
       "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
      {"channels before length", eBuffer_Fixed, 100, 1, 8000, 0, 0, 3,
       "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
      {"length 0", eBuffer_Fixed, 100, 1, 8000, 0, 0, 0, "audio_create_buffer_sound: length must be greater than zero"},
      {"all of it, fixed", eBuffer_Fixed, 100, 4, 48000, 50, 50, 2, nullptr},
      {"fast, u8 at 8000", eBuffer_Fast, 100, 1, 8000, 0, 100, 1, nullptr},
      {"wrap", eBuffer_Wrap, 100, 4, 22050, 0, 100, 0, nullptr},
  };
  const std::vector<uint8_t> bytes(100, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 9999 is an id that no buffer created here has.
    const int32_t buffer = c.used < 0 ? 9999 : MakeBuffer(bytes.data(), c.used, c.kind);
    valuetest::Errors().clear();
    const RValue& r = Call("audio_create_buffer_sound", Nums({double(buffer), c.format, c.rate, c.offset, c.length,
                                                              c.channels}));
    ASSERT_EQ(RValue_GetKind(&r), VALUE_REF);
    // The type half must say sound even when the index is -1.
    EXPECT_EQ(uint32_t(uint64_t(r.m_i64) >> 32), kRefSound);
    const int32_t id = int32_t(uint32_t(r.m_i64));
    if (c.message) {
      char expected[200];
      std::snprintf(expected, sizeof expected, c.message, buffer);
      EXPECT_EQ(Errors(), std::vector<std::string>{expected});
      EXPECT_EQ(id, -1);
      if (c.used >= 0) {
        // A refused call must not leave the buffer marked as in use.
        EXPECT_EQ(InUse(buffer), 0);
      }
    } else {
      EXPECT_TRUE(Errors().empty());
      EXPECT_GE(id, kSoundIdBufferSound);
      EXPECT_EQ(InUse(buffer), 1);
    }
  }
}

TEST_F(BufferSounds, QueueAndPlayQueueTestsComeInTheirOwnOrder) {
  const std::vector<uint8_t> bytes(100, 0);
  const int32_t fixed = MakeBuffer(bytes.data(), 100);
  const int32_t grow = MakeBuffer(bytes.data(), 100, eBuffer_Grow);
  const int32_t empty = MakeBuffer(bytes.data(), 0);
  // The first row has to stay first: it creates the queue with id 200000 that the
  // audio_queue_sound rows name. Its formats and rates are valid, while the rows after it stack
  // later faults behind the expected one.
  struct QueueCase {
    std::vector<double> args;
    const char* builtin;
    std::string message;
  } cases[] = {
      {{1, 8000, 0}, "audio_create_play_queue", ""},  // the queue the others name
      {{9, 7999, 3}, "audio_create_play_queue",
       "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
      {{9, 48001, 2}, "audio_create_play_queue",
       "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {{9, 48000, 2}, "audio_create_play_queue",
       "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)"},
      {{200000, 9999, -1, 0}, "audio_queue_sound", "audio_queue_sound: invalid buffer id: 9999\n"},
      {{200000, double(grow), -1, 0}, "audio_queue_sound", "audio_queue_sound: unsupported buffer type (buffer_grow)\n"},
      {{200000, double(empty), -1, 0}, "audio_queue_sound",
       "audio_queue_sound: buffer with index " + std::to_string(empty) + " is empty\n"},
      {{200000, double(fixed), -1, 0}, "audio_queue_sound", "audio_queue_sound: offset cannot be a negative value\n"},
      {{200000, double(fixed), 51, 50}, "audio_queue_sound",
       "audio_queue_sound: not enough data in buffer to queue sound with offset 51 and length 50"},
      {{200000, double(fixed), 0, 0}, "audio_queue_sound", "audio_queue_sound: length must be greater than zero"},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.message);
    valuetest::Errors().clear();
    std::vector<RValue> args;
    for (double v : c.args) args.push_back(Real(v));
    const int32_t result = Int(c.builtin, std::move(args));
    if (c.message.empty()) {
      // The first queue takes slot 0, so its id is the base value itself.
      EXPECT_EQ(result, kSoundIdQueue);
      EXPECT_TRUE(Errors().empty());
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
    }
  }
  EXPECT_EQ(InUse(fixed), 0);
  // A queue id the engine does not know: its message, -1 and no count taken.
  testing::internal::CaptureStdout();
  // The region itself is fine, so the built-in's own tests pass and the engine refuses. Its
  // complaint goes to standard output, not to the Errors() list.
  EXPECT_EQ(Int("audio_queue_sound", Nums({200007, double(fixed), 0, 50})), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio_queue_buffer_sound: Invalid queue id: 200007\n");
  EXPECT_EQ(InUse(fixed), 0);
}

// ---------------------------------------------------------------- buffer sounds

TEST_F(BufferSounds, ABufferSoundPlaysItsRegionSampleBySample) {
  std::vector<int16_t> samples = Ramp(1000, -400);
  const int32_t buffer = MakeBuffer(samples);
  // From sample 100 on, 600 samples: 16-bit mono at the device's rate.
  const int32_t sound = Int("audio_create_buffer_sound", Nums({double(buffer), 4, 48000, 200, 1200, 0}));
  ASSERT_EQ(sound, kSoundIdBufferSound);
  // 1200 bytes are 600 samples of 16 bits, 0.0125 seconds at 48000 a second.
  EXPECT_NEAR(ZQAL_SoundLength(sound), 600 / 48000.0, 1e-6);
  const int32_t voice = Play(sound);
  ASSERT_GT(voice, kSoundIdVoice);
  const std::vector<float> out = Pull(800);
  // The output is interleaved stereo, so frame 10 sits at index 20 and comes from sample 110,
  // which is 370. Dividing the two measures the mixer's overall gain once, and the loop then holds
  // every other frame to it.
  const float k = out[2 * 10] / (samples[110] / 32768.0f);
  EXPECT_GT(k, 0.5f);
  for (size_t i = 0; i < 600; ++i) {
    ASSERT_NEAR(out[2 * i], k * samples[100 + i] / 32768.0f, 1e-4) << i;
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
  }
  // Silence after frame 600 shows that playing stops at the end of the region, although the buffer
  // holds 300 more samples.
  for (size_t i = 600; i < 800; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;

  EXPECT_EQ(InUse(buffer), 1);
  EXPECT_TRUE(Flag("audio_free_buffer_sound", Nums({double(sound)})));
  EXPECT_EQ(InUse(buffer), 0);
  EXPECT_FALSE(Flag("audio_free_buffer_sound", Nums({double(sound)})));  // the second leaves the count alone
  EXPECT_EQ(InUse(buffer), 0);
  // The slot is taken again.
  EXPECT_EQ(Int("audio_create_buffer_sound", Nums({double(buffer), 4, 48000, 0, 2, 0})), kSoundIdBufferSound);
}

TEST_F(BufferSounds, LengthCountsWholeFramesAndBadRegionsAreRefusedByTheEngine) {
  const std::vector<uint8_t> bytes(44100, 0);
  const int32_t buffer = MakeBuffer(bytes.data(), 44100);
  // A stereo frame of 16 bits takes 4 bytes, so 44100 bytes are 11025 frames: exactly one second
  // at this rate.
  const int32_t stereo = Int("audio_create_buffer_sound", Nums({double(buffer), 4, 11025, 0, 44100, 1}));
  EXPECT_DOUBLE_EQ(ZQAL_SoundLength(stereo), 1.0);
  // 3 bytes are no whole 16-bit frame: the library refuses, no count is taken.
  testing::internal::CaptureStdout();
  // A length of 3 is positive and inside the buffer, so RegionFault accepts it and the refusal
  // comes from further down.
  EXPECT_EQ(Int("audio_create_buffer_sound", Nums({double(buffer), 4, 11025, 0, 3, 0})), -1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("OpenAL error: 40963 (Audio_CreateBufferSound(2))\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("audio_create_buffer_sound: can't create buffer from this data - please check the "
                         "parameters\n"),
            std::string::npos);
  // The one count left is the stereo sound's.
  EXPECT_EQ(InUse(buffer), 1);
}

TEST_F(BufferSounds, AudioOffGivesTheNeutralResults) {
  const std::vector<uint8_t> bytes(100, 0);
  const int32_t buffer = MakeBuffer(bytes.data(), 100);
  // Only the flag changes and the engine is not shut down, so the answers come from each
  // built-in's own test of the flag.
  Audio_SetDisabled(true);
  EXPECT_EQ(Int("audio_create_buffer_sound", Nums({double(buffer), 4, 8000, 0, 100, 0})), -1);
  EXPECT_EQ(Int("audio_create_play_queue", Nums({4, 8000, 0})), -1);
  EXPECT_EQ(Int("audio_queue_sound", Nums({200000, double(buffer), 0, 100})), -1);
  EXPECT_EQ(Int("audio_get_recorder_count", {}), 0);
  EXPECT_EQ(Int("audio_start_recording", Nums({0})), -1);
  EXPECT_FALSE(Flag("audio_free_play_queue", Nums({200000})));
  // Switched back on before TearDown, because the release functions return early while audio is
  // off.
  Audio_SetDisabled(false);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  EXPECT_EQ(InUse(buffer), 0);
}

// ---------------------------------------------------------------- play queues

TEST_F(BufferSounds, AQueuePlaysItsBuffersInOrderAndReportsEachWhenDone) {
  // The three lengths, 480, 960 and 240 frames, differ so that each boundary falls at its own
  // place; together they make 1680.
  const std::vector<int16_t> a = Ramp(480, 100), b = Ramp(960, -3000), c = Ramp(240, 5000);
  const int32_t ba = MakeBuffer(a), bb = MakeBuffer(b), bc = MakeBuffer(c);
  testing::internal::CaptureStdout();
  const int32_t queue = Int("audio_create_play_queue", Nums({4, 48000, 0}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "create queue 200000\n");
  const int32_t voice = Int("audio_queue_sound", Nums({double(queue), double(ba), 0, 960}));
  ASSERT_GT(voice, kSoundIdVoice);
  // Further buffers join the voice that the first one created, so the same id comes back.
  EXPECT_EQ(Int("audio_queue_sound", Nums({double(queue), double(bb), 0, 1920})), voice);
  EXPECT_EQ(Int("audio_queue_sound", Nums({double(queue), double(bc), 0, 480})), voice);
  EXPECT_EQ(InUse(ba) + InUse(bb) + InUse(bc), 3);
  EXPECT_EQ(Pull(100)[0], 0.0f);  // queued, not started
  const int32_t playing = Play(queue);
  ASSERT_GT(playing, kSoundIdVoice);
  EXPECT_EQ(Play(queue), -1);  // one voice per queue

  std::vector<int16_t> expected(a);
  expected.insert(expected.end(), b.begin(), b.end());
  expected.insert(expected.end(), c.begin(), c.end());
  // 700 frames cover the 480 of the first buffer and 220 of the second, so just one buffer can be
  // reported as done.
  const std::vector<float> first = Pull(700);  // all of a and part of b
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].subtype, 74);
  EXPECT_EQ(g_delivered[0].queueId, queue);
  EXPECT_EQ(g_delivered[0].bufferId, ba);
  EXPECT_EQ(g_delivered[0].shutdown, 0);
  // The finished buffer is free again while the one still playing keeps its count.
  EXPECT_EQ(InUse(ba), 0);
  EXPECT_EQ(InUse(bb), 1);
  std::vector<float> out = first;
  const std::vector<float> rest = Pull(1200);
  out.insert(out.end(), rest.begin(), rest.end());
  // Sample 5 is 135, not zero, so it can serve as the divisor.
  const float k = out[2 * 5] / (expected[5] / 32768.0f);
  // The comparison runs straight across both joins, so a gap or a repeated frame between two
  // buffers would fail it.
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out[2 * i], k * expected[i] / 32768.0f, 1e-4) << i;
  for (size_t i = expected.size(); i < 1900; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;

  Deliver();
  // Two more events, for the buffers that ended during the second pull, in the order they were
  // queued.
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(g_delivered[1].bufferId, bb);
  EXPECT_EQ(g_delivered[2].bufferId, bc);
  // A buffer played to its end is reported with 0; 1 is kept for queues that were freed, stopped
  // or shut down.
  for (const Delivered& d : g_delivered) EXPECT_EQ(d.shutdown, 0);
  EXPECT_EQ(InUse(ba) + InUse(bb) + InUse(bc), 0);
  EXPECT_EQ(ZQAL_GetBufferSound(kSoundIdBufferSound), nullptr);  // the buffer sounds are gone
  EXPECT_EQ(ZQAL_GetBufferSound(kSoundIdBufferSound + 2), nullptr);

  // Queued again after it ran dry: it plays again on the same queue id.
  const int32_t again = Int("audio_queue_sound", Nums({double(queue), double(bc), 0, 480}));
  ASSERT_GT(again, kSoundIdVoice);
  ASSERT_GT(Play(queue), kSoundIdVoice);
  const std::vector<float> replay = Pull(240);
  // The gain measured in the first run still holds on the new voice.
  EXPECT_NEAR(replay[2 * 3], k * c[3] / 32768.0f, 1e-4);
  EXPECT_TRUE(Flag("audio_free_play_queue", Nums({double(queue)})));
  // No frame was delivered since the replay, so it is the free itself that lowered the count.
  EXPECT_EQ(InUse(bc), 0);
}

TEST_F(BufferSounds, FreeingAQueueReportsItsQueuedBuffersAtOnce) {
  const std::vector<int16_t> a = Ramp(480, 100), b = Ramp(480, 200);
  const int32_t ba = MakeBuffer(a), bb = MakeBuffer(b);
  const int32_t queue = Int("audio_create_play_queue", Nums({4, 48000, 0}));
  Int("audio_queue_sound", Nums({double(queue), double(ba), 0, 960}));
  Int("audio_queue_sound", Nums({double(queue), double(bb), 0, 960}));
  ASSERT_GT(Play(queue), kSoundIdVoice);
  // Part of the first buffer has played and the second has not begun; freeing must hand both back.
  Pull(100);
  EXPECT_TRUE(Flag("audio_free_play_queue", Nums({double(queue)})));
  EXPECT_EQ(InUse(ba) + InUse(bb), 0);  // before the next frame
  // No Audio_Update is run here: the free call has already posted the events.
  ProcessHttpEvents();
  ASSERT_EQ(g_delivered.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g_delivered[i].subtype, 74);
    EXPECT_EQ(g_delivered[i].queueId, queue);
    EXPECT_EQ(g_delivered[i].bufferId, i == 0 ? ba : bb);
    EXPECT_EQ(g_delivered[i].shutdown, 1);
  }
  // The queue is gone, so a second free answers false.
  EXPECT_FALSE(Flag("audio_free_play_queue", Nums({double(queue)})));
  EXPECT_EQ(Pull(100)[0], 0.0f);
  // Stopping a queue's voice also hands its buffers back, marked as shut down.
  const int32_t other = Int("audio_create_play_queue", Nums({4, 48000, 0}));
  EXPECT_EQ(other, queue);  // the slot is reused
  Int("audio_queue_sound", Nums({double(other), double(ba), 0, 960}));
  const int32_t voice = Play(other);
  ZQAL_Stop(voice);
  // Three passes give the stopped voice time to wind up, and the exact total of 3 below shows that
  // its buffer is reported once and not on every pass.
  for (int i = 0; i < 3; ++i) Deliver();
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(g_delivered[2].bufferId, ba);
  EXPECT_EQ(g_delivered[2].shutdown, 1);
  EXPECT_EQ(InUse(ba), 0);
}

TEST_F(BufferSounds, ChangingTheSourceCountHandsBackEvenUnstartedQueues) {
  const std::vector<int16_t> a = Ramp(480, 100);
  const int32_t ba = MakeBuffer(a);
  const int32_t queue = Int("audio_create_play_queue", Nums({4, 48000, 0}));
  // Queued but never played, so no playing voice is there to hand the buffer back in the usual
  // way.
  Int("audio_queue_sound", Nums({double(queue), double(ba), 0, 960}));
  ZQAL_SetChannelCount(16);  // every voice record goes
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].bufferId, ba);
  EXPECT_EQ(g_delivered[0].shutdown, 1);
  EXPECT_EQ(InUse(ba), 0);
  // The queue takes a new voice and plays.
  ASSERT_GT(Int("audio_queue_sound", Nums({double(queue), double(ba), 0, 960})), kSoundIdVoice);
  ASSERT_GT(Play(queue), kSoundIdVoice);
  const std::vector<float> out = Pull(480);
  const float k = out[2 * 5] / (a[5] / 32768.0f);
  EXPECT_GT(k, 0.5f);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(out[2 * i], k * a[i] / 32768.0f, 1e-4) << i;
}

TEST_F(BufferSounds, ShutDownHandsBackTheBuffersOfPlayingQueues) {
  // 4800 frames, of which only 100 are pulled, so the buffer is certainly still in use when audio
  // quits.
  const std::vector<int16_t> a = Ramp(4800, 100);
  const int32_t ba = MakeBuffer(a);
  const int32_t queue = Int("audio_create_play_queue", Nums({4, 48000, 0}));
  Int("audio_queue_sound", Nums({double(queue), double(ba), 0, 9600}));
  ASSERT_GT(Play(queue), kSoundIdVoice);
  Pull(100);
  Audio_Quit();
  // The count is already down before any event has run.
  EXPECT_EQ(InUse(ba), 0);
  // The event posted during the shut-down waits in the queue and can still be delivered with the
  // engine gone.
  ProcessHttpEvents();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].bufferId, ba);
  EXPECT_EQ(g_delivered[0].shutdown, 1);
}

// ---------------------------------------------------------------- recording

TEST_F(BufferSounds, RecordingDeliversTheCapturedSamplesInBuffers) {
  SetCaptureBackend(kCaptureManual);
  const char* names[] = {"Mic A", "Mic B"};
  ManualCapture_SetNames(names, 2);
  EXPECT_EQ(Int("audio_get_recorder_count", {}), 2);
  // Device numbers start at 0, so 1 is the second name.
  const int32_t info = Int("audio_get_recorder_info", Nums({1}));
  ASSERT_GE(info, 0);
  EXPECT_EQ(MapText(info, "name"), "Mic B");
  EXPECT_EQ(MapValue(info, "index"), 1);
  EXPECT_EQ(MapValue(info, "data_format"), 4);
  EXPECT_EQ(MapValue(info, "sample_rate"), 16000);
  EXPECT_EQ(MapValue(info, "channels"), 0);
  // The info map was handed to the caller, and no event will clear it away.
  DsMap_Destroy(info);
  testing::internal::CaptureStdout();
  // With two devices, 2 is the first index out of range.
  EXPECT_EQ(Int("audio_get_recorder_info", Nums({2})), -1);
  EXPECT_EQ(Int("audio_start_recording", Nums({2})), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "audio_get_recorder_info: device 2 not available\naudio_start_recording: device 2 out of range\n");

  // Device 1 is started before device 0 on purpose: Mic B becomes recorder 0 and Mic A recorder 1,
  // so a mix-up of the two numberings would show.
  EXPECT_EQ(Int("audio_start_recording", Nums({1})), 0);
  EXPECT_EQ(Int("audio_start_recording", Nums({0})), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Int("audio_start_recording", Nums({1})), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio_start_recording: device 1 already recording\n");

  ALCdevice_capture_manual* micB = ManualCapture_Find("Mic B");
  ASSERT_NE(micB, nullptr);
  const std::vector<int16_t> spoken = Ramp(700, -2000);
  EXPECT_EQ(micB->Push(spoken.data(), 700), 700);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 1u);  // Mic A had nothing: no event, no buffer
  EXPECT_EQ(g_delivered[0].subtype, 73);
  // The event names the recorder number, 0, not device 1.
  EXPECT_EQ(g_delivered[0].channel, 0);
  // The length counts bytes: 700 samples of 2 bytes each.
  EXPECT_EQ(g_delivered[0].length, 1400);
  EXPECT_EQ(g_delivered[0].samples, spoken);
  EXPECT_EQ(Buffer_Get(int32_t(g_delivered[0].bufferId)), nullptr);  // deleted with the event
  // The samples were drained by the first pass, so a second one brings no further event.
  Deliver();
  EXPECT_EQ(g_delivered.size(), 1u);

  // Stopping goes by recorder number, so this ends Mic B.
  EXPECT_EQ(Int("audio_stop_recording", Nums({0})), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Int("audio_stop_recording", Nums({0})), -1);
  EXPECT_EQ(Int("audio_stop_recording", Nums({7})), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "audio_stop_recording : recorder 0 is not currently recording\n"
            "audio_stop_recording : recorder 7 is not currently recording\n");
  // Stopping also closed the device, so it can no longer be found.
  EXPECT_EQ(ManualCapture_Find("Mic B"), nullptr);
  // Started again, the device gets the first empty recorder slot.
  EXPECT_EQ(Int("audio_start_recording", Nums({1})), 0);
  // Mic A kept recording as recorder 1 while the other was stopped and started again.
  ManualCapture_Find("Mic A")->Push(spoken.data(), 10);
  Deliver();
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1].channel, 1);
  EXPECT_EQ(g_delivered[1].samples, std::vector<int16_t>(spoken.begin(), spoken.begin() + 10));
}

TEST_F(BufferSounds, ACaptureDeviceThatCannotOpenIsReported) {
  SetCaptureBackend(kCaptureManual);
  const char* names[] = {"Mic A"};
  ManualCapture_SetNames(names, 1);
  // Asking for the count reads the device list, and the start below still goes by that list after
  // the device has vanished.
  EXPECT_EQ(Int("audio_get_recorder_count", {}), 1);
  ManualCapture_SetNames(nullptr, 0);  // unplugged since the list was read
  testing::internal::CaptureStdout();
  EXPECT_EQ(Int("audio_start_recording", Nums({0})), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "could not find device Mic A\naudio_start_recording : Unable to open recording device 'Mic A'\n");
  // The null backend has no devices, which is a count of 0 and not an error.
  SetCaptureBackend(kCaptureNull);
  EXPECT_EQ(Int("audio_get_recorder_count", {}), 0);
}

// Through SDL's disk driver: what the file holds reaches the game as recorded buffers.
TEST_F(BufferSounds, RecordingThreadedFromTheSdlCaptureDevice) {
  // Must live as long as the test, because samples is a reference into it.
  const DiskCaptureInput input("recording-in.raw");
  const std::vector<float>& samples = input.samples;
  ASSERT_GE(Int("audio_get_recorder_count", {}), 1);
  ASSERT_EQ(Int("audio_start_recording", Nums({0})), 0);
  std::vector<int16_t> got;
  // Waits at most 800 times 5 ms, about 4 seconds, for 8000 samples, which are half a second at
  // 16000 a second.
  for (int i = 0; i < 800 && got.size() < 8000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Emptied on each round; otherwise samples already copied to got would be added again.
    g_delivered.clear();
    Deliver();
    for (const Delivered& d : g_delivered) {
      EXPECT_EQ(d.subtype, 73);
      EXPECT_EQ(d.channel, 0);
      EXPECT_EQ(d.length, double(d.samples.size() * 2));
      got.insert(got.end(), d.samples.begin(), d.samples.end());
    }
  }
  ASSERT_GE(got.size(), 8000u);
  EXPECT_EQ(Int("audio_stop_recording", Nums({0})), 0);
  // Packets drained before the start are silent; from the first real one on, the file.
  size_t lead = 0;
  while (lead < got.size() && got[lead] == 0) ++lead;
  // Guards against a recording of nothing but zeros, for which the comparison below would check no
  // sample.
  ASSERT_LT(lead, got.size());
  // Silence comes in whole packets of 1024 samples, so the first real one begins on a multiple of
  // that.
  EXPECT_EQ(lead % 1024, 0u);
  // Both sides use the same index, because the file moved on during the silent packets too: the
  // recording resumes at lead, not at the file's beginning.
  for (size_t i = lead; i < std::min(got.size(), samples.size()); ++i)
    ASSERT_EQ(got[i], int16_t(samples[i] * 32767.0f)) << i;
}

}  // namespace

}  // namespace builtins_buffersound_test
