#pragma once
// Time sources: script timers arranged in trees under three process-wide roots. Each
// configurable source counts seconds (microsecond ticks) or frames, fires its callback when
// a period has passed and repeats a given number of times or forever. State changes spread
// from a source to all of its descendants. Main thread only; nothing is locked.
#include <cstdint>

#include "runtime/values/Array.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"

class CConfigurableTimeSource;

enum TimeSourceUnits : int32_t { kTimeSourceSeconds = 0, kTimeSourceFrames = 1 };
enum TimeSourceState : int32_t {
  kTimeSourceInitial = 0,
  kTimeSourceActive = 1,
  kTimeSourcePaused = 2,
  kTimeSourceStopped = 3,
};
enum TimeSourceExpiry : int32_t { kTimeSourceExpireNearest = 0, kTimeSourceExpireAfter = 1 };
enum TimeSourceKind : int32_t {
  kTimeSourceStatelessRoot = 0,
  kTimeSourceStatefulRoot = 1,
  kTimeSourceConfigurable = 2,
  kTimeSourceSelfDestructing = 3,
};

// Managed-object kind of the callback proxy.
constexpr int32_t kObjectKindTimeSourceCallback = 7;

// Keeps a time source's callback object alive: a collector root while its source holds it.
class TSCallback_GCProxy : public ZQObjectBase {
 public:
  explicit TSCallback_GCProxy(ZQObjectBase* held);
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  ZQObjectBase* m_pHeld;
};

class CTimeSource {
 public:
  explicit CTimeSource(int32_t id);
  virtual ~CTimeSource();
  CTimeSource(const CTimeSource&) = delete;
  CTimeSource& operator=(const CTimeSource&) = delete;

  virtual void DestroyChild(CTimeSource* child);
  virtual CTimeSource* GetParent();
  virtual void Update(int64_t time);
  virtual CTimeSource* FindRunningCallback();
  virtual void MarkForDestroy(bool recursive);

  // New child in state initial (none when allocation fails).
  CConfigurableTimeSource* CreateChild(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                       int64_t repetitions, int32_t expiry);
  // New active self-destructing child: once, or forever with `loop`.
  CConfigurableTimeSource* CreateSelfDestructingChild(double period, int32_t units, const RValue* callback, bool loop);

  int32_t GetId() const { return m_id; }
  int32_t GetKind() const { return m_kind; }
  const cOwningArrayDelete<CConfigurableTimeSource*>& GetChildren() const { return m_children; }
  int64_t GetPendingTime() const { return m_pendingTime; }

  CTimeSource* FindById(int32_t id);
  void CountSources(int64_t* counter) const;
  bool HasChild(const CTimeSource* child) const;
  // Position in the child list (looked at from `hint` first), or -1.
  int64_t IndexOfChild(const CTimeSource* child, int64_t hint) const;

  void UpdateChildren();
  void ExpireChildren();
  void RemoveChild(CTimeSource* child);
  // Deletes every child (and so every descendant).
  void RemoveAllChildren();

 protected:
  CTimeSource() = default;
  // Sets the state of every descendant (the tree walk of SetState).
  void SetChildrenState(int32_t state);

  int64_t m_pendingTime = 0;
  cOwningArrayDelete<CConfigurableTimeSource*> m_children;
  int32_t m_kind = kTimeSourceStatelessRoot;
  int32_t m_id = 0;
};

class CStatefulTimeSource : public CTimeSource {
 public:
  explicit CStatefulTimeSource(int32_t id);
  virtual void Start();
  // Touch only the state member and the child list, so the stateful root shares them.
  void Pause();
  void Resume();
  void SetState(int32_t state);
  int32_t GetState() const { return m_state; }

