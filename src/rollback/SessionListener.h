#pragma once
// The callbacks a rollback session makes into the game, and the events it reports. A backend
// knows nothing of the runner: it saves, loads and replays frames and reports what happens to
// the session through one listener. Main thread only.
#include <cstdint>

// What a session reports. Only the fields of the event's code are meaningful:
//   1000 Connected, 1002 Synchronized, 1004 Disconnected, 1007 Resumed, 1016 PlayerJoined: player
//   1001 Synchronizing: player, a (count), b (total)    1003 Running, 1008, 1010, 1015: none
//   1005 TimeSync: a (frames ahead)                      1006 Interrupted: player, a (timeout)
//   1009 GameInfo: player, a (players), b (start frame; negative: not started)
//   1011 ProtocolUnsupported, 1012 GameEnded: text       1013 ChatMessage: player (sender), a (recipient, -1 all), text
//   1014 PlayerPrefs: player, a (size, at most 800), bytes
struct SessionEvent {
  int32_t code = 0;
  int32_t player = 0;
  int32_t a = 0;
  int32_t b = 0;
  char text[129] = {};  // 128 bytes and a terminator that is always there
  const uint8_t* bytes = nullptr;
};

constexpr int32_t kRollbackPrefsMaxBytes = 800;

class SessionListener {
 public:
  virtual ~SessionListener() = default;
  // The current frame into a new block, and the list of its instance ids into another.
  virtual bool SaveState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) = 0;
  virtual bool CompressState(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  // `ids` may be null: a state from elsewhere, whose instances are all made again.
  virtual bool LoadState(const uint8_t* state, int32_t size, const uint8_t* ids, int32_t idsSize) = 0;
  virtual bool DecompressState(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  virtual bool LogState(const char* fileName, const uint8_t* state, int32_t size) = 0;
  virtual bool CompareStates(const uint8_t* saved, int32_t savedSize, const uint8_t* replayed, int32_t replayedSize) = 0;
  virtual uint8_t* AllocateBuffer(int32_t size) = 0;
  // Frees a block from SaveState, CompressState, DecompressState or AllocateBuffer.
  virtual void FreeBuffer(uint8_t* block) = 0;
  // Runs one game frame of a replay.
  virtual bool AdvanceFrame() = 0;
  virtual bool OnEvent(const SessionEvent& event) = 0;
  virtual bool PlayersReady() = 0;
};
