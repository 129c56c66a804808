/*
 * Keeps a process-wide table of timelines, each holding two parallel arrays of moments: the step
 * and the action that belongs to it. Loading fills the table from the game data in record order,
 * and scripts can later add, delete and edit entries by index. The lookups by step scan the times
 * in list order and count on them being ascending. InsertMoment keeps that order itself, while
 * AddEventMoment appends as told. The table is a pointer that is null until first use, so the
 * readers check for that and the functions that add entries create it.
 */
#include "runner/events/Timeline.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CObjectClass.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Plain owner without a destructor: copying a slot copies the raw pointers, so just one copy may
// ever reach FreeSlot. A slot with a null timeline is a gap that keeps later indexes in place.
struct TimeLineSlot {
  CTimeLine* timeline = nullptr;
  const char* name = nullptr;
  bool ownedName = false;
};
std::vector<TimeLineSlot>* g_table = nullptr;

// Names from the loaded game data are borrowed and must not go to MemFree; ownedName marks the
// ones allocated by TimeLine_Add. Resetting the slot makes a second call harmless.
void FreeSlot(TimeLineSlot& s) {
  delete s.timeline;
  if (s.ownedName) MemFree(const_cast<char*>(s.name));
  s = TimeLineSlot{};
}

}  // namespace

// ---------------------------------------------------------------- CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

// m_capacity rises only after both arrays have grown. If the second allocation fails, the larger
// action array is kept but the old capacity still holds, so callers must compare m_count with
// m_capacity afterwards.
void CTimeLine::Reserve(int32_t capacity) {
  if (capacity <= m_capacity) return;
  auto* actions = static_cast<MomentAction*>(
      MemRealloc(m_actions, sizeof(MomentAction) * size_t(capacity), __FILE__, __LINE__));
  if (!actions) return;
  m_actions = actions;
  auto* times = static_cast<int32_t*>(MemRealloc(m_times, sizeof(int32_t) * size_t(capacity), __FILE__, __LINE__));
  if (!times) return;
  m_times = times;
  m_capacity = capacity;
}

MomentAction CTimeLine::GetEvent(int32_t k) const { return k >= 0 && k < m_count ? m_actions[k] : 0; }
int32_t CTimeLine::GetTime(int32_t k) const { return k >= 0 && k < m_count ? m_times[k] : 0; }

int32_t CTimeLine::FirstMomentFrom(double x) const {
  for (int32_t k = 0; k < m_count; ++k)
    if (static_cast<double>(m_times[k]) >= x) return k;
  return m_count;
}

int32_t CTimeLine::LastMomentUpTo(double x) const {
  for (int32_t k = m_count - 1; k >= 0; --k)
    if (static_cast<double>(m_times[k]) <= x) return k;
  return -1;
}

int32_t CTimeLine::FindMoment(int32_t step) const {
  for (int32_t k = 0; k < m_count; ++k)
    if (m_times[k] == step) return k;
  return -1;
}

void CTimeLine::InsertMoment(int32_t step, int32_t scriptIndex) {
  int32_t at = 0;
  // A step below the first time goes to place 0. Otherwise the backward scan must stop at k >= 0,
  // because m_times[0] <= step. Inserting 15 into 0, 10, 20 stops at k = 1 and gives place 2.
  if (m_count > 0 && step >= m_times[0]) {
    int32_t k = m_count - 1;
    while (k >= 0 && m_times[k] > step) --k;
    if (m_times[k] == step) return;
    at = k + 1;
  }
  Reserve(m_count + 1 > m_capacity ? (m_capacity ? m_capacity * 2 : 4) : m_capacity);
  if (m_count >= m_capacity) return;
  for (int32_t k = m_count; k > at; --k) {
    m_actions[k] = m_actions[k - 1];
    m_times[k] = m_times[k - 1];
  }
  // The low bit marks a script: index 7 is stored as 15. Going through uint32_t keeps a negative
  // index from spreading its sign into the upper bits.
  m_actions[at] = (static_cast<MomentAction>(static_cast<uint32_t>(scriptIndex)) << 1) | 1;
  m_times[at] = step;
  ++m_count;
}

void CTimeLine::AddEventMoment(int32_t step, int32_t codeIndex) {
  Reserve(m_count + 1 > m_capacity ? (m_capacity ? m_capacity * 2 : 4) : m_capacity);
  if (m_count >= m_capacity) return;
  // The moment owns this CEvent; DeleteMoment and Clear delete it. Its address has to be even,
  // since a set low bit would read as a script.
  m_actions[m_count] = reinterpret_cast<MomentAction>(new CEvent(-1, codeIndex));
  m_times[m_count] = step;
  ++m_count;
}

