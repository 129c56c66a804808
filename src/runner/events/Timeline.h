#pragma once
// Timelines: moments (whole steps, ascending) each with an action that runs when an
// instance's timeline position passes it. The table is read from TMLN. Main thread only.
#include <cstdint>

class CEvent;
struct LoadedGameData;

// A moment's action: a CEvent pointer, or a script index i stored as (i << 1) | 1; 0 none.
using MomentAction = uintptr_t;
inline bool Moment_IsScript(MomentAction a) { return (a & 1) != 0; }
inline int32_t Moment_ScriptIndex(MomentAction a) { return static_cast<int32_t>(a >> 1); }
inline CEvent* Moment_Event(MomentAction a) { return Moment_IsScript(a) ? nullptr : reinterpret_cast<CEvent*>(a); }

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  int32_t GetCount() const { return m_count; }
  MomentAction GetEvent(int32_t k) const;  // 0 outside the list
  int32_t GetTime(int32_t k) const;        // 0 outside the list
  int32_t FirstMomentFrom(double x) const;  // first step >= x; the count when none
  int32_t LastMomentUpTo(double x) const;   // last step <= x; -1 when none
  int32_t FindMoment(int32_t step) const;
  void InsertMoment(int32_t step, int32_t scriptIndex);
  void DeleteMoment(int32_t step);
  void Clear();
  // Appends a moment with an event of that code index (the loader keeps file order).
  void AddEventMoment(int32_t step, int32_t codeIndex);
  // Prepares each moment's action under the time-line event; compiled actions need nothing.
  bool Prepare() const;

 private:
  void Reserve(int32_t capacity);
  MomentAction* m_actions = nullptr;
  int32_t* m_times = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

void TimeLine_Init();
bool TimeLine_Load(const LoadedGameData& game);
bool TimeLine_Prepare();
void TimeLine_Free();
int32_t TimeLine_Count();
int32_t TimeLine_CountExisting();
CTimeLine* TimeLine_Find(int32_t index);
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);  // "<undefined>" for none
int32_t TimeLine_FindByName(const char* name);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);

// The timeline_* built-ins of the resource group.
void Builtins_Register_Timelines();
