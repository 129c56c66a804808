#pragma once
// The rollback library the session backends stand on: a frame's input record, a player's input
// queue, the frame keeper with its ring of saved frames and their checksums, a log switched on
// from the environment, and the assertion that stops the program. It reaches the game only
// through the session listener. Main thread only, except the log's one-time decisions.
#include <cstdint>
#include <vector>

class SessionListener;

// Bytes per player times players.
constexpr int32_t kGameInputMaxBytes = 30;

struct GameInput {
  int32_t frame = -1;
  int32_t confirmedFrame = -1;  // kept for networked sessions; nothing reads it here
  int32_t size = 0;
  uint8_t bits[kGameInputMaxBytes] = {};
  // A size of 0 or above 30 fails its assertion.
  void Init(const uint8_t* bytes, int32_t newSize);
};

struct InputQueue {
  static constexpr int32_t kLength = 128;
  int32_t player = -1;
  bool firstFrame = true;
  int32_t markers[7] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t length = 0;
  std::vector<GameInput> entries;
  GameInput prediction;
  explicit InputQueue(int32_t inputSize = 4) { Init(-1, inputSize); }
  void Init(int32_t playerIndex, int32_t inputSize);
};

struct SavedFrame {
  uint8_t* state = nullptr;
  int32_t stateSize = 0;
  uint8_t* ids = nullptr;
  int32_t idsSize = 0;
  int32_t frame = 0;
  int32_t checksum = 0;
};

struct SyncConfig {
  SessionListener* listener = nullptr;
  int32_t predictionFrames = 0;
  int32_t players = 0;
  int32_t inputSize = 0;
};

// Keeps the last 22 saved frames, one slot per frame number modulo 22.
class Sync {
 public:
  static constexpr int32_t kRingSize = 22;
  explicit Sync(const void* connectionStatus = nullptr) : m_connectionStatus(connectionStatus) {}
  ~Sync();
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  void Init(const SyncConfig& config);
  void SaveCurrentFrame();
  // A frame among the last 22 saved; an older one fails its assertion.
  void LoadFrame(int32_t frame);
  void IncrementFrame();
  const SavedFrame& GetLastSavedFrame() const;
  int32_t FrameCount() const { return m_frameCount; }

 private:
  void Release(SavedFrame& slot);
  SyncConfig m_config;
  SavedFrame m_ring[kRingSize];
  int32_t m_lastSaved = -1;
  int32_t m_frameCount = 0;
  std::vector<InputQueue> m_queues;
  [[maybe_unused]] const void* m_connectionStatus;
};

// A 32-bit Fletcher-style sum of little-endian 16-bit words.
uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t size);

// printf-style; on only when "ggpo_log" says so, into "log-<pid>.log" when "ggpo_log_file" does.
void RollbackLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the log's once-made decisions and closes its file (a new run of the log).
void RollbackLog_Restart();
// An environment variable as a switch: a non-zero leading number, or "true" in any case.
bool Rollback_EnvFlag(const char* name);

// The exit code of a failed assertion: a failure must not look like a clean end.
constexpr int kRollbackAssertExitCode = 70;
// Logs and reports the failure through the runner's error path, then ends the process.
[[noreturn]] void Rollback_Assert(const char* expression, const char* file, int line);
#define ROLLBACK_ASSERT(x) ((x) ? (void)0 : Rollback_Assert(#x, __FILE__, __LINE__))
// The same with the text the failure is known by.
#define ROLLBACK_ASSERT_TEXT(x, text) ((x) ? (void)0 : Rollback_Assert(text, __FILE__, __LINE__))

// Breaks into an attached debugger; nothing when none is attached.
void Rollback_DebugBreak();
