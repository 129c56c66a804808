// 30 enemies steering with separation from each other, as the enemies' Step does it: ai.steer
// (the separation's circle query over the enemies' boxes), the mover fed and moved, then one
// frame of the game, whose time sources make the enemies' state decisions and facing turns;
// 600 frames, against the same separation over 30 points on plain C++ doubles. The game is one
// room with the enemies' parent object (an 8 x 8 box mask, so the queries meet boxes) and a
// probe for the player, on the fixed clock, with the game's compiled scripts. "allocations_per_
// steer" counts the heap blocks (malloc, calloc, realloc) taken inside the steer calls.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/FunctionTable.h"
#include "testing/GameRun.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
static std::atomic<uint64_t> g_heapBlocks{0};
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* malloc(size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
static double HeapBlocks() { return static_cast<double>(g_heapBlocks.load()); }
#else
static double HeapBlocks() { return -1; }
#endif

namespace {

constexpr int kEnemies = 30;
constexpr int kFrames = 600;
constexpr double kRadius = 48;

// Start positions: a 6 x 5 block 20 px apart, crowded enough that every enemy has neighbours.
double StartX(int i) { return 200.0 + 20.0 * (i % 6); }
double StartY(int i) { return 200.0 + 20.0 * (i / 6); }

constexpr int kPlayer = 0;

std::string WriteGame() {
  using namespace DataFile;
  GameData g = gametest::OneProbeGame("ai_bench", {});
  TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 8;
  g.pageEntries = {entry};
  SpriteDef box;
  box.name = "spr_box";
  box.width = box.height = 8;
  box.bboxRight = box.bboxBottom = 7;
  box.xOrigin = box.yOrigin = 4;
  box.collisionKind = 0;
  box.frames = {0};
  g.sprites = {box};
  g.objects.assign(kfl::asset::obj_enemy_parent + 1, ObjectDef{});
  for (ObjectDef& o : g.objects) o.present = false;
  for (int index : {kPlayer, int(kfl::asset::obj_enemy_parent)}) {
    g.objects[index].present = true;
    g.objects[index].name = index == kPlayer ? "obj_probe" : "obj_enemy_parent";
    g.objects[index].mask = 0;
  }
  RoomDef& room = g.rooms[0];
  room.speed = 60;
  room.instances.clear();
  room.layers[0].instances.clear();
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor) {
      ScriptDef sd;
      sd.name = sd.code = c->name();
      sd.constructor = c->kind == kfl::Kind::Constructor;
      g.scripts.push_back(sd);
    }
  g.globalScripts = {"kfl_GlobalScript_ArrayList", "kfl_GlobalScript_Vectors",
                     "kfl_GlobalScript_scr_circle_intersects_line", "kfl_GlobalScript_scr_collision_line_first",
                     "kfl_GlobalScript_Stat", "kfl_GlobalScript_scr_bool_to_string",
                     "kfl_GlobalScript_scr_collision_circle", "kfl_GlobalScript_Mover",
                     "kfl_GlobalScript_MPController", "kfl_GlobalScript_scr_find_nearest_path_position",
                     "kfl_GlobalScript_AIController", "kfl_GlobalScript_scr_ai_init"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("ai_bench"));
}

CGameRun& BenchRun_Game() {
  static CGameRun* game = [] {
    kfl::Code_ResetBound();
    return new CGameRun(WriteGame(), {"-fixedclock"});
  }();
  return *game;
}

kfl::Value Builtin(const char* name, std::initializer_list<kfl::Value> args, CInstance* self) {
  return BenchGame_BuiltinAs(self, name, args);
}
constexpr auto Text = BenchGame_Text;
// new on the constructor a global names, run as `self` (a mover takes its creator's position).
kfl::Value New(const char* constructor, std::initializer_list<kfl::Value> args, CInstance* self) {
  std::vector<kfl::Value> all{kfl::Value(kfl::Ref(BenchRun_Game().Global(constructor)))};
  for (const kfl::Value& v : args) all.push_back(v);
  std::vector<RValue*> p;
  for (kfl::Value& v : all) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  return out;
}
void SetVar(const kfl::Value& id, const char* name, const kfl::Value& v) {
  Builtin("variable_instance_set", {id, Text(name), v}, BenchGame_Global());
}

// A method looked up once, called with its object as self and `other` as the caller.
struct Method {
  CInstance* self;
  const RValue* method;
  Method(const kfl::Value& o, const char* name)
      : self(reinterpret_cast<CInstance*>(o.raw()->m_pObj)),
        method(o.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name))) {}
  void Call(CInstance* other, int n, RValue** p, kfl::Value& out) const { CallMethodValue(self, other, out.raw(), n, method, p); }
};

struct Enemy {
  kfl::Value id;
  CInstance* instance;
  kfl::Value ai, mover;
  Method steer, add_move, moved;
};

