/*
 * Declares the functions a game calls on a RollbackSession and the Backend interface behind them.
 * Start puts a backend in the handle, replacing any earlier one; players are then added and Idle
 * is called until the session runs. Each frame after that takes local input, synchronizes it and
 * advances. Operations a backend does not override answer kRollbackUnsupported or do nothing, so a
 * caller can treat each kind alike and look at the result.
 */
#pragma once
// Session backends and the session handle. A backend runs a session: it gathers the local
// input, hands every player's input of a frame to the game, counts frames and decides when the
// game runs. The single-player backend saves nothing; the sync test plays every frame twice,
// the second time replayed from the previous frame's state, and reports when the two differ.
// The handle owns one backend and forwards to it. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "rollback/RollbackLibrary.h"

class SessionListener;

// Zero is the only success. The numbers are written out and have gaps, so a new result needs its
// own value.
enum RollbackResult : int32_t {
  kRollbackOk = 0,
  kRollbackNoSession = 1,
  kRollbackPlayerOutOfRange = 3,
  // The default answer of the optional Backend operations.
  kRollbackUnsupported = 5,
  kRollbackNotRunning = 6,
  kRollbackInvalidRequest = 11,
  kRollbackPrefsTooLarge = 14,
};

struct RollbackPlayer {
  // Not read by either backend here; only the number decides whether a player is accepted.
  int32_t type = 0;
  int32_t number = 0;  // from 1
};

// Filled through Backend::GetNetworkStats, which the local backends leave empty, so a local
// session keeps the zeros.
struct RollbackNetworkStats {
  int32_t sendQueueLength = 0;
  int32_t ping = 0;
  int32_t kbpsSent = 0;
  int32_t localFramesBehind = 0;
  int32_t remoteFramesBehind = 0;
};

class Backend {
 public:
  // Virtual because the session destroys its backend through a Backend pointer.
  virtual ~Backend() = default;
  virtual int32_t Idle() { return kRollbackOk; }
  // In both backends the handle is written only on success.
  virtual int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) = 0;
  virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
  // Every player's input of the frame into `bytes` (`size` bytes of room).
  virtual int32_t SynchronizeInput(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) = 0;
  virtual int32_t AdvanceFrame() { return kRollbackOk; }
  virtual int32_t SetFrameDelay(int32_t) { return kRollbackUnsupported; }
  virtual int32_t SetRandomInput(bool) { return kRollbackUnsupported; }
  virtual int32_t SyncOnFrame(int32_t) { return kRollbackUnsupported; }
  virtual int32_t StartGame() { return kRollbackUnsupported; }
  virtual int32_t Chat(const char*, int32_t) { return kRollbackUnsupported; }
  virtual int32_t SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return kRollbackUnsupported; }
  virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t) { return kRollbackUnsupported; }
  virtual int32_t SetExtraLatency(int32_t) { return kRollbackUnsupported; }
  // -1 means that no frame is confirmed yet.
  virtual int32_t ConfirmedFrame() { return -1; }
  virtual void GetNetworkStats(RollbackNetworkStats*) {}
};

// What both local backends share: the start, the preferences, chat.
class LocalBackend : public Backend {
 public:
  LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs)
      : m_listener(listener), m_manualStart(manualStart), m_usePrefs(usePrefs) {}
  int32_t Idle() override;
  int32_t StartGame() override;
  int32_t Chat(const char* text, int32_t recipient) override;
  // Preferences given without a player belong to player 0.
  int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size) override { return Prefs(bytes, size, 0); }
  bool Running() const { return m_running; }

 protected:
  int32_t Prefs(const uint8_t* bytes, int32_t size, int32_t player);
  // Not owned. It must outlive the backend, whose saved state blocks are given back to it at the
  // end.
  SessionListener* m_listener;
  // Becomes true once the running event has been delivered and stays so for the backend's life; a
  // restart means a new backend.
  bool m_running = false;

 private:
  bool m_manualStart, m_usePrefs;
  bool m_prefsSet = false, m_started = false;
};

