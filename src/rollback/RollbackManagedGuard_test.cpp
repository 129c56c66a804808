// The managed-object guards in a real rollback game: what a Draw event of a managed instance
// may not do is reported as a script exception that a try catches, and the game is then as the
// guard leaves it; in a game frame the same writes land and only a reference to an unmanaged
// instance is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "rollback/RollbackBuiltins.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackSession.h"
#include "runner/ManagedRollback.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefTypes.h"
#include "script/CompiledCode.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "script/Variables.h"

namespace RollbackManagedGuard_test {

// These are positions in the game's object list: the probe is 0 and RunGame appends the other
// three in this order.
constexpr int32_t kObjManaged = 1, kObjMade = 2, kObjChanged = 3;

// The event functions fill this while the game runs, and the tests read it once the runner has
// returned. Object fields stay -1 when no such instance was found.
struct Record {
  int32_t probe = -1, managed = -1, target = -1;  // the controller, the managed instance, the one it changes
  // What each case threw in the Draw event ("" when nothing), and what the game was afterwards.
  std::map<std::string, std::string> thrown;
  int32_t createdObject = -1, copiedObject = -1, targetObject = -1;
  double hpAfterDraw = 0;
  // The game frame after it: the same kinds of change outside the guard.
  std::map<std::string, std::string> frameThrown;
  double hpAfterFrame = 0;
  bool friendWritten = false, strangerWritten = false;
  int32_t frameCreatedObject = -1;
};
// Event functions receive only their two instances, so the results travel through this global.
Record g_record;

RValue Ref(int32_t id) {
  RValue v;
  RValue_SetRef(&v, kRefInstance, id);
  return v;
}

// -1 stands for a missing or non-real hp; the cases write 1, 7 and 99, so it cannot be mistaken
// for one of them.
double Hp(CInstance* self) {
  const RValue* hp = self->FindSlotByName("hp");
  return hp && RValue_GetKind(hp) == VALUE_REAL ? hp->m_real : -1;
}

// The write goes through the variable setter and not straight into the slot, so that the
// managed-object guard gets to see it. The name is given an id if it has none yet.
void Write(CInstance* self, const char* name, RValue value) {
  SetInstanceVariable(self, Code_Variable_FindAlloc(name), kNoArrayIndex, &value);
}

void Discard(RValue v) { RValue_Destroy(&v); }

// The object of the instance the next creation makes, once it has made it.
int32_t ObjectOfNext(int32_t next) {
  // The id is taken before the creation and looked up after it, so the answer is right even when
  // the creating call threw and returned nothing.
  const CInstance* i = Instance_FindById(next);
  return i ? i->m_objectIndex : -1;
}

// The text a case threw, or "" when it threw nothing.
std::string Thrown(const std::function<void()>& action) {
  // Only script exceptions are turned into text; any other exception passes through and ends the
  // run.
  try {
    action();
  } catch (const ZQKFLException& e) {
    return e.MemberText("message");
  }
  return "";
}

// The probe is not a managed object, which makes its id the unmanaged reference used in the later
// cases.
void Probe_Create(CInstance* self, CInstance*) {
  g_record.probe = self->m_id;
  Discard(gametest::CallAs(self, "rollback_create_game", {gametest::Real(1), gametest::Real(0)}));
}

void Managed_Create(CInstance* self, CInstance*) {
  // instance_copy in the Draw event makes a second obj_managed. Without this return it would take
  // over the recorded id and create another target.
  if (g_record.managed >= 0) return;  // the copy
  g_record.managed = self->m_id;
  // This is the value the Draw event's refused write must leave in place.
  Write(self, "hp", gametest::Real(1));
  // The next instance to be made gets the peeked id plus one, so its id is known before the call.
  const int32_t next = Instance_PeekNextId() + 1;
  Discard(gametest::CallAs(self, "instance_create_depth",
                           {gametest::Real(0), gametest::Real(0), gametest::Real(0), gametest::Real(kObjMade)}));
  g_record.target = next;
}

void Managed_Draw(CInstance* self, CInstance*) {
  // The cases run once, in the first instance only, and only while the guard is active. A draw
  // before the guard is up is passed over, and a later one finds the results already recorded.
  if (self->m_id != g_record.managed || !g_record.thrown.empty() || ManagedChangeGuard_Count() == 0) return;
  int32_t next = Instance_PeekNextId() + 1;
  g_record.thrown["create"] = Thrown([&] {
    Discard(gametest::CallAs(self, "instance_create_depth",
                             {gametest::Real(0), gametest::Real(0), gametest::Real(0), gametest::Real(kObjMade)}));
  });
  // The exception does not mean that nothing was made: the new instance is looked up by its id
  // even though the call threw.
  g_record.createdObject = ObjectOfNext(next);
  // Peeked again, because the creation above has already used up an id.
  next = Instance_PeekNextId() + 1;
  g_record.thrown["copy"] = Thrown([&] { Discard(gametest::CallAs(self, "instance_copy", {gametest::Real(0)})); });
  g_record.copiedObject = ObjectOfNext(next);
  CInstance* target = Instance_FindById(g_record.target);
  // The call is made as the target, so the target changes its object while the instance running
  // the event stays obj_managed.
  g_record.thrown["change"] = Thrown(
      [&] { Discard(gametest::CallAs(target, "instance_change", {gametest::Real(kObjChanged), gametest::Real(0)})); });
  g_record.targetObject = target ? target->m_objectIndex : -1;
  g_record.thrown["write"] = Thrown([&] { Write(self, "hp", gametest::Real(99)); });
  // This value would be refused on its own account in a game frame; here it shows which of the two
  // refusals comes first.
  g_record.thrown["write unmanaged ref"] = Thrown([&] { Write(self, "hp", Ref(g_record.probe)); });
  // Read after both refused writes, so a 99 or a reference that slipped in would show.
  g_record.hpAfterDraw = Hp(self);
}

void Managed_Step(CInstance* self, CInstance*) {
  // Waits until the Draw cases have been recorded, so these writes cannot disturb the hp checked
  // there, and runs once with the guard down.
  if (self->m_id != g_record.managed || g_record.thrown.empty() || !g_record.frameThrown.empty() ||
      ManagedChangeGuard_Count() != 0)
    return;
  const int32_t next = Instance_PeekNextId() + 1;
  g_record.frameThrown["create"] = Thrown([&] {
    Discard(gametest::CallAs(self, "instance_create_depth",
                             {gametest::Real(0), gametest::Real(0), gametest::Real(0), gametest::Real(kObjMade)}));
  });
  g_record.frameCreatedObject = ObjectOfNext(next);
  g_record.frameThrown["write"] = Thrown([&] { Write(self, "hp", gametest::Real(7)); });
  // The target has become obj_changed by now, which is managed too, so the reference is allowed.
  g_record.frameThrown["write managed ref"] = Thrown([&] { Write(self, "friend", Ref(g_record.target)); });
  g_record.frameThrown["write unmanaged ref"] = Thrown([&] { Write(self, "stranger", Ref(g_record.probe)); });
  g_record.hpAfterFrame = Hp(self);
  g_record.friendWritten = self->FindSlotByName("friend") && RValue_GetKind(self->FindSlotByName("friend")) == VALUE_REF;
  // A refused write may or may not leave a slot behind; an unset slot counts as not written.
  g_record.strangerWritten =
      self->FindSlotByName("stranger") && RValue_GetKind(self->FindSlotByName("stranger")) != VALUE_UNSET;
}

// The names must match those in RunGame's event lists, since the game data names its code by these
// strings.
CCompiledRegistration g_r1("kfl_RollbackGuard_Probe_Create", Probe_Create);
CCompiledRegistration g_r2("kfl_RollbackGuard_Managed_Create", Managed_Create);
CCompiledRegistration g_r3("kfl_RollbackGuard_Managed_Draw", Managed_Draw);
CCompiledRegistration g_r4("kfl_RollbackGuard_Managed_Step", Managed_Step);

// The controller (unmanaged) starts a single-player game; one managed instance runs the cases.
void RunGame(int frames) {
  namespace Objt = DataFile::Objt;
  DataFile::GameData g =
      gametest::OneProbeGame("rollbackguard", {{Objt::kEventCreate, 0, "kfl_RollbackGuard_Probe_Create"}});
  DataFile::ObjectDef managed;
  managed.name = "obj_managed";
  managed.managed = true;
  managed.events = {{Objt::kEventCreate, 0, "kfl_RollbackGuard_Managed_Create"},
                    {Objt::kEventStep, 0, "kfl_RollbackGuard_Managed_Step"},
                    {Objt::kEventDraw, 0, "kfl_RollbackGuard_Managed_Draw"}};
  DataFile::ObjectDef made, changed;
  made.name = "obj_made";
  // Both objects are managed because the guard's creation and change messages concern managed
  // objects.
  made.managed = true;
  changed.name = "obj_changed";
  changed.managed = true;
  g.objects.push_back(managed);
  g.objects.push_back(made);
  g.objects.push_back(changed);
  // Resizing keeps the instance already in the room, and only the second one is set here. The
  // layer must list both for them to belong to it.
  g.rooms[0].instances.resize(2);
  g.rooms[0].instances[1].object = kObjManaged;
  g.rooms[0].layers[0].instances = {0, 1};
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("rollbackguard"));
  // Both tests play a whole game, so the record is emptied first; otherwise the second would find
  // the cases already done and skip them.
  g_record = Record{};
  Rollback_Install();
  testing::internal::CaptureStdout();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", std::to_string(frames), "-noaudio", "-fixedclock"}), 0);
  // Ends the capture begun above; the runner's own output is not examined.
  testing::internal::GetCapturedStdout();
  std::filesystem::remove(game);
  // The session and its state are global and outlive the runner, so they are cleared for the next
  // game in this process.
  if (Rollback_Session() || Rollback_State().created) Rollback_ResetSession();
  Rollback_State() = RollbackSessionState{};
}

}  // namespace RollbackManagedGuard_test

