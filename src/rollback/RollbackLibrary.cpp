/*
 * Keeps the parts under a rollback session: input storage, a ring of saved frames, the checksum,
 * the log and the failed assertion. Sync saves the listener's state into the slot of the current
 * frame with its checksum, and loading a frame hands that state back and sets the frame count to
 * it. The listener allocates the saved buffers and also frees them, so it must outlive the Sync.
 * The log reads its environment switches once, at the first line.
 */
#include "rollback/RollbackLibrary.h"

#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "rollback/SessionListener.h"
#include "os/Timing.h"
#include "script/RuntimeError.h"

void GameInput::Init(const uint8_t* bytes, int32_t newSize) {
  ROLLBACK_ASSERT_TEXT(newSize, "new_size");
  ROLLBACK_ASSERT_TEXT(newSize <= kGameInputMaxBytes, "new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS");
  frame = confirmedFrame = -1;
  size = newSize;
  // Clears the whole array, so bytes past newSize keep nothing from an earlier use; null `bytes`
  // leaves all of it zero.
  std::memset(bits, 0, sizeof bits);
  if (bytes) std::memcpy(bits, bytes, size_t(newSize));
}

void InputQueue::Init(int32_t playerIndex, int32_t inputSize) {
  player = playerIndex;
  firstFrame = true;
  for (int32_t& m : markers) m = -1;
  length = 0;
  entries.assign(kLength, GameInput{});
  for (GameInput& e : entries) e.size = inputSize;
  prediction = GameInput{};
  prediction.size = inputSize;
}

// ---------------------------------------------------------------- the frame keeper

Sync::~Sync() {
  for (SavedFrame& slot : m_ring) Release(slot);
}

void Sync::Release(SavedFrame& slot) {
  if (!m_config.listener) return;
  if (slot.state) m_config.listener->FreeBuffer(slot.state);
  if (slot.ids) m_config.listener->FreeBuffer(slot.ids);
  // Set to null so that releasing the slot again, on reuse or in the destructor, frees nothing
  // twice.
  slot.state = slot.ids = nullptr;
}

void Sync::Init(const SyncConfig& config) {
  m_config = config;
  m_frameCount = 0;
  m_queues.clear();
  m_queues.resize(size_t(config.players > 0 ? config.players : 0));
  for (int32_t i = 0; i < config.players; ++i) m_queues[size_t(i)].Init(i, config.inputSize);
}

void Sync::SaveCurrentFrame() {
  // Frames kRingSize apart share a slot, so the older frame's buffers are freed before the new
  // state goes in.
  SavedFrame& slot = m_ring[m_frameCount % kRingSize];
  Release(slot);
  slot.frame = m_frameCount;
  slot.stateSize = slot.idsSize = 0;
  if (m_config.listener) m_config.listener->SaveState(&slot.state, &slot.stateSize, &slot.ids, &slot.idsSize);
  slot.checksum = static_cast<int32_t>(Rollback_Checksum(slot.state, slot.stateSize));
  RollbackLog("=== Saved frame info %d (size: %d  checksum: %08x).\n", slot.frame, slot.stateSize,
              static_cast<uint32_t>(slot.checksum));
  m_lastSaved = m_frameCount;
}

void Sync::LoadFrame(int32_t frame) {
  // In C++ -1 % n is -1; adding n and taking the remainder again gives n - 1, a valid index. The
  // check below then refuses a slot that holds another frame.
  const SavedFrame* state = &m_ring[((frame % kRingSize) + kRingSize) % kRingSize];
  ROLLBACK_ASSERT(state->frame == frame);
  RollbackLog("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, state->stateSize,
              static_cast<uint32_t>(state->checksum));
  ROLLBACK_ASSERT_TEXT(state->state && state->stateSize, "state->state && state->state_size");
  m_config.listener->LoadState(state->state, state->stateSize, state->ids, state->idsSize);
  m_frameCount = frame;
  m_lastSaved = frame;
}

void Sync::IncrementFrame() {
  // Counts first, so the state is stored under the number of the frame about to run.
  ++m_frameCount;
  SaveCurrentFrame();
}