void CTimeLine::DeleteMoment(int32_t step) {
  if (m_count == 0) return;
  int32_t k = FirstMomentFrom(step);
  // A step past the end gives m_count, so k is pulled back to an entry that can be read; the
  // comparison below then fails and nothing is deleted.
  if (k == m_count) k = m_count - 1;
  if (m_times[k] != step) return;
  delete Moment_Event(m_actions[k]);
  // Both lists keep their length; the emptied last moment does nothing.
  for (int32_t i = k; i < m_count - 1; ++i) {
    m_actions[i] = m_actions[i + 1];
    m_times[i] = m_times[i + 1];
  }
  // The last action has been copied one place down, or was just deleted. Zeroing it keeps Clear
  // from deleting the same CEvent twice.
  m_actions[m_count - 1] = 0;
}

void CTimeLine::Clear() {
  for (int32_t k = m_count - 1; k >= 0; --k) delete Moment_Event(m_actions[k]);
  MemFree(m_actions);
  MemFree(m_times);
  m_actions = nullptr;
  m_times = nullptr;
  m_count = m_capacity = 0;
}

// ---------------------------------------------------------------- the table

void TimeLine_Init() {
  TimeLine_Free();
  g_table = new std::vector<TimeLineSlot>();
}

bool TimeLine_Load(const LoadedGameData& game) {
  if (!g_table) TimeLine_Init();
  // assign() would drop the raw pointers without freeing them, so the old slots are released
  // first.
  for (TimeLineSlot& s : *g_table) FreeSlot(s);
  g_table->assign(game.timelines.size(), TimeLineSlot{});
  for (size_t i = 0; i < game.timelines.size(); ++i) {
    const TimelineRecord& r = game.timelines[i];
    if (!r.present) continue;
    TimeLineSlot& s = (*g_table)[i];
    s.timeline = new CTimeLine();
    for (const TimelineMomentRecord& m : r.moments) s.timeline->AddEventMoment(m.step, m.codeIndex);
    // Borrowed pointer: the game data has to outlive its use in this table.
    s.name = r.name;
  }
  return true;
}

bool CTimeLine::Prepare() const {
  for (int32_t k = 0; k < m_count; ++k) g_CurrentEventSubtype = m_times[k];
  return true;
}

bool TimeLine_Prepare() {
  if (!g_table) return true;
  CEventScope scope(-1, EVENT_TIMELINE, 0);
  for (size_t i = 0; i < g_table->size(); ++i) {
    const CTimeLine* t = (*g_table)[i].timeline;
    if (!t) continue;
    g_CurrentEventObject = int32_t(i);
    if (!t->Prepare()) return false;
  }
  return true;
}

void TimeLine_Free() {
  if (!g_table) return;
  for (TimeLineSlot& s : *g_table) FreeSlot(s);
  delete g_table;
  g_table = nullptr;
}

int32_t TimeLine_Count() { return g_table ? static_cast<int32_t>(g_table->size()) : 0; }

int32_t TimeLine_CountExisting() {
  int32_t n = 0;
  if (g_table)
    for (const TimeLineSlot& s : *g_table) n += s.timeline ? 1 : 0;
  return n;
}

CTimeLine* TimeLine_Find(int32_t index) {
  if (!g_table || index < 0 || index >= TimeLine_Count()) return nullptr;
  return (*g_table)[size_t(index)].timeline;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Find(index) != nullptr; }

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index)) return "<undefined>";
  // An existing timeline without a name gives an empty string, unlike a missing one.
  const char* name = (*g_table)[size_t(index)].name;
  return name ? name : "";
}

int32_t TimeLine_FindByName(const char* name) {
  if (!g_table || !name) return -1;
  for (size_t i = 0; i < g_table->size(); ++i) {
    const TimeLineSlot& s = (*g_table)[i];
    if (s.timeline && s.name && std::strcmp(s.name, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TimeLine_Add() {
  if (!g_table) TimeLine_Init();
  // The new index equals the old table length, so a table of 3 gives "__newtimeline3" at index 3.
  const int32_t n = TimeLine_Count();
  char text[48];
  std::snprintf(text, sizeof text, "__newtimeline%d", n);
  const size_t len = std::strlen(text) + 1;
  char* name = static_cast<char*>(MemAlloc(len, __FILE__, __LINE__, false));
  if (name) std::memcpy(name, text, len);
  g_table->push_back(TimeLineSlot{new CTimeLine(), name, name != nullptr});
  return n;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  FreeSlot((*g_table)[size_t(index)]);
  // Later time lines move down one place; the table keeps its length.
  for (size_t i = size_t(index); i + 1 < g_table->size(); ++i) (*g_table)[i] = (*g_table)[i + 1];
  // The last slot's pointers now also live one place down, so this copy is cleared and not freed.
  g_table->back() = TimeLineSlot{};
  return true;
}