TEST(RollbackManagedGuard, InADrawEventEachChangeIsCaughtWithItsTextAndTheGameIsAsTheGuardLeavesIt) {
  using RollbackManagedGuard_test::g_record;
  RollbackManagedGuard_test::RunGame(6);
  const std::string reason = "Managed object can't be changed during the draw event";
  const std::map<std::string, std::string> expected = {
      {"create",
       "Unable to create managed object during draw or destroy event and before the rollback start event. " + reason},
      {"copy",
       "Unable to create managed object during draw or destroy event and before the rollback start event. " + reason},
      {"change", "Unable to change managed object: " + reason},
      {"write", "Writing to variable 'hp' in managed object 'obj_managed' which is read-only. " + reason},
      // While read-only, any write says so first.
      {"write unmanaged ref", "Writing to variable 'hp' in managed object 'obj_managed' which is read-only. " + reason},
  };
  // Comparing whole maps also fails when a case never ran or an unexpected one was recorded, which
  // single look-ups would miss.
  EXPECT_EQ(g_record.thrown, expected);
  // The guard reports the creation, the copy and the change by throwing, yet all three have taken
  // effect; only the variable write is held back.
  EXPECT_EQ(g_record.createdObject, RollbackManagedGuard_test::kObjMade);
  EXPECT_EQ(g_record.copiedObject, RollbackManagedGuard_test::kObjManaged);
  EXPECT_EQ(g_record.targetObject, RollbackManagedGuard_test::kObjChanged);
  EXPECT_EQ(g_record.hpAfterDraw, 1);
}

TEST(RollbackManagedGuard, InAGameFrameWritesLandAndOnlyAReferenceToAnUnmanagedInstanceIsRefused) {
  using RollbackManagedGuard_test::g_record;
  RollbackManagedGuard_test::RunGame(6);
  const std::map<std::string, std::string> expected = {
      {"create", ""},
      {"write", ""},
      {"write managed ref", ""},
      {"write unmanaged ref",
       "Writing reference to unmanaged object 'obj_probe' to variable 'stranger' in managed object 'obj_managed'."},
  };
  // An empty text means the case ran and threw nothing, while a missing entry would mean it never
  // ran.
  EXPECT_EQ(g_record.frameThrown, expected);
  EXPECT_EQ(g_record.frameCreatedObject, RollbackManagedGuard_test::kObjMade);
  // hp was still 1 after the Draw event, so 7 can only come from the write in the Step event.
  EXPECT_EQ(g_record.hpAfterFrame, 7);
  EXPECT_TRUE(g_record.friendWritten);
  EXPECT_FALSE(g_record.strangerWritten);
}
