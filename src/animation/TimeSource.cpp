/*
 * Runs script timers kept in three trees, under a global, a game and a call-later root. Wall-clock
 * time gathers in the global and call-later roots, while the game root receives its own delta;
 * TimeSource_UpdateGlobal hands the time down all three trees before any source may expire. The
 * id-based functions look a source up by walking the trees. Callbacks may create, reconfigure or
 * destroy sources in the middle of a walk, so expiry works on a copied list, a source under its
 * own callback is only marked for removal, and the data handed to a callback is held until it
 * returns.
 */
#include "animation/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "os/Timing.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptTypes.h"

CTimeSource* g_GlobalTimeSource = nullptr;
CStatefulTimeSource* g_GameTimeSource = nullptr;
CTimeSource* g_CallLaterTimeSource = nullptr;
int32_t g_NextTimeSourceId = 0;

namespace {

constexpr int64_t kMaxPeriodTicks = 9223372036854774784LL;
constexpr double kMinSecondsPeriod = 0.000001;

TimeSourceConsoleSink g_consoleSink = nullptr;
TimeSourceClock g_clock = nullptr;
// The clock reading at which the last measured frame ended; reset whenever the clock changes, so
// readings of two clocks are never subtracted.
int64_t g_lastTick = 0;

// The attribute lets the compiler check the arguments against the format.
void Console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console(const char* format, ...) {
  // Longer messages are cut at 511 characters. The finished text is printed through "%s", so
  // percent signs in it are not read as a format again.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (g_consoleSink)
    g_consoleSink(buffer);
  else
    DebugConsolePrintf("%s", buffer);
}

void ReportMissing(int32_t id) { Console("Error: Index %d does not correspond to an existing time source\n", id); }

int64_t ReadClock() { return g_clock ? g_clock() : GameClock_Now(); }

// The one place a callback is called; self and other are the global object.
void InvokeCallback(const RValue* callback, int argc, RValue** args, RValue* result) {
  CInstance* global = Script_AsInstance(GC_GetGlobalObject());
  CallMethodValue(global, global, result, argc, callback, args);
}

// These are the kinds built as CConfigurableTimeSource, so callers rely on this test before
// casting down to it.
bool IsUserKind(const CTimeSource* source) {
  return source->GetKind() == kTimeSourceConfigurable || source->GetKind() == kTimeSourceSelfDestructing;
}

// Lets the services be called before an explicit TimeSource_Init.
void EnsureRoots() {
  if (!g_GlobalTimeSource) TimeSource_Init();
}

}  // namespace

// ---------------------------------------------------------------- callback proxy

TSCallback_GCProxy::TSCallback_GCProxy(ZQObjectBase* held) : ZQObjectBase(0, VALUE_UNSET), m_pHeld(held) {
  m_kind = kObjectKindTimeSourceCallback;
  // The proxy is a collector object that stands for the callback of a time source: rooting it
  // keeps the held object alive through MarkForGC.
  RegisterWithCollector();
  if (held) GC_WriteBarrier(this, held);
}

bool TSCallback_GCProxy::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  if (m_pHeld) GC_MarkStackPush(m_pHeld, false);
  return true;
}

// ---------------------------------------------------------------- roots and children

CTimeSource::CTimeSource(int32_t id) : m_id(id) { g_NextTimeSourceId = id + 1; }

CTimeSource::~CTimeSource() = default;

CStatefulTimeSource::CStatefulTimeSource(int32_t id) : CTimeSource(id) { m_kind = kTimeSourceStatefulRoot; }

// A root is its own parent, so destroying it through GetParent()->DestroyChild arrives here with
// itself as the child: its children go and the root stays.
void CTimeSource::DestroyChild(CTimeSource* child) {
  if (child == this)
    RemoveAllChildren();
  else
    RemoveChild(child);
}

CTimeSource* CTimeSource::GetParent() { return this; }

// Time only gathers here. Several wall-clock advances between two updates add up and are handed on
// together by UpdateChildren.
void CTimeSource::Update(int64_t time) { m_pendingTime += time; }

// Searches the tree depth first. A root runs no callback itself; configurable sources test their
// own flag before searching below.
CTimeSource* CTimeSource::FindRunningCallback() {
  for (int64_t i = 0; i < m_children.Length(); ++i)
    if (CTimeSource* found = m_children[i]->FindRunningCallback()) return found;
  return nullptr;
}