const SavedFrame& Sync::GetLastSavedFrame() const {
  // Before any save this falls back to slot 0, which keeps the index in range.
  const int32_t frame = m_lastSaved < 0 ? 0 : m_lastSaved;
  return m_ring[frame % kRingSize];
}

// ---------------------------------------------------------------- checksum

uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t size) {
  // 32-bit wrapping sums; the folds shift arithmetically, as the sums are signed.
  auto fold = [](uint32_t s) { return static_cast<uint32_t>(static_cast<int32_t>(s) >> 16) + (s & 0xFFFFu); };
  uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
  int32_t words = size > 0 ? size / 2 : 0;
  const uint8_t* p = bytes;
  while (words > 0) {
    // Folds after at most 360 words to keep the sums small: 800 words go as 360, 360 and 80.
    const int32_t block = words > 360 ? 360 : words;
    words -= block;
    for (int32_t k = 0; k < block; ++k, p += 2) {
      // Low byte first on every machine, and signed: the bytes ff ff add -1.
      const auto word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      sum1 += static_cast<uint32_t>(static_cast<int32_t>(word));
      sum2 += sum1;
    }
    sum1 = fold(sum1);
    sum2 = fold(sum2);
  }
  if (size > 0 && (size & 1)) {
    sum1 += *p;
    sum2 += sum1;
  }
  // The halves of sum2 are added into the upper 16 bits. Size 0 gives ffffffff and never reads the
  // pointer.
  return ((sum2 & 0xFFFF0000u) + (sum2 << 16)) | fold(sum1);
}

// ---------------------------------------------------------------- log

namespace {

struct LogSwitches {
  std::once_flag decided;
  bool on = false;
  bool toFile = false;
  int64_t startMillis = 0;
  std::FILE* file = nullptr;
};
LogSwitches* g_log = new LogSwitches;  // replaced whole by a restart: a once_flag cannot be reset

int64_t NowMillis() { return Timing_GetTime() / 1000; }

}  // namespace

// True for a non-zero number or "true" in any case of letters; unset, empty, "0" and "yes" are
// false.
bool Rollback_EnvFlag(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw || !*raw) return false;
  char value[1024];
  std::snprintf(value, sizeof value, "%s", raw);
  return std::atol(value) != 0 || strcasecmp(value, "true") == 0;
}

// No other thread may be logging meanwhile, as RollbackLog works on the object deleted here.
void RollbackLog_Restart() {
  if (g_log->file) std::fclose(g_log->file);
  delete g_log;
  g_log = new LogSwitches;
}

void RollbackLog(const char* format, ...) {
  LogSwitches& log = *g_log;
  std::call_once(log.decided, [&log] {
    log.on = Rollback_EnvFlag("ggpo_log");
    if (!log.on) return;
    log.toFile = Rollback_EnvFlag("ggpo_log_file");
    log.startMillis = NowMillis();
  });
  if (!log.on) return;
  // Opened at the first line written. If that fails, the line goes to stdout and the next one
  // tries again.
  if (log.toFile && !log.file) {
    char name[64];
    std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
    log.file = std::fopen(name, "w");
  }
  std::FILE* out = log.file ? log.file : stdout;
  const int64_t elapsed = NowMillis() - log.startMillis;
  // 1234 milliseconds print as "1.234 : ".
  std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

// ---------------------------------------------------------------- assertion, debugger

void Rollback_Assert(const char* expression, const char* file, int line) {
  char text[1024];
  std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line, static_cast<int>(getpid()));
  RollbackLog("%s\n\n\n\n", text);
  std::fprintf(stderr, "%s\n", text);
  // The runner's own error path shows it (a dialog where a window exists) and logs it; the
  // state the caller stands on is lost, so the process ends here, with a failing code.
  Error_Show(text, true);
  // _Exit runs no destructors and need not flush streams, so that is done first.
  std::fflush(nullptr);
  std::_Exit(kRollbackAssertExitCode);
}

void Rollback_DebugBreak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) != 0) continue;
    // Skips the 10 characters of "TracerPid:". The number is 0 without a debugger, and then no
    // signal is raised.
    if (std::atol(line.c_str() + 10) != 0) std::raise(SIGTRAP);
    return;
  }
}
