#pragma once
// The profiler: a call tree of measured sections (built-ins, game code, runner stages) with
// call counts and microsecond totals, its own time subtracted. Dump mode writes a report to
// a file; debugger mode hands the tree to the debugger. Main thread only.
#include <cstdint>
#include <vector>

constexpr uint32_t kProfileBuiltin = 0;
constexpr uint32_t kProfileCode = 1;
constexpr uint32_t kProfileStage = 6;

// Runner stages (kind 6 ids).
enum ProfileStage : uint32_t {
  PROFILE_HANDLE_COLLISION = 0,
  PROFILE_ROOM_SPEED_SYNC = 20,
  PROFILE_DO_A_STEP = 21,
  PROFILE_STAGE_COUNT = 27,
};
const char* Profiler_StageName(uint32_t id);
const char* Profiler_PlatformName(int32_t index);

struct ProfilerNode {
  uint32_t key;
  uint64_t calls;
  uint64_t total;
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t frameTime;
};

namespace Profiler {
void Push(uint32_t kind, uint32_t id);
void Pop();
}  // namespace Profiler

// True while a profiled frame runs; every push and pop is skipped otherwise.
extern bool g_profilingActive;
inline bool Profiler_IsActive() { return g_profilingActive; }
uint64_t Profiler_PreviousFrameOverhead();

// A section of `kind` named by `id`, measured over a scope when a profiled frame runs.
class ProfilerSectionScope {
 public:
  ProfilerSectionScope(uint32_t kind, uint32_t id) : m_on(Profiler_IsActive()) {
    if (m_on) Profiler::Push(kind, id);
  }
  ~ProfilerSectionScope() {
    if (m_on) Profiler::Pop();
  }
  ProfilerSectionScope(const ProfilerSectionScope&) = delete;
  ProfilerSectionScope& operator=(const ProfilerSectionScope&) = delete;

 private:
  bool m_on;
};

// The runner stage `id` (kind 6) measured over a scope.
class ProfilerStageScope : public ProfilerSectionScope {
 public:
  explicit ProfilerStageScope(uint32_t id) : ProfilerSectionScope(kProfileStage, id) {}
};

// fileName null or empty: debugger mode. interval in seconds (0: only at game end).
void Profiler_Start(const char* fileName, int32_t intervalSeconds);
void Profiler_FrameStart();
void Profiler_StepStart();
void Profiler_StepEnd();
void Profiler_FrameEnd();
void Profiler_SetEnabled(bool on);
void Profiler_SetPaused(bool on);
// The status-reply record of the debugger, appended to reply.
void Profiler_WriteDebugRecord(std::vector<uint8_t>& reply);
void Profiler_Dump();
void Profiler_DumpAtEnd();
void Profiler_Free();
// The game file named in the report's title (the runner sets it), and the sampling choice
// of older data formats.
void Profiler_SetGameFile(const char* path);
void Profiler_SetOlderDataFormat(bool older);

// For tests: the node array and the frame count.
const std::vector<ProfilerNode>& Profiler_Nodes();
uint32_t Profiler_FrameCount();
// For tests: the clock the profiler reads (null restores the runner's clock).
void Profiler_SetClock(int64_t (*now)());
// For tests: what each section costs the profiler, in the clock's units (a test's clock has none).
void Profiler_SetSectionCost(uint64_t ticks);
// Where a dump file without a directory goes (the save area); set by the runner.
void Profiler_SetSaveDirectory(const char* directory);