// The base has no mark of its own, so for a root only the descendants are marked.
void CTimeSource::MarkForDestroy(bool recursive) {
  if (!recursive) return;
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->MarkForDestroy(true);
}

CConfigurableTimeSource* CTimeSource::CreateChild(double period, int32_t units, const RValue* callback,
                                                  const RValue* arguments, int64_t repetitions, int32_t expiry) {
  // Appended only once fully configured: an error that unwinds leaves no half-built child.
  auto* child = new (std::nothrow)
      CConfigurableTimeSource(this, period, units, callback, arguments, repetitions, expiry);
  if (!child) return nullptr;
  const int64_t n = m_children.Length();
  // The array does not own the child until it is stored, so a failure to grow has to delete it
  // here.
  if (!m_children.SetLength(n + 1)) {
    delete child;
    return nullptr;
  }
  m_children[n] = child;
  return child;
}

CConfigurableTimeSource* CTimeSource::CreateSelfDestructingChild(double period, int32_t units, const RValue* callback,
                                                                 bool loop) {
  // Without `loop` the source fires once; -1 repeats it without end.
  auto* child = new (std::nothrow)
      CSelfDestructingTimeSource(this, period, units, callback, nullptr, loop ? -1 : 1, kTimeSourceExpireAfter);
  if (!child) return nullptr;
  child->MakeSelfDestructing();
  // Configure, run by the constructor, leaves the source in its initial state, and nobody starts a
  // call-later source by hand, so it is activated here.
  child->m_state = kTimeSourceActive;
  const int64_t n = m_children.Length();
  if (!m_children.SetLength(n + 1)) {
    delete child;
    return nullptr;
  }
  m_children[n] = child;
  return child;
}

// Also returns sources already marked for destruction; TimeSource_Find filters those out.
CTimeSource* CTimeSource::FindById(int32_t id) {
  if (m_id == id) return this;
  for (int64_t i = 0; i < m_children.Length(); ++i)
    if (CTimeSource* found = m_children[i]->FindById(id)) return found;
  return nullptr;
}

void CTimeSource::CountSources(int64_t* counter) const {
  ++*counter;
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->CountSources(counter);
}

bool CTimeSource::HasChild(const CTimeSource* child) const { return IndexOfChild(child, 0) >= 0; }

void CTimeSource::UpdateChildren() {
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->Update(m_pendingTime);
  // Cleared once handed down, so no stretch of time is counted twice.
  m_pendingTime = 0;
}

// The hint only speeds up the search. When neither it nor the next position matches, the whole
// list is searched, and -1 means that the child is gone.
int64_t CTimeSource::IndexOfChild(const CTimeSource* child, int64_t hint) const {
  const int64_t n = m_children.Length();
  // Without changes by callbacks the next child sits at the hint or right after it.
  for (int64_t i = hint; i < n && i < hint + 2; ++i)
    if (m_children[i] == child) return i;
  for (int64_t i = 0; i < n; ++i)
    if (m_children[i] == child) return i;
  return -1;
}

void CTimeSource::ExpireChildren() {
  const int64_t n = m_children.Length();
  if (n == 0) return;
  // Callbacks may destroy or create sources: walk a copy and re-check each entry.
  constexpr int64_t kLocal = 32;
  CConfigurableTimeSource* local[kLocal];
  std::vector<CConfigurableTimeSource*> heap;
  CConfigurableTimeSource** copy = local;
  // Up to 32 children are copied to the stack; only longer lists need a heap allocation.
  if (n > kLocal) {
    heap.assign(m_children.Data(), m_children.Data() + n);
    copy = heap.data();
  } else {
    std::copy(m_children.Data(), m_children.Data() + n, local);
  }
  int64_t hint = 0;
  for (int64_t i = 0; i < n; ++i) {
    CConfigurableTimeSource* child = copy[i];
    if (!child) continue;
    // An entry of the copy may have been deleted by an earlier callback. Its pointer is only
    // compared here, and not followed until the child is found in the live list.
    const int64_t at = IndexOfChild(child, hint);
    if (at < 0) continue;
    hint = at;
    // Catches a source marked by another one's callback before it can fire.
    if (child->m_markedForDestroy) {
      RemoveChild(child);
      continue;
    }
    // A source fires at most once per pass, however many periods have gone by. Children created
    // during this pass are not in the copy and wait for the next one.
    if (child->m_state == kTimeSourceActive && CConfigurableTimeSource::ExpiresNow(child)) child->Expire();
    // Runs whatever the state of the child itself, since its own children carry their own states.
    child->ExpireChildren();
    // The mark may have been set by the child's own callback, by one further down, or by a
    // self-destructing source that used up its repetitions. By now those callbacks have returned,
    // so the child can be deleted.
    if (child->m_markedForDestroy) RemoveChild(child);
  }
}