class SinglePlayerBackend : public LocalBackend {
 public:
  SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);
  int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
  int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
  int32_t SynchronizeInput(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) override;
  int32_t AdvanceFrame() override;
  // Accepted without effect, as there is no replay to skip.
  int32_t SyncOnFrame(int32_t) override { return kRollbackOk; }
  int32_t ConfirmedFrame() override { return m_frame; }

 private:
  // Starts at -1 so that the first AdvanceFrame makes it 0, the first confirmed frame.
  int32_t m_frame = -1;
  // Collects the current frame's input and is zeroed by AdvanceFrame.
  GameInput m_input;
};

class SyncTestBackend : public LocalBackend {
 public:
  SyncTestBackend(SessionListener* listener, const char* gameName, int32_t players, int32_t inputSize,
                  bool manualStart, bool usePrefs);
  int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
  int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
  int32_t SynchronizeInput(uint8_t* bytes, int32_t size, int32_t* disconnectFlags) override;
  int32_t AdvanceFrame() override;
  int32_t SetRandomInput(bool on) override;
  int32_t SyncOnFrame(int32_t) override;
  int32_t SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) override {
    return Prefs(bytes, size, player);
  }
  int32_t ConfirmedFrame() override;

 private:
  Sync m_sync;
  // Declared before the vectors because the constructor sizes m_current and m_last from m_players,
  // and members are initialized in declaration order.
  int32_t m_players, m_inputSize;
  // The frame the next replay is loaded from. Skipped frames move it on as well, so a replay
  // covers one frame.
  int32_t m_lastVerified = 0;
  // The frame count at the last SyncOnFrame. The initial -1 also exempts frame 0 from the replay.
  int32_t m_syncFrame = -1;
  // True only while the listener runs the game a second time; it chooses the input source and
  // stops AdvanceFrame from nesting further.
  bool m_rollingBack = false;
  bool m_randomInput = true;
  // Records by handle: the input being gathered, the input last handed to the game, and the live
  // frame's input kept for its replay. m_saved stays empty until the first live frame has
  // advanced.
  std::vector<GameInput> m_current, m_last, m_saved;
  int32_t m_savedFrame = 0;
  int32_t m_savedChecksum = 0;
  // An own copy of the live state, kept for the logs and the comparison when the replay's checksum
  // differs.
  std::vector<uint8_t> m_savedState;
};

// The one handle of a running game.
struct RollbackSession {
  std::unique_ptr<Backend> backend;
  RollbackNetworkStats stats;
  int32_t lastStateSize = 0;
  int32_t lastSavedInstanceCount = 0;
};

// Assigns an empty session, so a backend already in the handle is destroyed.
void RollbackSession_Init(RollbackSession* session);
int32_t RollbackSession_StartSinglePlayer(RollbackSession* session, SessionListener* listener, bool manualStart,
                                          bool usePrefs);
int32_t RollbackSession_StartSyncTest(RollbackSession* session, SessionListener* listener, const char* gameName,
                                      int32_t players, int32_t inputSize, bool manualStart, bool usePrefs);
int32_t RollbackSession_Idle(RollbackSession* session);
int32_t RollbackSession_AddPlayer(RollbackSession* session, const RollbackPlayer& player, int32_t* handle);
int32_t RollbackSession_AddLocalInput(RollbackSession* session, int32_t handle, const uint8_t* bytes, int32_t size);
int32_t RollbackSession_SynchronizeInput(RollbackSession* session, uint8_t* bytes, int32_t size,
                                         int32_t* disconnectFlags);
int32_t RollbackSession_AdvanceFrame(RollbackSession* session);
int32_t RollbackSession_SetFrameDelay(RollbackSession* session, int32_t frames);
int32_t RollbackSession_SetExtraLatency(RollbackSession* session, int32_t amount);
int32_t RollbackSession_SetPlayerPrefs(RollbackSession* session, const uint8_t* bytes, int32_t size);
int32_t RollbackSession_SetPlayerPrefsFor(RollbackSession* session, const uint8_t* bytes, int32_t size, int32_t player);
int32_t RollbackSession_SyncOnFrame(RollbackSession* session, int32_t value);
int32_t RollbackSession_SetRandomInput(RollbackSession* session, bool on);
int32_t RollbackSession_StartGame(RollbackSession* session);
// Returns a frame number or -1, not a RollbackResult.
int32_t RollbackSession_ConfirmedFrame(RollbackSession* session);
