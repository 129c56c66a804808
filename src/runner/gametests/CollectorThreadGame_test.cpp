// A game run with the collector thread on: what the step event makes and drops each frame
// (structs holding strings, arrays and structs, kept a few frames in globals, then let go) is
// freed beside the running game, and what it keeps reads back whole.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"

namespace CollectorThreadGame_test {

namespace {

using gametest::Call;
using gametest::CallAs;
using gametest::Real;
using gametest::Text;

// The game plays at least kFrames frames, and on until the collector thread has freed one of
// the dropped objects: when the thread frees depends on the machine's load, not on the frame. A
// frame takes a fraction of a millisecond, so on a loaded machine 900 of them could pass before
// the thread ran at all; the bound only stops a run whose thread never frees.
constexpr int kFrames = 90;
constexpr int kMaxFrames = 100000;
constexpr int kKept = 8;  // globals "keep0".."keep7": each struct lives eight frames

// An engine-class object (no pool of its own) that notes where it was deleted.
std::atomic<int> g_made{0}, g_deletedOnMain{0}, g_deletedElsewhere{0};
std::thread::id g_main;
class Noted : public ZQObjectBase {
 public:
  Noted() : ZQObjectBase(0, VALUE_UNSET) {
    m_kind = 28;
    RegisterWithCollector();
    ++g_made;
  }
  ~Noted() override { ++(std::this_thread::get_id() == g_main ? g_deletedOnMain : g_deletedElsewhere); }
};

RValue Object(ZQObjectBase* o) {
  RValue v;
  v.m_pObj = o;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  return v;
}
RValue Copy(const RValue& v) {
  RValue c;
  RValue_CopyConstruct(&c, &v);
  return c;
}
std::string TextOf(const RValue& v) {
  return (v.m_kind & kKindMask) == VALUE_STRING && v.m_pString ? v.m_pString->Text() : "";
}
// A member of a struct value, or an element of an array value; the value is kept.
RValue Member(const RValue& s, const char* name) { return Call("variable_struct_get", {Copy(s), Text(name)}); }
RValue Element(const RValue& a, int i) { return Call("array_get", {Copy(a), Real(i)}); }

std::vector<std::string> g_misread;  // what the last frame read back wrong
int g_frame = 0;
bool g_ended = false;

// The last frame reads back every kept struct: its name, its array's string and struct, its child.
void CheckKept(int frame) {
  for (int k = 0; k < kKept; ++k) {
    const int made = frame - ((frame - k) % kKept + kKept) % kKept;  // the last frame f with f % 8 == k
    const std::string name = "keep" + std::to_string(k);
    RValue s = Call("variable_global_get", {Text(name.c_str())});
    RValue sName = Member(s, "name"), items = Member(s, "items"), child = Member(s, "child");
    RValue row = Element(items, 0), tagged = Element(items, 2);
    RValue tag = Member(tagged, "tag"), x = Member(child, "x");
    const std::string f = std::to_string(made);
    if (TextOf(sName) != "s" + f || TextOf(row) != "row " + f || TextOf(tag) != "t" + f || x.m_real != made)
      g_misread.push_back(name + " of frame " + f);
    for (RValue* v : {&s, &sName, &items, &child, &row, &tagged, &tag, &x}) RValue_Destroy(v);
  }
}

// One frame of a game's churn, through the built-ins compiled scripts call.
void Probe_Step(CInstance* self, CInstance*) {
  if (!self || g_ended) return;
  const int frame = g_frame++;
  const std::string f = std::to_string(frame);
  RValue repeated = Call("string_repeat", {Text(("t" + f).c_str()), Real(1)});
  RValue tagged = CallAs(self, "@@NewObject@@", {Text("tag"), repeated});
  RValue items = CallAs(self, "@@NewKFLArray@@", {Text(("row " + f).c_str()), Real(frame), tagged});
  RValue child = CallAs(self, "@@NewObject@@", {Text("x"), Real(frame)});
  // A list every kept struct shares, grown each frame and cut back now and then.
  RValue shared = Call("variable_global_get", {Text("shared")});
  if ((shared.m_kind & kKindMask) != VALUE_ARRAY) {
    RValue_Destroy(&shared);
    shared = CallAs(self, "@@NewKFLArray@@", {});
    RValue none = Call("variable_global_set", {Text("shared"), Copy(shared)});
    RValue_Destroy(&none);
  }
  RValue pushed = Call("array_push", {Copy(shared), Text(("shared " + f).c_str())});
  RValue_Destroy(&pushed);
  if (frame % 16 == 15) {
    RValue cut = Call("array_delete", {Copy(shared), Real(0), Real(12)});
    RValue_Destroy(&cut);
  }
  RValue s = CallAs(self, "@@NewObject@@",
                    {Text("name"), Text(("s" + f).c_str()), Text("items"), items, Text("child"), child,
                     Text("shared"), shared, Text("noted"), Object(new Noted())});
  // The struct of eight frames ago is dropped here.
  const std::string name = "keep" + std::to_string(frame % kKept);
  RValue none = Call("variable_global_set", {Text(name.c_str()), s});
  RValue_Destroy(&none);
  // Short-lived texts and a dropped array of structs, as a frame's locals would leave them.
  RValue scratch = CallAs(self, "@@NewKFLArray@@",
                          {CallAs(self, "@@NewObject@@", {Text("a"), Text(("a" + f).c_str())}),
                           Call("string_repeat", {Text("xy"), Real(frame % 7 + 1)})});
  RValue_Destroy(&scratch);
  if (frame >= kFrames - 1 && (g_deletedElsewhere.load() > 0 || frame == kMaxFrames - 1)) {
    CheckKept(frame);
    g_ended = true;
    RValue ended = Call("game_end", {});
    RValue_Destroy(&ended);
  }
}
CCompiledRegistration g_step("kfl_CollectorThreadGame_Probe_Step", Probe_Step);

}  // namespace

TEST(CollectorThreadGameThreaded, ChurnIsFreedBesideTheGameAndWhatIsKeptReadsBackWhole) {
  const std::string game = gametest::WriteGameFile(
      gametest::OneProbeGame("gcthread", {{DataFile::Objt::kEventStep, 0, "kfl_CollectorThreadGame_Probe_Step"}}),
      gametest::TempGamePath("gcthread"));
  g_main = std::this_thread::get_id();
  g_frame = g_made = g_deletedOnMain = g_deletedElsewhere = 0;
  g_ended = false;
  g_misread.clear();
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", std::to_string(kMaxFrames), "-noaudio", "-fixedclock"}), 0);
  std::filesystem::remove(game);
  EXPECT_TRUE(g_misread.empty()) << g_misread.front();
  EXPECT_TRUE(g_ended);
  EXPECT_EQ(g_made.load(), g_frame);
  // Dropped ones went on the collector thread; the kept ones at game end, after it stopped.
  EXPECT_GT(g_deletedElsewhere.load(), 0) << "none freed on the collector thread in " << g_frame << " frames";
  EXPECT_EQ(g_deletedOnMain.load() + g_deletedElsewhere.load(), g_frame) << "left undeleted at exit";
}

}  // namespace CollectorThreadGame_test