void CTimeSource::RemoveChild(CTimeSource* child) {
  const int64_t n = m_children.Length();
  for (int64_t i = 0; i < n; ++i) {
    if (m_children[i] != child) continue;
    CConfigurableTimeSource* doomed = m_children[i];
    for (int64_t j = i + 1; j < n; ++j) m_children[j - 1] = m_children[j];
    // After the shift the last slot still holds a pointer that is also stored before it, or the
    // doomed one; it is cleared so that shortening the owning array releases nothing.
    m_children[n - 1] = nullptr;
    m_children.SetLength(n - 1);
    // Deleted only after it has left the list, so the tree no longer leads to it while its
    // destructor runs.
    delete doomed;
    return;
  }
}

void CTimeSource::RemoveAllChildren() { m_children.Clear(); }

void CTimeSource::SetChildrenState(int32_t state) {
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->SetState(state);
}

// ---------------------------------------------------------------- state changes

void CStatefulTimeSource::Start() {
  m_state = kTimeSourceActive;
  SetChildrenState(kTimeSourceActive);
}

void CStatefulTimeSource::Pause() {
  // Only an active source becomes paused, so a later Resume does not wake one that was stopped or
  // not yet started. The children are told in either case and decide by their own states.
  if (m_state == kTimeSourceActive) m_state = kTimeSourcePaused;
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->Pause();
}

void CStatefulTimeSource::Resume() {
  // The counterpart of Pause: initial and stopped sources stay as they are.
  if (m_state == kTimeSourcePaused) m_state = kTimeSourceActive;
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->Resume();
}

void CStatefulTimeSource::SetState(int32_t state) {
  m_state = state;
  SetChildrenState(state);
}

// ---------------------------------------------------------------- configurable sources

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units,
                                                 const RValue* callback, const RValue* arguments, int64_t repetitions,
                                                 int32_t expiry)
    : m_pParent(parent) {
  m_kind = kTimeSourceConfigurable;
  // Ids come from one counter shared by all trees, so an id names at most one source.
  m_id = g_NextTimeSourceId++;
  m_state = kTimeSourceInitial;
  // Configure destroys the previous callback value, so the field must hold a valid one before the
  // first call.
  RValue_SetUnset(&m_callback);
  Configure(period, units, callback, arguments, repetitions, expiry);
}

CConfigurableTimeSource::~CConfigurableTimeSource() {
  m_pParent = nullptr;
  // The two Drop calls leave alone what is still in use, and Release below takes exactly that, so
  // nothing is released twice.
  DropCallback();
  DropArguments();
  // Only reachable when a callback unwound past its source; nothing is in use any more.
  Release(m_pInUseProxy, m_pInUseCopy, m_pInUseList);
  m_pInUseProxy = nullptr;
  m_pInUseCopy = nullptr;
  m_pInUseList = nullptr;
  m_children.Clear();
}

CTimeSource* CConfigurableTimeSource::GetParent() { return m_pParent; }

void CConfigurableTimeSource::Update(int64_t time) {
  // Recorded even while the source is not active; ExpiresNow uses it as the guess for the next
  // frame's length.
  m_frameTime = time;
  if (m_state == kTimeSourceActive) {
    // A source in seconds adds the microseconds passed, one in frames adds 1 per update whatever
    // the time.
    const int64_t step = m_units == kTimeSourceSeconds ? time : 1;
    // The sum stops at the largest int64_t value instead of overflowing; the test subtracts from
    // the limit because adding first would already overflow.
    m_elapsed = (step > 0 && m_elapsed > std::numeric_limits<int64_t>::max() - step)
                    ? std::numeric_limits<int64_t>::max()
                    : m_elapsed + step;
  }
  // Time is passed on even when this source is paused or stopped; each child checks its own state.
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->Update(time);
}

