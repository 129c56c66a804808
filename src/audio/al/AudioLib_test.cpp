/*
 * Exercises the audio library through its public calls and checks the outcome with getters, the
 * error word and the records behind the ids. The fixture opens the library before each of its
 * tests and closes it afterwards, while the last two tests run without it. Because alGetError
 * clears the word as it reads it, the order of checks matters: an error left unread would surface
 * in a later check. Tables of cases cover the ranges, and other tests walk one source or buffer
 * through a sequence where each step relies on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioTestSupport.h"

namespace {
// GoogleTest builds a new fixture object for each test, with SetUp and TearDown around the body,
// so a test can count on fresh ids and default settings.
class AudioLibTest : public ::testing::Test, public AudioFixture {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }
  // The tests using this care about length and rate, not about the constant sample value: 4800
  // frames at 48000 last 0.1 s.
  int32_t MonoBuffer(int frames, int rate = 48000) {
    return Buffer(std::vector<int16_t>(size_t(frames), 1000), AL_FORMAT_MONO16, rate);
  }
};

TEST_F(AudioLibTest, SourcefAcceptsRangesAndRefusesTheRest) {
  struct Case {
    int32_t param;
    float value;
    int32_t error;
    float readBack;  // NAN: not read
  };
  // For a refused value readBack is the untouched default: pitch -1 is refused and still reads 1.
  // An accepted value may be adjusted, as pitch 0 becomes 0.001.
  const Case cases[] = {
      {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
      {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
      {AL_PITCH, -1.0f, AL_INVALID_VALUE, 1.0f},
      {AL_GAIN, 5.0f, AL_NO_ERROR, 1.0f},  // reads the applied gain, not yet mixed
      {AL_GAIN, NAN, AL_INVALID_VALUE, 1.0f},
      {AL_MAX_GAIN, 1.5f, AL_INVALID_VALUE, 1.0f},
      {AL_MAX_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
      {AL_MIN_GAIN, -0.1f, AL_INVALID_VALUE, 0.0f},
      {AL_MIN_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
      {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
      {AL_CONE_INNER_ANGLE, 90.0f, AL_NO_ERROR, 90.0f},
      {AL_CONE_OUTER_ANGLE, 180.0f, AL_NO_ERROR, 180.0f},
      {AL_CONE_OUTER_GAIN, 2.0f, AL_INVALID_VALUE, 0.0f},
      {AL_CONE_OUTER_GAIN, 0.5f, AL_NO_ERROR, 0.5f},
      {AL_REFERENCE_DISTANCE, -1.0f, AL_INVALID_VALUE, 1.0f},
      {AL_ROLLOFF_FACTOR, 2.0f, AL_NO_ERROR, 2.0f},
      {AL_MAX_DISTANCE, 100.0f, AL_NO_ERROR, 100.0f},
      {AL_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
      {AL_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
      {AL_BYTE_OFFSET, 10.0f, AL_NO_ERROR, 0.0f},
      {AL_BYTE_OFFSET, -1.0f, AL_INVALID_VALUE, 0.0f},
      {AL_SOURCE_RELATIVE, 1.0f, AL_INVALID_ENUM, NAN},
      {0x7777, 1.0f, AL_INVALID_ENUM, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "param 0x" << std::hex << c.param << " value " << c.value);
    // A fresh source per row keeps one row's setting from showing up as another row's default.
    int32_t s = Source();
    alSourcef(s, c.param, c.value);
    EXPECT_EQ(alGetError(), c.error);
    // NaN equals nothing, itself included, so the "not read" mark needs isnan rather than a
    // comparison.
    if (!std::isnan(c.readBack)) {
      EXPECT_FLOAT_EQ(Getf(s, c.param), c.readBack);
    }
  }
}

TEST_F(AudioLibTest, SourceiSettersAndIntegerReads) {
  int32_t s = Source();
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(Geti(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
  EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
  EXPECT_EQ(Geti(s, AL_MAX_DISTANCE), INT32_MAX);  // FLT_MAX saturates, never overflows
  // AL_SOURCE_RELATIVE takes no arbitrary non-zero number as true, unlike DIRECT_MIX below, where
  // 7 simply turns the flag on.
  alSourcei(s, AL_SOURCE_RELATIVE, 2);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcei(s, AL_LOOPING, 1);
  alSourcei(s, AL_DISTANCE_MODEL, 12345);  // unchecked
  alSourcei(s, DIRECT_MIX, 7);
  // One read covers the three setters above, since a success would not have hidden an earlier
  // failure.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_LOOPING), 1);
  EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL), 12345);
  EXPECT_TRUE(SourceRecord(s)->direct);
  // Gain can be set only through the float setter; the integer one refuses the code, not the
  // value.
  alSourcei(s, AL_GAIN, 1);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alSourcef(s, AL_CONE_INNER_ANGLE, 45.9f);
  EXPECT_EQ(Geti(s, AL_CONE_INNER_ANGLE), 45);  // truncated
  alGetSourcei(s, AL_PITCH, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  int32_t v = 0;
  alGetSourcei(s, AL_PITCH, &v);  // a float read only by the float getter
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alGetSourcei(9999, AL_SOURCE_STATE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  // On a real source pitch -5 would be AL_INVALID_VALUE. No error here shows that the id is looked
  // up before the value is judged.
  alSourcef(9999, AL_PITCH, -5.0f);  // setters ignore unknown ids silently
  alSourcePlay(9999);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLibTest, ErrorWordReadsOnceAndSuccessNeverClearsIt) {
  int32_t s = Source();
  alSourcef(s, AL_PITCH, -1.0f);
  alSourcef(s, AL_PITCH, 1.0f);
  // Looks at the field directly because alGetError would clear it, and the next line has to find
  // it still set.
  EXPECT_EQ(context->lastError, AL_INVALID_VALUE);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLibTest, ContextAndListener) {
  EXPECT_EQ(alcGetCurrentContext(), context);
  EXPECT_EQ(alcGetContextsDevice(context), device);
  EXPECT_FLOAT_EQ(context->speedOfSound, 343.3f);
  // The default listener looks along negative z with positive y up.
  EXPECT_EQ(context->listenerAt[2], -1.0f);
  EXPECT_EQ(context->listenerUp[1], 1.0f);
  // One past EXPONENT_DISTANCE_CLAMPED_FADE, the last model code.
  alDistanceModel(0xD009);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alDistanceModel(AL_LINEAR_DISTANCE);
  EXPECT_EQ(context->distanceModel, AL_LINEAR_DISTANCE);
  // An orientation takes six numbers, so the three-value setter refuses the code.
  alListener3f(AL_ORIENTATION, 1, 2, 3);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alListener3f(AL_VELOCITY, 1, 2, 3);
  EXPECT_EQ(context->listenerVelocity[2], 3.0f);
  alListenerf(AL_GAIN, -1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alListenerf(AL_POSITION, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  // The first three values are the "at" vector and the last three "up": index 2 becomes
  // listenerAt[2] = 1 and index 4 becomes listenerUp[1] = -1.
  const float orientation[6] = {0, 0, 1, 0, -1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  EXPECT_EQ(context->listenerAt[2], 1.0f);
  EXPECT_EQ(context->listenerUp[1], -1.0f);
  const float gain = 0.5f;
  // For a gain only one float is read, so the address of a single variable is enough.
  alListenerfv(AL_GAIN, &gain);
  EXPECT_EQ(context->listenerGain, 0.5f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLibTest, PlayStopPauseAndBufferSetting) {
  int32_t b = MonoBuffer(100);
  int32_t s = Source(b);
  EXPECT_EQ(Geti(s, AL_BUFFER), 1);  // 1 or 0, never the id
  // Mask and frame stamp are set first because the source takes both at the moment it is played.
  SetContextPlayMask(6);
  AudioClock_SetFrameStamp(777);
  // An offset may be set before playing, and the play below starts from it instead of rewinding to
  // 0.
  alSourcef(s, AL_SAMPLE_OFFSET, 40.0f);
  alSourcePlay(s);
  AudioSource* rec = SourceRecord(s);
  EXPECT_EQ(rec->playMask, 6);
  EXPECT_EQ(rec->playStamp, 777);
  EXPECT_TRUE(rec->restart);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 40);
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);  // not while playing
  alSourcePause(s);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PAUSED);
  alSourceStop(s);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0);  // reads 0 unless playing or paused
  alSourcePlay(s);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 40);  // stop does not rewind
  alSourceStop(s);
  // The position was still 40 after the last stop. Attaching a buffer, even the same one, puts it
  // back to 0.
  alSourcei(s, AL_BUFFER, b);
  EXPECT_EQ(rec->readPosition, 0u);
  // Id 0 detaches the buffer, which is allowed now that the source is stopped.
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
}

TEST_F(AudioLibTest, OffsetsClampToTheBufferAndNeedOne) {
  int32_t b = MonoBuffer(4800, 48000);
  int32_t s = Source();
  // The offset is dropped, not remembered: after the buffer is attached and played, the position
  // reads 0.
  alSourcef(s, AL_SEC_OFFSET, 0.05f);  // no current buffer: nothing
  alSourcei(s, AL_BUFFER, b);
  // Playing is needed for the reads, as an offset reads 0 in the initial state. Nothing is mixed
  // in this test, so the position moves only when it is set.
  alSourcePlay(s);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0);
  // 0.05 s * 48000 = 2400 frames. The float getter turns that back into 0.05, while the integer
  // getter truncates it to 0.
  alSourcef(s, AL_SEC_OFFSET, 0.05f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 2400);
  EXPECT_FLOAT_EQ(Getf(s, AL_SEC_OFFSET), 0.05f);
  EXPECT_EQ(Geti(s, AL_SEC_OFFSET), 0);
  // 10 s would be frame 480000; the position stops at the frame count, 4800.
  alSourcef(s, AL_SEC_OFFSET, 10.0f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 4800);
  // 1e30 does not fit any integer type used here, so the limit has to be applied before the
  // conversion.
  alSourcef(s, AL_SAMPLE_OFFSET, 1e30f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 4800);
  alSourcef(s, AL_SAMPLE_OFFSET, 12.9f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 12);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLibTest, QueueAndUnqueue) {
  int32_t b1 = MonoBuffer(10), b2 = MonoBuffer(10), b3 = MonoBuffer(10);
  int32_t s = Source();
  // The 0 and the unknown 4242 are skipped without stopping the call, so three of the five entries
  // are queued.
  const int32_t ids[] = {b1, 0, 4242, b2, b3};
  alSourceQueueBuffers(s, 5, ids);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
  // The first buffer queued on an empty source becomes its current buffer.
  EXPECT_EQ(SourceRecord(s)->currentBuffer, BufferRecord(b1));
  int32_t out[3] = {};
  alSourceUnqueueBuffers(s, 1, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);  // nothing processed yet
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
  // Stopping counts the whole queue as processed, although none of it was played, and that is what
  // makes unqueuing possible.
  alSourceStop(s);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 3);
  // Buffers leave in the order they were queued, oldest first, so b3 is the one that stays.
  alSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], b1);
  EXPECT_EQ(out[1], b2);
  // The current buffer was among those removed, so the source must not keep pointing at it.
  EXPECT_EQ(SourceRecord(s)->currentBuffer, nullptr);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 1);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
  // A buffer can sit in one queue only: a second entry would corrupt the links.
  alSourceQueueBuffers(s, 1, &b3);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  int32_t other = Source();
  // The rule holds across sources as well: b3 is still in the queue of s, so another source is
  // refused and its own queue stays empty.
  alSourceQueueBuffers(other, 1, &b3);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(other, AL_BUFFERS_QUEUED), 0);
  // b1 was unqueued above, so it may be queued again and joins b3.
  alSourceQueueBuffers(s, 1, &b1);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 2);
}

TEST_F(AudioLibTest, DeletedSourceComesBackWithItsOldSettings) {
  int32_t a = Source(), b = Source();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  alSourcef(a, AL_PITCH, 2.0f);
  // Left playing on purpose, to show below that deletion does not reset the state.
  alSourcePlay(a);
  alDeleteSources(1, &a);
  // The getter no longer knows the id, and this read is what raises the error checked next.
  EXPECT_EQ(Geti(a, AL_SOURCE_STATE), -12345);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  // The new source is the deleted one revived, with id, pitch 2 and playing state intact.
  int32_t again = Source();
  EXPECT_EQ(again, a);
  EXPECT_FLOAT_EQ(Getf(again, AL_PITCH), 2.0f);
  EXPECT_EQ(Geti(again, AL_SOURCE_STATE), AL_PLAYING);
  // With no deleted source left to reuse, the numbering goes on after 2 and the new record is
  // added at the end of the list.
  EXPECT_EQ(Source(), 3);
  EXPECT_EQ(context->sourceTail->id, 3);
}

TEST_F(AudioLibTest, BufferDataChecksAndQueries) {
  int32_t id = 0;
  alGenBuffers(1, &id);
  // Static because the buffer keeps this pointer and not a copy.
  static const uint8_t bytes[64] = {};
  struct Case {
    int32_t id, format, size;
    const void* data;
    int32_t error;
  };
  // Each refused row has one thing wrong. Three bytes are not a whole 4-byte stereo frame, whereas
  // 12 bytes are exactly one six-channel frame, so there the format alone is at fault. The last
  // two rows show that a buffer can be filled again.
  const Case cases[] = {
      {0, AL_FORMAT_MONO16, 4, bytes, AL_INVALID_VALUE},
      {999, AL_FORMAT_MONO16, 4, bytes, AL_INVALID_VALUE},
      {id, AL_FORMAT_MONO16, 0, bytes, AL_INVALID_VALUE},
      {id, AL_FORMAT_STEREO16, 3, bytes, AL_INVALID_VALUE},
      {id, AL_FORMAT_51CHN16, 12, bytes, AL_INVALID_ENUM},
      {id, AL_FORMAT_MONO16, 4, nullptr, AL_INVALID_VALUE},
      {id, AL_FORMAT_STEREO_DOUBLE, 32, bytes, AL_NO_ERROR},
      {id, AL_FORMAT_STEREO16, 64, bytes, AL_NO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format << " size " << std::dec << c.size);
    alBufferData(c.id, c.format, c.data, c.size, 22050);
    EXPECT_EQ(alGetError(), c.error);
  }
  // The checks from here on rest on the last row: 64 bytes at 4 bytes per frame give 16 frames,
  // and the loop end starts out at the frame count.
  SoundBuffer* rec = BufferRecord(id);
  EXPECT_EQ(rec->frameCount, 16u);
  EXPECT_EQ(rec->loopEnd, 16u);
  EXPECT_EQ(rec->frameBytes, 4);
  int32_t v = 0;
  alGetBufferi(id, AL_BITS, &v);
  EXPECT_EQ(v, 16);
  alGetBufferi(id, AL_CHANNELS, &v);
  EXPECT_EQ(v, 2);
  alGetBufferi(id, AL_SIZE, &v);
  EXPECT_EQ(v, 64);
  alGetBufferi(id, AL_FREQUENCY, &v);
  EXPECT_EQ(v, 22050);
  // Id 0 is refused as a name, while a null out pointer on a good id is refused as a value.
  alGetBufferi(0, AL_SIZE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  alGetBufferi(id, AL_SIZE, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alGetBufferi(id, 0x2005, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_TRUE(alIsBuffer(id));
  EXPECT_FALSE(alIsBuffer(0));
  SetBufferName(id, "footstep");
  EXPECT_STREQ(rec->name, "footstep");
  alDeleteBuffers(1, &id);
  EXPECT_FALSE(alIsBuffer(id));
}

TEST_F(AudioLibTest, OwnedDataIsFreedWithTheBuffer) {
  int32_t id = 0;
  alGenBuffers(1, &id);
  void* block = AllocAlignedBlock(256, 16);
  alBufferData(id, AL_FORMAT_MONO16, block, 256, 48000);
  // From here the block belongs to the buffer, so the test must not free it as well.
  SetBufferOwnsData(id);
  alDeleteBuffers(1, &id);  // the leak checker of the sanitizer build sees the block go
  EXPECT_FALSE(alIsBuffer(id));
}

TEST_F(AudioLibTest, LoopPointsInSeconds) {
  // 1000 Hz, 100 frames.
  struct Case {
    float startSeconds, endSeconds;
    uint32_t start, end;
  };
  // At 1000 Hz a second is 1000 frames, so 0.010 s is frame 10. A start of 0.5 s would be frame
  // 500 and is limited to 99. NaN gives the whole buffer: 0 for the start and 100 for the end.
  const Case cases[] = {
      {0.010f, 0.050f, 10, 50},
      {0.500f, 0.0f, 99, 100},    // start limited to frame count - 1; end 0 is the frame count
      {0.040f, 0.020f, 40, 41},   // an end before the start moves to start + 1
      {-1.0f, 2.0f, 0, 100},      // negative start clamps to 0; end beyond the buffer to its end
      {NAN, NAN, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startSeconds << " .. " << c.endSeconds);
    // Loop points live in the buffer, so each row needs a new one.
    int32_t b = Buffer(std::vector<int16_t>(100, 0), AL_FORMAT_MONO16, 1000);
    int32_t s = Source(b);
    // The start goes first because the end is checked against the stored start: with 40 in place,
    // an end at frame 20 becomes 41.
    SetSourceBufferLoopPoint(s, LOOP_START_SECONDS, c.startSeconds);
    SetSourceBufferLoopPoint(s, LOOP_END_SECONDS, c.endSeconds);
    EXPECT_EQ(BufferRecord(b)->loopStart, c.start);
    EXPECT_EQ(BufferRecord(b)->loopEnd, c.end);
  }
  int32_t s = Source();
  // This source has no buffer, yet the unknown code is still reported, so the code is checked
  // before the buffer.
  SetSourceBufferLoopPoint(s, 0x1017, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  SetSourceBufferLoopPoint(s, LOOP_START_SECONDS, 1.0f);  // no current buffer: nothing
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioLibTest, DeletingABufferInUseDetachesItFirst) {
  int32_t playing = MonoBuffer(480);
  int32_t q1 = MonoBuffer(480), q2 = MonoBuffer(480), q3 = MonoBuffer(480);
  int32_t a = Source(playing);
  // Ties voice 400001 to source a so that its end can be looked for later.
  TrackPlay(a, 400001, 7);
  alSourcePlay(a);
  int32_t b = Source();
  const int32_t queue[] = {q1, q2, q3};
  alSourceQueueBuffers(b, 3, queue);
  alSourcePlay(b);
  // The 480 frames of q1 are used up and 120 of q2. Buffer "playing" is equally long, so source a
  // has run out by now too.
  Pull16(600);  // b is now on q2, q1 processed
  EXPECT_EQ(Geti(b, AL_BUFFERS_PROCESSED), 1);

  alDeleteBuffers(1, &playing);
  EXPECT_EQ(Geti(a, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(a, AL_BUFFER), 0);
  std::vector<AudioEndRecord> ended = Ended();
  // An assertion, not an expectation: the lines after it index the vector and must not run if it
  // is empty.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].voiceId, 400001);
  // The end counts as a natural one, not as a stop by the caller.
  EXPECT_FALSE(ended[0].wasStopped);

  // The queue shrinks from 3 to 2, and the processed count must fall with it from 1 to 0, or a
  // later unqueue would be granted a buffer still in use.
  alDeleteBuffers(1, &q1);  // processed, at the queue head
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(Geti(b, AL_BUFFERS_PROCESSED), 0);
  alDeleteBuffers(1, &q3);  // queued after the current one
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 1);
  // With q3 gone from the tail, q2 is both ends of the queue. A tail still pointing at q3 would
  // link the next queued buffer to a freed record.
  EXPECT_EQ(SourceRecord(b)->queueHead, BufferRecord(q2));
  EXPECT_EQ(SourceRecord(b)->queueTail, BufferRecord(q2));
  // q2 has 360 frames left, fewer than the 600 asked for, so the source reaches its end here.
  Pull16(600);  // the mixer never reaches a freed record
  EXPECT_EQ(Geti(b, AL_SOURCE_STATE), AL_STOPPED);
  // Removing the last entry must clear the head as well as the count.
  alDeleteBuffers(1, &q2);
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(SourceRecord(b)->queueHead, nullptr);
}

// A little WAV writer: chunks appended in the order given.
struct Wav {
  std::vector<uint8_t> bytes;
  // The RIFF length stays 0, and images built this way still load, so the loader does not depend
  // on it.
  Wav() { Raw("RIFF"), U32(0), Raw("WAVE"); }
  Wav& Raw(const char* four) {
    // Copies exactly four characters without the terminator, so a short tag needs its space, as in
    // "fmt ".
    bytes.insert(bytes.end(), four, four + 4);
    return *this;
  }
  Wav& U32(uint32_t v) {
    // Lowest byte first, as WAV requires: 16 is written as 10 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Wav& U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  // Writes the tag, channels, rate, bytes per second, bytes per frame and bits, which fill 16
  // bytes. For mono 16-bit at 22050 that is 44100 bytes per second and 2 per frame. A length of 18
  // adds two zero bytes.
  Wav& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t length = 16) {
    Raw("fmt ").U32(length).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8);
    U16(uint16_t(channels * bits / 8)).U16(bits);
    for (uint32_t i = 16; i < length; ++i) bytes.push_back(0);
    return *this;
  }
  Wav& Chunk(const char* tag, uint32_t length, uint8_t fill = 0) {
    Raw(tag).U32(length);
    for (uint32_t i = 0; i < length; ++i) bytes.push_back(fill);
    // Chunks are padded to an even size, but the length field keeps the odd number: a length of 3
    // is followed by 4 bytes.
    if (length & 1) bytes.push_back(0);
    return *this;
  }
  // The buffer made here points into bytes, so the Wav must outlive its use and must not grow
  // afterwards.
  int32_t Load() { return CreateBufferFromWavImage(bytes.data(), int32_t(bytes.size())); }
};

TEST_F(AudioLibTest, WavImages) {
  {
    Wav w;
    // Covers two detours at once: an unknown chunk of odd length ahead of the format, and a format
    // chunk longer than 16 bytes. The 8 data bytes are 4 mono 16-bit frames.
    w.Chunk("LIST", 3).Fmt(1, 1, 22050, 16, 18).Chunk("data", 8);
    int32_t id = w.Load();
    ASSERT_NE(id, 0);
    SoundBuffer* b = BufferRecord(id);
    EXPECT_EQ(b->format, AL_FORMAT_MONO16);
    EXPECT_EQ(b->frequency, 22050);
    EXPECT_EQ(b->frameCount, 4u);
    EXPECT_EQ(b->data, w.bytes.data() + w.bytes.size() - 8);  // not copied
  }
  {
    Wav w;
    w.Fmt(1, 2, 8000, 8).Chunk("data", 6);
    int32_t id = w.Load();
    ASSERT_NE(id, 0);
    EXPECT_EQ(BufferRecord(id)->format, AL_FORMAT_STEREO8);
  }
  struct Bad {
    const char* what;
    Wav wav;
  };
  // Each image is built inside the vector through back(), which refers to the newest entry, so an
  // image has to be finished before the next push_back.
  std::vector<Bad> bad;
  bad.push_back({"data before fmt", Wav()});
  bad.back().wav.Chunk("data", 4).Fmt(1, 1, 8000, 16);
  bad.push_back({"24-bit samples", Wav()});
  bad.back().wav.Fmt(1, 1, 8000, 24).Chunk("data", 6);
  bad.push_back({"float tag", Wav()});
  bad.back().wav.Fmt(3, 1, 8000, 32).Chunk("data", 8);
  bad.push_back({"short fmt", Wav()});
  // A format chunk of 12 bytes is too short to hold the bits field, which ends at byte 16.
  bad.back().wav.Raw("fmt ").U32(12).U32(0).U32(0).U32(0).Chunk("data", 4);
  bad.push_back({"no data", Wav()});
  bad.back().wav.Fmt(1, 1, 8000, 16);
  bad.push_back({"data longer than the image", Wav()});
  // The chunk claims 1000 bytes and only 4 follow. Accepting it would let the mixer read past the
  // image.
  bad.back().wav.Fmt(1, 1, 8000, 16).Raw("data").U32(1000).U32(0);
  bad.push_back({"not RIFF", Wav()});
  bad.back().wav.bytes[0] = 'X';
  for (Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(b.wav.Load(), 0);
  }
  // Too short even for the RIFF tag, so the size must be checked before any comparison.
  EXPECT_EQ(CreateBufferFromWavImage("RIF", 3), 0);
  EXPECT_EQ(CreateBufferFromWavImage(nullptr, 100), 0);
  // The two successful loads above left one buffer each. Their images have gone out of scope, so
  // the loop follows the list links only and leaves the sample data alone.
  int32_t before = 0;
  for (SoundBuffer* b = context->bufferHead; b; b = b->next) ++before;
  EXPECT_EQ(before, 2);  // failed loads leave no buffer behind
}

TEST_F(AudioLibTest, EveryTruncatedWavIsRefusedCleanly) {
  Wav w;
  w.Fmt(1, 2, 44100, 16).Chunk("data", 40, 7);
  // The image is 12 + 24 + 48 = 84 bytes. The prefixes run from 0 to 83 bytes, and even the
  // longest, one sample byte short, must be refused.
  for (size_t n = 0; n < w.bytes.size(); ++n) {
    // A copy of exactly n bytes puts the end of the heap block at the cut, where a memory checker
    // can notice a read beyond it.
    std::vector<uint8_t> part(w.bytes.begin(), w.bytes.begin() + long(n));
    EXPECT_EQ(CreateBufferFromWavImage(part.data(), int32_t(n)), 0) << n;
  }
  // Every single-byte corruption loads or refuses, never reads outside the image.
  for (size_t i = 0; i < w.bytes.size(); ++i) {
    std::vector<uint8_t> copy = w.bytes;
    // Flips all eight bits of the byte; later rounds start again from the intact image.
    copy[i] ^= 0xFF;
    int32_t id = CreateBufferFromWavImage(copy.data(), int32_t(copy.size()));
    // Some changes do no harm, such as one in a sample, and then a buffer exists. It points into
    // copy, which dies at the end of this round, so it is deleted first.
    if (id) alDeleteBuffers(1, &id);
  }
  EXPECT_NE(w.Load(), 0);
}

TEST_F(AudioLibTest, BufferFromPcm) {
  static const uint8_t pcm[8] = {};
  struct Case {
    int32_t channels, bits, format;
  };
  // A format of 0 marks a combination that must be refused: three channels, or 32-bit samples.
  const Case cases[] = {{1, 16, AL_FORMAT_MONO16}, {1, 8, AL_FORMAT_MONO8}, {2, 16, AL_FORMAT_STEREO16},
                        {2, 8, AL_FORMAT_STEREO8}, {3, 16, 0}, {1, 32, 0}};
  for (const Case& c : cases) {
    int32_t id = CreateBufferFromPcm(pcm, 8, c.channels, c.bits, 11025);
    if (c.format == 0) {
      EXPECT_EQ(id, 0);
    } else {
      ASSERT_NE(id, 0);
      EXPECT_EQ(BufferRecord(id)->format, c.format);
    }
  }
  // Three bytes are less than one 4-byte stereo frame.
  EXPECT_EQ(CreateBufferFromPcm(pcm, 3, 2, 16, 11025), 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // An earlier caller's error survives a successful load.
  alSourcef(Source(), AL_PITCH, -1.0f);
  EXPECT_NE(CreateBufferFromPcm(pcm, 8, 1, 16, 11025), 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(AudioLibTest, EndTrackerRecordsInPlayOrder) {
  // Played and stopped twice before a tick: two records, in order, both stopped.
  TrackPlay(5, 400001, 1);
  TrackStopped(5);
  TrackPlay(5, 400002, 2);
  TrackStopped(5);
  TrackStopped(5);  // nothing left undue: ignored
  std::vector<AudioEndRecord> ended = Ended();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].voiceId, 400001);
  EXPECT_EQ(ended[1].voiceId, 400002);
  EXPECT_TRUE(ended[0].wasStopped && ended[1].wasStopped);

  // Natural end, then a stop: one record, not stopped.
  TrackPlay(6, 400003, 3);
  const int32_t six = 6;
  // The first report decides: the stop and the second end below find nothing left to close for
  // source 6.
  SourcesEnded(&six, 1);
  TrackStopped(6);
  SourcesEnded(&six, 1);
  ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_FALSE(ended[0].wasStopped);

  // Flush turns everything pending into stopped records, in ascending source order.
  TrackPlay(9, 400010, 1);
  TrackPlay(3, 400011, 1);
  TrackPlay(9, 400012, 1);
  // Plays still under way are not counted as ended.
  EXPECT_EQ(EndedCount(), 0);
  FlushTracker();
  EXPECT_EQ(EndedCount(), 3);
  std::vector<AudioEndRecord> flushed;
  TakeEnded(flushed);
  ASSERT_EQ(flushed.size(), 3u);
  // Source 3 comes before source 9 although it was played later; within source 9 the two voices
  // keep their play order.
  EXPECT_EQ(flushed[0].voiceId, 400011);
  EXPECT_EQ(flushed[1].voiceId, 400010);
  EXPECT_EQ(flushed[2].voiceId, 400012);
  EXPECT_TRUE(flushed[0].wasStopped && flushed[1].wasStopped && flushed[2].wasStopped);
  // Taking the records also empties the tracker.
  EXPECT_EQ(EndedCount(), 0);
}

TEST(AudioLibNoContext, CallsWithoutAContextDoNothing) {
  // Clears the current context explicitly, so the result does not depend on which tests ran
  // before.
  alcMakeContextCurrent(nullptr);
  int32_t id = 0;
  alGenSources(1, &id);
  alGenBuffers(1, &id);
  // Neither generator wrote to id, so a caller that starts from 0 can tell that it got nothing.
  EXPECT_EQ(id, 0);
  alSourcePlay(1);
  // Two bytes are one whole mono 16-bit frame. The arguments are in order, so it is the missing
  // context that keeps a buffer from appearing.
  alBufferData(1, AL_FORMAT_MONO16, "xx", 2, 1);
  EXPECT_FALSE(alIsBuffer(1));
  EXPECT_EQ(CreateBufferFromPcm("xx", 2, 1, 16, 100), 0);
  // Called to show that it can be without a context; the test makes no claim about the value.
  alGetError();
}

TEST(AudioFormats, ChannelsAndBytes) {
  struct Case {
    int32_t format, channels, bytes;
  };
  // Codes are written as numbers, which ties the table to the values themselves and not to the
  // enum names. 0x1207 falls in the gap after AL_FORMAT_QUAD32 and must give 0 for both.
  const Case cases[] = {{0x1100, 1, 1}, {0x1101, 1, 2}, {0x1102, 2, 1},   {0x1103, 2, 2},
                        {0x1206, 4, 4}, {0x120B, 6, 2}, {0x120D, 7, 1},   {0x1212, 8, 4},
                        {0x10005, 4, 2}, {0x10010, 1, 4}, {0x10011, 2, 4}, {0x10013, 2, 8},
                        {0x1207, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatChannels(c.format), c.channels) << std::hex << c.format;
    EXPECT_EQ(FormatBytes(c.format), c.bytes) << std::hex << c.format;
  }
}
}  // namespace