 protected:
  CStatefulTimeSource() = default;
  int32_t m_state = kTimeSourceActive;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
 public:
  CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiry);
  ~CConfigurableTimeSource() override;

  CTimeSource* GetParent() override;
  void Update(int64_t time) override;
  CTimeSource* FindRunningCallback() override;
  void MarkForDestroy(bool recursive) override;
  void Start() override;
  virtual void Expire();

  void Stop();
  void Reset();
  void Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                 int32_t expiry);

  double GetPeriod() const;
  double GetTimeRemaining() const;
  int64_t GetRepsCompleted() const { return m_repsCompleted; }
  int64_t GetRepsRemaining() const { return m_repsRemaining; }
  int32_t GetUnits() const { return m_units; }
  int32_t GetExpiryType() const { return m_expiry; }
  int64_t GetElapsedTicks() const { return m_elapsed; }
  int64_t GetPeriodTicks() const { return m_period; }
  bool IsRunningCallback() const { return m_runningCallback; }
  bool IsMarkedForDestroy() const { return m_markedForDestroy; }
  const RValue* GetCallback() const { return &m_callback; }
  int32_t GetArgumentCount() const { return m_argCount; }

  // Becomes the self-destructing kind (the `call_later` timers).
  void MakeSelfDestructing() { m_kind = kTimeSourceSelfDestructing; }

 protected:
  // Runs the callback with the arguments, keeping them alive until it returns.
  void RunCallback();
  void DropCallback();
  void DropArguments();
  void Release(TSCallback_GCProxy* proxy, RefArray* copy, RValue** list);
  static bool ExpiresNow(const CConfigurableTimeSource* source);

  int64_t m_elapsed = 0;
  int64_t m_period = 1;
  bool m_markedForDestroy = false;
  CTimeSource* m_pParent;
  TSCallback_GCProxy* m_pCallbackProxy = nullptr;
  RValue m_callback;
  RefArray* m_pArgCopy = nullptr;
  RValue** m_pArgList = nullptr;
  int32_t m_argCount = 0;
  int32_t m_units = kTimeSourceSeconds;
  int64_t m_repetitions = 0;
  int64_t m_repsRemaining = 0;
  int64_t m_repsCompleted = 0;
  int32_t m_expiry = kTimeSourceExpireAfter;
  bool m_runningCallback = false;
  int64_t m_frameTime = 0;

  // What the running callback was handed; kept until it returns even if replaced.
  TSCallback_GCProxy* m_pInUseProxy = nullptr;
  RefArray* m_pInUseCopy = nullptr;
  RValue** m_pInUseList = nullptr;

  friend class CTimeSource;
};

// Expire marks itself for destruction after its last repetition.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
 public:
  using CConfigurableTimeSource::CConfigurableTimeSource;
  void Expire() override;
};

extern CTimeSource* g_GlobalTimeSource;
extern CStatefulTimeSource* g_GameTimeSource;
extern CTimeSource* g_CallLaterTimeSource;
extern int32_t g_NextTimeSourceId;

// Builds the three roots (ids 0, 1, 2) when they are not there yet.
void TimeSource_Init();
// Process end: deletes every source and the roots. Runs before the collector shuts down.
void TimeSource_Shutdown();

// The clock Frame_Tick reads (microseconds); tests install their own.
using TimeSourceClock = int64_t (*)();
void TimeSource_SetClock(TimeSourceClock clock);
// Start of a main-loop iteration: adds the clock's microseconds since the previous call to
// the global and call-later roots. The first call only takes the reference.
void TimeSource_FrameTick();
// Adds `micros` to the global and call-later roots (what TimeSource_FrameTick does).
void TimeSource_AdvanceWallClock(int64_t micros);
// The frame step's time-source stage: the roots pass their time down (the game root gets
// `deltaTime` microseconds) and the expiry passes run, global, call-later, game.
void TimeSource_UpdateGlobal(int64_t deltaTime);

// Services the built-ins call. Missing ids and refused kinds print a console line.
CTimeSource* TimeSource_Find(int32_t id);
int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, int32_t expiry);
int32_t TimeSource_CreateCallLater(double period, int32_t units, const RValue* callback, bool loop);
void TimeSource_CancelCallLater(int32_t id);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
bool TimeSource_Exists(int32_t id);
const cOwningArrayDelete<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id);
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
int32_t TimeSource_GetState(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiry);
int64_t TimeSource_Count();
double Time_BpmConvert(double x);

// Where the debug console lines go; tests capture them. Null restores the console.
using TimeSourceConsoleSink = void (*)(const char* text);
void TimeSource_SetConsoleSink(TimeSourceConsoleSink sink);