CTimeSource* CConfigurableTimeSource::FindRunningCallback() {
  if (m_runningCallback) return this;
  return CTimeSource::FindRunningCallback();
}

void CConfigurableTimeSource::MarkForDestroy(bool recursive) {
  m_markedForDestroy = true;
  CTimeSource::MarkForDestroy(recursive);
}

void CConfigurableTimeSource::Start() {
  // A source that used up its repetitions begins again with the full number. Any other goes on
  // from its elapsed time, which is what makes starting a paused source continue it.
  if (m_repsRemaining == 0) {
    m_repsRemaining = m_repetitions;
    m_elapsed = 0;
  }
  m_state = kTimeSourceActive;
  SetChildrenState(kTimeSourceActive);
}

void CConfigurableTimeSource::Stop() {
  // A source that never started or has finished keeps its state. A finished one also keeps elapsed
  // equal to the period, so its remaining time stays zero.
  if (m_state != kTimeSourceInitial && m_repsRemaining != 0) {
    m_state = kTimeSourceStopped;
    m_elapsed = 0;
  }
  for (int64_t i = 0; i < m_children.Length(); ++i) m_children[i]->Stop();
}

// Unlike Stop, this also restores the repetitions and clears the completed count, and the children
// are put back to the initial state.
void CConfigurableTimeSource::Reset() {
  m_state = kTimeSourceInitial;
  m_repsRemaining = m_repetitions;
  m_elapsed = 0;
  m_repsCompleted = 0;
  SetChildrenState(kTimeSourceInitial);
}

bool CConfigurableTimeSource::ExpiresNow(const CConfigurableTimeSource* s) {
  if (s->m_elapsed >= s->m_period) return true;
  if (s->m_expiry != kTimeSourceExpireNearest || s->m_units != kTimeSourceSeconds) return false;
  // Fire early when waiting one more frame of the same length would overshoot by more.
  const int64_t remaining = s->m_period - s->m_elapsed;
  const int64_t t = s->m_frameTime;
  // With a period of 100000 and frames of 16000, elapsed 95000 leaves 5000, less than the 11000 by
  // which the next frame would overshoot, so it fires now. At elapsed 90000 the comparison is
  // 10000 against 6000, and it waits.
  return remaining <= t && remaining < t - remaining;
}

void CConfigurableTimeSource::Expire() {
  ++m_repsCompleted;
  // Endless sources hold -1 here, which is neither counted down nor ever zero.
  if (m_repsRemaining > 0) --m_repsRemaining;
  if (m_repsRemaining != 0) {
    // The rest carries over to keep the rhythm. Firing early at 95000 of 100000 leaves -5000, so
    // the next period runs that much longer. Firing late at 250000 leaves 50000, and the periods
    // skipped are not made up.
    m_elapsed = m_elapsed < m_period ? m_elapsed - m_period : m_elapsed % m_period;
  } else {
    m_state = kTimeSourceStopped;
    m_elapsed = m_period;
  }
  // The callback comes last: it sees the updated counts, and a state it sets by restarting or
  // reconfiguring the source is not overwritten afterwards.
  RunCallback();
}

void CSelfDestructingTimeSource::Expire() {
  ++m_repsCompleted;
  if (m_repsRemaining > 0) --m_repsRemaining;
  if (m_repsRemaining != 0) {
    m_elapsed = m_elapsed < m_period ? m_elapsed - m_period : m_elapsed % m_period;
  } else {
    // The last repetition marks the source instead of stopping it. The mark is set before the
    // callback runs, and ExpireChildren deletes the source once the callback has returned.
    m_markedForDestroy = true;
    m_elapsed = m_period;
  }
  RunCallback();
}

