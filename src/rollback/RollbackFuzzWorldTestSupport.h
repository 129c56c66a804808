#pragma once
// The world of the rollback fuzz targets, made afresh for every input as the runner makes it
// at start-up: the collector, the variable and script tables with one script for method
// values, the type and random built-ins, two object classes (0 "obj_player", managed; 1
// "obj_scenery") and one current room. Runtime errors are dropped, or thrown as in a loaded
// game. Include in one source of a target; main thread only.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "animation/AnimCurve.h"
#include "library/LibraryBuiltins.h"
#include "library/values/MethodValues.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "runner/ManagedRollback.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventDispatch.h"
#include "runner/events/Timeline.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/InstanceDirectory.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace rollbackfuzz {

inline RValue* ScriptNothing(CInstance*, CInstance*, RValue* r, int, RValue**) { return r; }
inline void Quiet(const char*) {}
inline void QuietLog(LoadConsole, const char*) {}
inline void ThrowError(const char* text) { ReportRuntimeErrorText(text); }

// The function index of the world's one script, as method values name it.
constexpr int32_t kScriptFunction = 100000;

class World {
 public:
  explicit World(bool errorsThrow) : m_errorsThrow(errorsThrow) {
    RuntimeError_SetSink(errorsThrow ? nullptr : Quiet);
    Runtime_SetErrorReporter(errorsThrow ? ThrowError : Quiet);
    Runtime_SetDiagnosticOutput(Quiet);
    Error_SetGameLoaded(errorsThrow);
    Error_SetHeadless(true);
    GC_Init();
    Code_Variable_Init(16, 64);
    Code_Variable_InstallResolver();
    Script_SetMemberCount(64);
    Variable_CreateGlobalObject(16);
    Variable_Global_Init();
    Script_InstallRuntimeHooks();
    ScriptObject_Init();
    ZQObject_SetMemberNameResolver(Code_Variable_GetName);
    m_record = FunctionRefRecord{"scr_nothing", 0};
    m_script = new CCompiledRegistration("scr_nothing", ScriptNothing, &m_record);
    bool ok = Code_LoadTableFromRegistry();
    const ScriptLoadEntry entry{"scr_nothing", CompiledCode_IndexOf("scr_nothing"), false};
    ok = Script_Load(&entry, 1) && ok;
    Script_SetGlobalScripts(nullptr, 0);
    Code_ResolveVariableRecords();
    Code_ResolveRecords();
    ok = Script_Prepare() && ok;
    Builtins_Register_Types();
    Builtins_Register_Random();

    DataFile_SetLogSink(QuietLog);
    Instance_InstallDirectory();
    Room_SetCurrent(&m_room);
    m_room.m_width = 640;
    m_room.m_height = 480;
    Event_ResetPassCounter();
    Game_SetPendingRoom(-1);
    Instance_SetNextId(100000);
    m_game.objects.resize(2);
    m_game.objects[0].present = m_game.objects[1].present = true;
    m_game.objects[0].name = "obj_player";
    m_game.objects[0].managed = true;
    m_game.objects[1].name = "obj_scenery";
    Object_Init();
    ok = Object_Load(m_game) && ok;
    ObjectLists_Build();
    if (!ok) std::abort();  // the world itself is broken, not the input
  }
  ~World() {
    RollbackInput_Free();
    Rollback_State().currentFrame = 0;
    Run_SetRollbackFrame(0);
    for (RValue& v : m_held) RValue_Destroy(&v);
    AnimCurveTable_FreeAll();
    valuetest::ReleaseTexts();
    Instance_FreeAll();
    Object_Free();
    TimeLine_Free();
    Room_SetCurrent(nullptr);
    Room_SetNewFormat(false);
    DataFile_SetLogSink(nullptr);
    Code_RemoveRecord(&m_record);
    Script_Free();
    Code_FreeTable();
    Function_FreeTable();
    Variable_FreeBuiltins();
    Code_Variable_Free();
    Script_SetInstanceDirectory(nullptr);
    Variable_ReleaseGlobalObject();
    MethodCache_Forget();
    GC_Shutdown();
    ZQObject_SetMemberIdResolver(nullptr);
    ZQObject_SetMemberNameResolver(nullptr);
    ZQObject_SetMethodCaller(nullptr);
    ZQObject_SetCallableIndexQuery(nullptr);
    Error_SetGameLoaded(false);
    Error_SetHeadless(false);
    Exception_Reset();
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
    Runtime_SetDiagnosticOutput(nullptr);
    delete m_script;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  bool ErrorsThrow() const { return m_errorsThrow; }

  // Runs `body`; a runtime error thrown out of it ends it, as a script's try would.
  template <class F>
  bool Guard(F&& body) {
    try {
      body();
      return true;
    } catch (const ZQKFLException&) {
      Exception_FinishCatch();
      return false;
    }
  }

  // A value kept until the world ends.
  RValue& Hold() {
    m_held.emplace_back();
    RValue_SetUndefined(&m_held.back());
    return m_held.back();
  }
  ZQObjectBase* Struct() { return RValue_CreateStruct(&Hold()); }
  RefArray* Array(std::initializer_list<RValue> elements) {
    RValue& v = Hold();
    RefArray* a = RefArray_Create();
    v.m_pArray = a;
    v.m_kind = VALUE_ARRAY;
    for (const RValue& e : elements) valuetest::ArrayPush(a, e);
    return a;
  }
  // A method of the world's script, bound to `self` when it is given.
  RValue Method(ZQObjectBase* self) {
    RValue& v = Hold();
    if (!Script_MakeMethodFromIndex(&v, kScriptFunction)) std::abort();
    if (self) static_cast<CScriptRef*>(v.m_pObj)->m_boundSelf = valuetest::Object(self);
    return v;
  }
  // A curve of one channel of two points.
  static CAnimCurve* Curve() {
    CAnimCurve* curve = AnimCurveTable_Create();
    curve->m_name = AnimCurve_CopyText("ease");
    auto* channel = new CAnimCurveChannel();
    channel->m_name = AnimCurve_CopyText("x");
    CCurvePoint* points[2] = {new CCurvePoint(), new CCurvePoint()};
    points[1]->m_x = 1;
    points[1]->m_y = 0.5f;
    channel->SetPoints(points, 2);
    curve->SetChannels(&channel, 1);
    return curve;
  }
  static void Set(ZQObjectBase* o, const char* name, const RValue& v) { o->AddValue(name, &v, 0); }

  // An instance that is active in the room at once.
  CInstance* Make(int32_t object, float x = 0, float y = 0) {
    CInstance* i = Instance_Create(x, y, object);
    m_room.UpdateActiveLists();
    return i;
  }
  CRoomInstanceLists& Room() { return m_room; }

 private:
  bool m_errorsThrow;
  FunctionRefRecord m_record{};
  CCompiledRegistration* m_script = nullptr;
  LoadedGameData m_game;
  CRoomInstanceLists m_room;
  std::deque<RValue> m_held;
};

}  // namespace rollbackfuzz