std::vector<Enemy>& Enemies() {
  static std::vector<Enemy>* out = nullptr;
  if (out) return *out;
  out = new std::vector<Enemy>;
  CGameRun& game = BenchRun_Game();
  CInstance* global = BenchGame_Global();
  const kfl::Value player =
      Builtin("instance_create_depth", {600.0, 200.0, 0.0, double(kPlayer)}, global);
  SetVar(player, "z", 0.0);
  for (int i = 0; i < kEnemies; ++i) {
    const kfl::Value id = Builtin(
        "instance_create_depth", {StartX(i), StartY(i), 0.0, kfl::asset::obj_enemy_parent}, global);
    auto* self = reinterpret_cast<CInstance*>(Builtin("@@GetInstance@@", {id}, global).raw()->m_pObj);
    SetVar(id, "z", 0.0);
    const kfl::Value mover = New("Mover", {}, self);
    SetVar(id, "mover", mover);
    SetVar(id, "states", Builtin("json_parse", {Text("{\"state_name\": \"default\"}")}, global));
    SetVar(id, "weapon", kfl::undefined());
    const kfl::Value ai = New("AIController", {300.0, true, false}, self);
    SetVar(id, "ai", ai);
    BenchGame_Call(ai, "set_target", {New("TargetInstance", {player}, self)});
    std::vector<RValue> init(2);
    for (RValue& r : init) {
      r.m_real = 0;
      r.m_flags = 0;
      r.m_kind = VALUE_BOOL;
    }
    game.Call("kfl_Script_scr_ai_init", init, reinterpret_cast<ZQObjectBase*>(self));
    out->push_back({id, self, ai, mover, Method(ai, "steer"), Method(mover, "add_move_vector"), Method(mover, "get_moved_position")});
  }
  game.Step(1);
  return *out;
}

// One frame of every enemy's Step, then the game's frame; the blocks taken inside the steers.
double EnemiesFrame(std::vector<Enemy>& enemies, CGameRun& game) {
  const int32_t x = Code_Variable_FindAlloc("x"), y = Code_Variable_FindAlloc("y");
  const kfl::Value x_name = Text("x"), y_name = Text("y");
  CInstance* global = BenchGame_Global();
  kfl::Value args[4] = {0.0, 0.0, 0.0, true};
  RValue* p[4] = {args[0].raw(), args[1].raw(), args[2].raw(), args[3].raw()};
  kfl::Value v, moved, none;
  double blocks = 0;
  for (Enemy& e : enemies) {
    args[0] = Builtin("variable_instance_get", {e.id, x_name}, global);
    args[1] = Builtin("variable_instance_get", {e.id, y_name}, global);
    const double before = HeapBlocks();
    e.steer.Call(e.instance, 3, p, v);
    blocks += HeapBlocks() - before;
    RValue* vp[1] = {v.raw()};
    e.add_move.Call(e.instance, 1, vp, none);
    e.moved.Call(e.instance, 4, p, moved);
    Builtin("variable_instance_set", {e.id, x_name, kfl::Value(kfl::Ref(moved.raw()->m_pObj->FindMemberInChain(x)))}, global);
    Builtin("variable_instance_set", {e.id, y_name, kfl::Value(kfl::Ref(moved.raw()->m_pObj->FindMemberInChain(y)))}, global);
  }
  game.Step(1);
  return blocks;
}

void BM_CompiledEnemiesFrame(benchmark::State& state) {
  CGameRun& game = BenchRun_Game();
  if (!game.Loaded()) return state.SkipWithError("the game did not start");
  std::vector<Enemy>& enemies = Enemies();
  double blocks = 0;
  for (auto _ : state) blocks += EnemiesFrame(enemies, game);
  state.counters["allocations_per_steer"] = blocks / (double(state.iterations()) * kEnemies);
}
BENCHMARK(BM_CompiledEnemiesFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The same frames' separation and movement over 30 points on plain doubles, with the circle
// query as a distance test against the radius grown by the boxes' half size.
void BM_PlainSeparationFrame(benchmark::State& state) {
  std::vector<double> x(kEnemies), y(kEnemies), vx(kEnemies, 0.0), vy(kEnemies, 0.0);
  for (int i = 0; i < kEnemies; ++i) {
    x[i] = StartX(i);
    y[i] = StartY(i);
  }
  for (auto _ : state) {
    for (int i = 0; i < kEnemies; ++i) {
      double sx = 0, sy = 0;
      int m = 0;
      for (int j = 0; j < kEnemies; ++j) {
        if (j == i || std::hypot(x[j] - x[i], y[j] - y[i]) > kRadius + 8) continue;
        sx += x[j];
        sy += y[j];
        ++m;
      }
      double fx = 0, fy = 0;
      if (m > 0) {
        fx = x[i] - sx / m;
        fy = y[i] - sy / m;
        const double l = std::hypot(fx, fy);
        if (l > 1) {
          fx /= l;
          fy /= l;
        }
      }
      vx[i] = (vx[i] + fx * 1.48) * 0.9;
      vy[i] = (vy[i] + fy * 1.48) * 0.9;
      x[i] += vx[i];
      y[i] += vy[i];
    }
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_PlainSeparationFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