void CConfigurableTimeSource::RunCallback() {
  // A callback may reconfigure its own source, which replaces the callback and the argument
  // copy: what it was handed stays rooted and allocated until it returns.
  m_pInUseProxy = m_pCallbackProxy;
  m_pInUseCopy = m_pArgCopy;
  m_pInUseList = m_pArgList;
  // The cleanup sits in a destructor so that it also runs when an exception leaves the callback.
  struct Scope {
    CConfigurableTimeSource* source;
    RValue callback;
    ~Scope() {
      RValue_Destroy(&callback);
      source->m_runningCallback = false;
      CConfigurableTimeSource* s = source;
      // What is still current stays owned by the source's fields. Only what Configure replaced
      // during the call is released here, because DropCallback and DropArguments skipped it.
      s->Release(s->m_pInUseProxy == s->m_pCallbackProxy ? nullptr : s->m_pInUseProxy,
                 s->m_pInUseCopy == s->m_pArgCopy ? nullptr : s->m_pInUseCopy,
                 s->m_pInUseList == s->m_pArgList ? nullptr : s->m_pInUseList);
      s->m_pInUseProxy = nullptr;
      s->m_pInUseCopy = nullptr;
      s->m_pInUseList = nullptr;
    }
  } scope{this, {}};
  // The call uses its own copy, since reconfiguring destroys m_callback while the callback is
  // still running.
  RValue_CopyConstruct(&scope.callback, &m_callback);
  RValueHolder result;
  RValue_SetReal(result.Get(), 0);
  // From here until Scope ends, destroying this source only marks it.
  m_runningCallback = true;
  InvokeCallback(&scope.callback, m_argCount, m_pArgList, result.Get());
}

void CConfigurableTimeSource::Release(TSCallback_GCProxy* proxy, RefArray* copy, RValue** list) {
  if (proxy) GC_RemoveRoot(proxy);
  // The array is rooted through its collector object, so that is what has to be unrooted.
  if (copy) GC_RemoveRoot(copy->m_pCollector);
  MemFree(list);
}

void CConfigurableTimeSource::DropCallback() {
  // A proxy in use by a running callback stays rooted; RunCallback's Scope releases it.
  if (m_pCallbackProxy && m_pCallbackProxy != m_pInUseProxy) GC_RemoveRoot(m_pCallbackProxy);
  m_pCallbackProxy = nullptr;
  RValue_Destroy(&m_callback);
  RValue_SetUnset(&m_callback);
}

void CConfigurableTimeSource::DropArguments() {
  // The pointer list and the copy are tested separately, because an empty argument array has a
  // copy but no list.
  if (m_pArgList != m_pInUseList) MemFree(m_pArgList);
  m_pArgList = nullptr;
  m_argCount = 0;
  if (m_pArgCopy && m_pArgCopy != m_pInUseCopy) GC_RemoveRoot(m_pArgCopy->m_pCollector);
  m_pArgCopy = nullptr;
}

void CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                        int64_t repetitions, int32_t expiry) {
  // Every check comes before any change, so an error that unwinds leaves the source as it was.
  if (units != kTimeSourceSeconds && units != kTimeSourceFrames)
    ReportRuntimeError("Illegal time source unit type: %d", units);
  if (units == kTimeSourceSeconds) {
    // A low period is only warned about here; the clipping happens where the ticks are computed.
    if (period < kMinSecondsPeriod)
      Console("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
  } else if (units == kTimeSourceFrames) {
    if (period < 1)
      Console("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    else if (std::isnan(period) || period != std::trunc(period))
      Console("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
  } else {
    Console("Error: Time source units were invalid and so the period could not be validated.\n");
    ReportRuntimeError("Illegal time source unit type: %d", units);
  }
  if (!callback || !RValue_IsScriptFunction(callback)) ReportRuntimeError("Time source callback must be a method or function");
  RefArray* argArray = nullptr;
  if (arguments) {
    // An array without element storage is accepted only if it is empty. A null `arguments` means a
    // callback without arguments.
    RefArray* a = RValue_GetKind(arguments) == VALUE_ARRAY ? arguments->m_pArray : nullptr;
    if (!a || (a->m_length > 0 && !a->m_pElements))
      ReportRuntimeError("Time source callback arguments must be an array");
    else
      argArray = a;
  }
  // Allowed are -1, for endless repetition, and any positive count.
  if (repetitions == 0 || repetitions < -1)
    ReportRuntimeError("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
  if (expiry != kTimeSourceExpireNearest && expiry != kTimeSourceExpireAfter)
    ReportRuntimeError("Illegal time source expiry type: %d", expiry);

  // Periods in seconds become microseconds, 1.5 giving 1500000, and periods in frames lose their
  // fraction, 2.7 giving 2. std::fmax returns the other operand for a NaN, so a NaN period ends up
  // at the minimum.
  double ticks;
  if (units == kTimeSourceSeconds)
    ticks = std::fmax(period, kMinSecondsPeriod) * 1000000.0;
  else
    ticks = std::fmax(period, 1.0);
  int64_t periodTicks;
  // The range is checked before the cast because converting a double that does not fit into
  // int64_t is undefined.
  if (std::isnan(ticks))
    periodTicks = 1;
  else if (ticks > static_cast<double>(kMaxPeriodTicks))
    periodTicks = kMaxPeriodTicks;
  else
    periodTicks = static_cast<int64_t>(ticks);
  // A period of at least one tick keeps the modulo in Expire from dividing by zero.
  if (periodTicks < 1) periodTicks = 1;

  m_period = periodTicks;
  m_units = units;
  m_repetitions = repetitions;
  m_expiry = expiry;

  // The new callback is built before the old one goes: the two may be the same value.
  RValue incoming;
  TSCallback_GCProxy* proxy = nullptr;
  if (callback && RValue_GetKind(callback) == VALUE_OBJECT && callback->m_pObj) {
    // The source is not itself a collector object here, so the callback object is kept alive by a
    // rooted proxy.
    proxy = new TSCallback_GCProxy(callback->m_pObj);
    GC_AddRoot(proxy);
    incoming.m_pObj = callback->m_pObj;
    incoming.m_flags = 0;
    incoming.m_kind = VALUE_OBJECT;
  } else if (callback) {
    RValue_CopyConstruct(&incoming, callback);
  } else {
    RValue_SetUnset(&incoming);
  }
  // If this runs inside the source's own callback, the old proxy stays rooted until that call
  // ends.
  DropCallback();
  m_callback = incoming;
  m_pCallbackProxy = proxy;

  DropArguments();
  if (argArray) {
    // A private copy; the copy must not change the sharing count of the script's array.
    const int32_t shared = argArray->m_refCount;
    RefArray* copy = RefArray_CreateCopy(argArray, nullptr, 0, 0x7FFFFFFF);
    argArray->m_refCount = shared;
    if (copy) {
      GC_AddRoot(copy->m_pCollector);
      m_pArgCopy = copy;
      m_argCount = copy->m_length;
      if (m_argCount > 0) {
        m_pArgList = static_cast<RValue**>(
            MemAlloc(sizeof(RValue*) * static_cast<size_t>(m_argCount), __FILE__, __LINE__, false));
        // The entries point into the copy's elements, so the list is good only as long as the copy
        // stays rooted.
        for (int32_t i = 0; i < m_argCount; ++i) m_pArgList[i] = copy->At(i);
      }
    }
  }

  // Even a running source goes back to its initial state along with its children, and has to be
  // started again.
  m_state = kTimeSourceInitial;
  SetChildrenState(kTimeSourceInitial);
  m_elapsed = 0;
  m_repsRemaining = repetitions;
  m_repsCompleted = 0;
}

double CConfigurableTimeSource::GetPeriod() const {
  return m_units == kTimeSourceSeconds ? static_cast<double>(m_period) / 1000000.0 : static_cast<double>(m_period);
}

double CConfigurableTimeSource::GetTimeRemaining() const {
  // After an early firing elapsed is negative, so the result can exceed the period: 100000 minus
  // -5000 gives 105000. An overdue source reports 0.
  int64_t remaining = m_period - m_elapsed;
  if (remaining < 0) remaining = 0;
  return m_units == kTimeSourceSeconds ? static_cast<double>(remaining) / 1000000.0 : static_cast<double>(remaining);
}

// ---------------------------------------------------------------- roots and the frame

void TimeSource_Init() {
  if (g_GlobalTimeSource) return;
  // The order matters: each root's constructor sets the id counter to its own id plus one, so
  // after id 2 the first created source gets 3.
  g_GlobalTimeSource = new CTimeSource(0);
  g_GameTimeSource = new CStatefulTimeSource(1);
  g_CallLaterTimeSource = new CTimeSource(2);
  g_lastTick = ReadClock();
}

void TimeSource_Shutdown() {
  delete g_GlobalTimeSource;
  delete g_GameTimeSource;
  delete g_CallLaterTimeSource;
  // With the pointers null again, the next service call builds new roots and ids start over at 3.
  g_GlobalTimeSource = nullptr;
  g_GameTimeSource = nullptr;
  g_CallLaterTimeSource = nullptr;
}

void TimeSource_SetClock(TimeSourceClock clock) {
  g_clock = clock;
  // Takes a new starting point, so the gap between the old and the new clock does not count as
  // elapsed time.
  g_lastTick = ReadClock();
}

void TimeSource_FrameTick() {
  const int64_t now = ReadClock();
  const int64_t elapsed = now - g_lastTick;
  // Stored before the advance, so the next tick measures from this reading and no time is lost
  // between the two.
  g_lastTick = now;
  TimeSource_AdvanceWallClock(elapsed);
}

void TimeSource_AdvanceWallClock(int64_t micros) {
  EnsureRoots();
  // The game root is left out, since its time comes from the delta given to
  // TimeSource_UpdateGlobal. The sources themselves see this time only at that call.
  g_GlobalTimeSource->Update(micros);
  g_CallLaterTimeSource->Update(micros);
}

void TimeSource_UpdateGlobal(int64_t deltaTime) {
  EnsureRoots();
  // All three trees take their time before the first callback runs, so a callback that reads or
  // changes a source in another tree finds it already advanced for this frame.
  g_GlobalTimeSource->UpdateChildren();
  g_CallLaterTimeSource->UpdateChildren();
  g_GameTimeSource->Update(deltaTime);
  g_GameTimeSource->UpdateChildren();
  g_GlobalTimeSource->ExpireChildren();
  g_CallLaterTimeSource->ExpireChildren();
  g_GameTimeSource->ExpireChildren();
}

void TimeSource_SetConsoleSink(TimeSourceConsoleSink sink) { g_consoleSink = sink; }

// ---------------------------------------------------------------- services of the built-ins

CTimeSource* TimeSource_Find(int32_t id) {
  EnsureRoots();
  CTimeSource* found = g_GlobalTimeSource->FindById(id);
  // The call-later tree is not searched, so its ids count as missing here and are handled by
  // TimeSource_CancelCallLater.
  if (!found) found = g_GameTimeSource->FindById(id);
  // A marked source may stay in its tree until the next expiry pass, but is already treated as
  // gone.
  if (found && IsUserKind(found) && static_cast<CConfigurableTimeSource*>(found)->IsMarkedForDestroy()) return nullptr;
  return found;
}

namespace {

CTimeSource* FindOrReport(int32_t id) {
  CTimeSource* source = TimeSource_Find(id);
  if (!source) ReportMissing(id);
  return source;
}

// A missing id is reported, while a root gives null without a message.
CConfigurableTimeSource* FindUser(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  return source && IsUserKind(source) ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// Deletes at once, or only marks while the source's own callback runs.
void DestroyOne(CConfigurableTimeSource* source) {
  // Expire is still on the stack during the callback, so deleting the source would free the object
  // it is working on. ExpireChildren removes a marked source later.
  if (source->IsRunningCallback())
    source->MarkForDestroy(false);
  else
    source->GetParent()->DestroyChild(source);
}

}  // namespace

int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, int32_t expiry) {
  CTimeSource* p = FindOrReport(parent);
  if (!p) return -1;
  // Errors in the arguments are raised inside Configure; null comes back only when memory runs
  // out.
  CConfigurableTimeSource* child = p->CreateChild(period, units, callback, arguments, repetitions, expiry);
  if (!child) {
    Console("Error: Failed to create the time source\n");
    return -1;
  }
  return child->GetId();
}

int32_t TimeSource_CreateCallLater(double period, int32_t units, const RValue* callback, bool loop) {
  EnsureRoots();
  CConfigurableTimeSource* child = g_CallLaterTimeSource->CreateSelfDestructingChild(period, units, callback, loop);
  if (!child) {
    Console("Error: Failed to create the time source\n");
    return -1;
  }
  return child->GetId();
}

void TimeSource_CancelCallLater(int32_t id) {
  EnsureRoots();
  // Searches just this tree, so an id from another tree is reported as missing.
  CTimeSource* source = g_CallLaterTimeSource->FindById(id);
  if (!source) {
    ReportMissing(id);
    return;
  }
  if (!IsUserKind(source)) {
    Console("Error: Cannot destroy a built-in time source\n");
    return;
  }
  DestroyOne(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_Destroy(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  if (!source) return;
  if (!IsUserKind(source)) {
    Console("Error: Cannot destroy a built-in time source\n");
    return;
  }
  // Children marked but not yet removed still count and block the call.
  if (source->GetChildren().Length() > 0) {
    Console("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
    return;
  }
  DestroyOne(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_DestroyTree(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  if (!source) return;
  // One running callback anywhere in the tree is enough to defer everything: the whole tree is
  // marked, and ExpireChildren deletes it step by step.
  if (source->FindRunningCallback())
    source->MarkForDestroy(true);
  else
    source->GetParent()->DestroyChild(source);  // a root is its own parent: its children go
}

bool TimeSource_Exists(int32_t id) { return TimeSource_Find(id) != nullptr; }

const cOwningArrayDelete<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  // Points at the live list, which changes as children come and go and ends with the source.
  return source ? &source->GetChildren() : nullptr;
}

double TimeSource_GetPeriod(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  // As in the getters below, -1 stands for a missing id and for a root.
  return s ? s->GetPeriod() : -1;
}

int64_t TimeSource_GetRepsCompleted(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  return s ? s->GetRepsCompleted() : -1;
}

int64_t TimeSource_GetRepsRemaining(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  // An endless source also returns -1, so the value alone does not show that the id was missing.
  return s ? s->GetRepsRemaining() : -1;
}

double TimeSource_GetTimeRemaining(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  return s ? s->GetTimeRemaining() : -1;
}

int32_t TimeSource_GetUnits(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  return s ? s->GetUnits() : -1;
}

int32_t TimeSource_GetParent(int32_t id) {
  CConfigurableTimeSource* s = FindUser(id);
  // Roots are not user sources, so they give -1 although GetParent returns themselves.
  return s && s->GetParent() ? s->GetParent()->GetId() : -1;
}

int32_t TimeSource_GetState(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  if (!source) return -1;
  // These two kinds have a state to read; the stateless roots and self-destructing sources give
  // -1.
  if (source->GetKind() != kTimeSourceStatefulRoot && source->GetKind() != kTimeSourceConfigurable) return -1;
  return static_cast<CStatefulTimeSource*>(source)->GetState();
}

namespace {

CStatefulTimeSource* FindStateful(int32_t id) {
  CTimeSource* source = FindOrReport(id);
  if (!source) return nullptr;
  // Only kinds that derive from CStatefulTimeSource pass, which makes the cast below valid.
  if (source->GetKind() != kTimeSourceStatefulRoot && source->GetKind() != kTimeSourceConfigurable) {
    Console("Error: Cannot change the state of a stateless built-in time source\n");
    return nullptr;
  }
  return static_cast<CStatefulTimeSource*>(source);
}

// `refusal` is the message for built-in sources; a missing id gets the usual report from
// FindOrReport.
CConfigurableTimeSource* FindUserOr(int32_t id, const char* refusal) {
  CTimeSource* source = FindOrReport(id);
  if (!source) return nullptr;
  if (!IsUserKind(source)) {
    Console("%s", refusal);
    return nullptr;
  }
  return static_cast<CConfigurableTimeSource*>(source);
}

}  // namespace

void TimeSource_Start(int32_t id) {
  // Unlike Stop and Reset below, starting, pausing and resuming also work on the game root and
  // reach all its children.
  if (CStatefulTimeSource* s = FindStateful(id)) s->Start();
}

void TimeSource_Pause(int32_t id) {
  if (CStatefulTimeSource* s = FindStateful(id)) s->Pause();
}

void TimeSource_Resume(int32_t id) {
  if (CStatefulTimeSource* s = FindStateful(id)) s->Resume();
}

void TimeSource_Stop(int32_t id) {
  if (CConfigurableTimeSource* s = FindUserOr(id, "Error: Cannot stop a built-in time source\n")) s->Stop();
}

void TimeSource_Reset(int32_t id) {
  if (CConfigurableTimeSource* s = FindUserOr(id, "Error: Cannot reset a built-in time source\n")) s->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiry) {
  if (CConfigurableTimeSource* s = FindUserOr(id, "Error: Cannot reset a built-in time source\n"))
    s->Configure(period, units, callback, arguments, repetitions, expiry);
}

int64_t TimeSource_Count() {
  EnsureRoots();
  int64_t count = 0;
  g_GlobalTimeSource->CountSources(&count);
  g_GameTimeSource->CountSources(&count);
  g_CallLaterTimeSource->CountSources(&count);
  // CountSources counts the node it is called on, so the three roots are taken off again; with no
  // created sources the result is 0.
  return count - 3;
}

// Gives seconds per beat: 120 becomes 0.5. Zero, negative and NaN inputs fail the comparison and
// give infinity.
double Time_BpmConvert(double x) { return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }
