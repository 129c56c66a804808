// The game's island as its data build makes it: the level's ground probes applied to the built
// model, and every placed prop checked against the ground it stands on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <iostream>
#include <cmath>
#include <vector>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <sstream>

#include "datafile/Description.h"
#include "gameassets/GameAssets.h"

namespace IslandLayout_test {
namespace {

constexpr int kCell = 16, kSize = 2048, kCells = kSize / kCell;
constexpr float kStartX = 1216, kStartY = 1008;

struct Triangle {
  std::array<float, 3> a, b, c;  // world x, y, z
};

// The built model as the game places it (z = 28 y - 28), and the sea floor under it; surfaces
// found by vertical rays through a point.
class CGround {
 public:
  explicit CGround(const std::string& obj) : m_bins(size_t(kCells) * kCells) {
    std::istringstream in(obj);
    std::vector<std::array<float, 3>> v;
    for (std::string line; std::getline(in, line);) {
      std::istringstream w(line);
      std::string key;
      w >> key;
      if (key == "v") {
        float x, y, z;
        w >> x >> y >> z;
        v.push_back({x, z, 28 * y - 28});
      } else if (key == "f") {
        std::array<int, 3> k{};
        for (int& n : k) {
          std::string corner;
          w >> corner;
          n = std::stoi(corner.substr(0, corner.find('/'))) - 1;
        }
        Add({v.at(size_t(k[0])), v.at(size_t(k[1])), v.at(size_t(k[2]))});
      }
    }
    const float s = kSize;
    Add(Triangle{{0, 0, -28}, {s, 0, -28}, {0, s, -28}});
    Add(Triangle{{0, s, -28}, {s, s, -28}, {s, 0, -28}});
  }
  size_t Triangles() const { return m_count; }
  // Is there a surface at (x, y) with z in [lo, hi]?
  bool Hit(float x, float y, float lo, float hi) const {
    for (const Triangle* t : m_bins[Bin(x, y)])
      if (float z; Through(*t, x, y, z) && z >= lo && z <= hi) return true;
    return false;
  }
  // The highest surface at (x, y).
  float Top(float x, float y) const {
    float top = -1e9f;
    for (const Triangle* t : m_bins[Bin(x, y)])
      if (float z; Through(*t, x, y, z)) top = std::max(top, z);
    return top;
  }

 private:
  static size_t Bin(float x, float y) {
    const int i = std::clamp(int(x / kCell), 0, kCells - 1), j = std::clamp(int(y / kCell), 0, kCells - 1);
    return size_t(j) * kCells + size_t(i);
  }
  static bool Through(const Triangle& t, float x, float y, float& z) {
    const float d = (t.b[1] - t.c[1]) * (t.a[0] - t.c[0]) + (t.c[0] - t.b[0]) * (t.a[1] - t.c[1]);
    if (std::abs(d) < 1e-6f) return false;
    const float u = ((t.b[1] - t.c[1]) * (x - t.c[0]) + (t.c[0] - t.b[0]) * (y - t.c[1])) / d;
    const float v = ((t.c[1] - t.a[1]) * (x - t.c[0]) + (t.a[0] - t.c[0]) * (y - t.c[1])) / d;
    const float w = 1 - u - v, e = -1e-4f;
    if (u < e || v < e || w < e) return false;
    z = u * t.a[2] + v * t.b[2] + w * t.c[2];
    return true;
  }
  void Add(const Triangle& t) {
    m_store.push_back(t);
    ++m_count;
  }

 public:
  // Bins every triangle by its box; call once after construction.
  void Index() {
    for (const Triangle& t : m_store) {
      const float x0 = std::min({t.a[0], t.b[0], t.c[0]}), x1 = std::max({t.a[0], t.b[0], t.c[0]});
      const float y0 = std::min({t.a[1], t.b[1], t.c[1]}), y1 = std::max({t.a[1], t.b[1], t.c[1]});
      for (int j = std::max(0, int(y0 / kCell) - 1); j <= std::min(kCells - 1, int(y1 / kCell)); ++j)
        for (int i = std::max(0, int(x0 / kCell) - 1); i <= std::min(kCells - 1, int(x1 / kCell)); ++i)
          m_bins[size_t(j) * kCells + size_t(i)].push_back(&t);
    }
  }

 private:
  std::deque<Triangle> m_store;
  std::vector<std::vector<const Triangle*>> m_bins;
  size_t m_count = 0;
};

// The game's folder copied, with the override code named so that the carriers show.
struct Built {
  DataFile::GameData game;
  std::vector<GameAssets::BundleFile> files;
  std::string error;
  std::string dir;
  Built() {
    dir = ::testing::TempDir() + "island_layout_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::copy(KF_GAME_ASSETS_DIR, dir, std::filesystem::copy_options::recursive);
    std::ifstream in(dir + "/bundle.json");
    std::string bundle((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bundle.find("\"room\": \"rm_island\", \"overrides\": \"kfl_RoomCC_rm_island_#_PreCreate\"") == std::string::npos) {
      error = "bundle.json names no island room with its overrides";
      return;
    }
    try {
      // The data build's checks on the whole game's names; the model and picture from the bundle.
      game = DataFile::Description_Load(dir + "/game.json");
      GameAssets::Assets_Build(dir, game, false);
      GameAssets::Assets_Check(game, dir);
      DataFile::GameData again = DataFile::Description_Load(dir + "/game.json");
      files = GameAssets::Assets_Bundle(dir, again, true);
    } catch (const DataFile::CDescriptionError& e) {
      error = e.what();
    }
  }
  ~Built() { std::filesystem::remove_all(dir); }
  const std::string* File(const std::string& path) const {
    for (const auto& f : files)
      if (f.path == path) return &f.bytes;
    return nullptr;
  }
  const DataFile::RoomDef& Island() const {
    for (const auto& r : game.rooms)
      if (r.present && r.name == "rm_island") return r;
    throw std::runtime_error("no rm_island");
  }
};

const Built& TheIsland() {
  static Built built;
  return built;
}

struct Probed {
  std::vector<char> blocked, soft;
  std::vector<float> top;
  bool Free(int i, int j) const { return !blocked[At(i, j)] && !soft[At(i, j)]; }
  static size_t At(int i, int j) { return size_t(j) * kCells + size_t(i); }
};

// The level's room start: down from 1 for a cell through each cell's centre, columns outer;
// nothing there blocks the cell and softens its eight neighbours, else a second ray from -1
// for a cell and a half that meets something softens it.
Probed Probe(const CGround& ground) {
  Probed p;
  p.blocked.assign(size_t(kCells) * kCells, 0);
  p.soft.assign(size_t(kCells) * kCells, 0);
  p.top.assign(size_t(kCells) * kCells, 0);
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      const float px = float(i * kCell) + kCell * 0.5f, py = float(j * kCell) + kCell * 0.5f;
      p.top[Probed::At(i, j)] = ground.Top(px, py);
      if (!ground.Hit(px, py, 1 - kCell, 1)) {
        p.blocked[Probed::At(i, j)] = 1;
        for (int dj = -1; dj <= 1; ++dj) {
          for (int di = -1; di <= 1; ++di)
            if ((di || dj) && i + di >= 0 && j + dj >= 0 && i + di < kCells && j + dj < kCells)
              p.soft[Probed::At(i + di, j + dj)] = 1;
        }
      } else if (ground.Hit(px, py, -1.5f * kCell - 1, -1)) {
        p.soft[Probed::At(i, j)] = 1;
      }
    }
  return p;
}

int Cell(float v) { return std::clamp(int(v / kCell), 0, kCells - 1); }
int RoundedLand(float z) {  // the island's land types: 0 grass, 1 sand, 2 sea, 3 shallows
  const float r = std::nearbyint(z);
  return r >= 15 ? 0 : r >= 0 ? 1 : r <= -27 ? 2 : 3;
}

class IslandLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Built& b = TheIsland();
    if (!b.error.empty() || !b.File("islands/island2.obj")) return;
    s_ground = new CGround(*b.File("islands/island2.obj"));
    s_ground->Index();
    s_probed = new Probed(Probe(*s_ground));
  }
  static void TearDownTestSuite() {
    delete s_ground;
    delete s_probed;
    s_ground = nullptr;
    s_probed = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(TheIsland().error, "");
    ASSERT_NE(s_ground, nullptr) << "the bundle holds no islands/island2.obj";
  }
  static CGround* s_ground;
  static Probed* s_probed;
};
CGround* IslandLayout::s_ground = nullptr;
Probed* IslandLayout::s_probed = nullptr;

TEST_F(IslandLayout, TheGroundProbesLeaveTheFixedPointsFreeAndJoined) {
  const Probed& p = *s_probed;
  EXPECT_EQ(s_ground->Triangles(), size_t(kCells) * kCells * 2 + 2);
  struct Point {
    const char* what;
    float x, y;
  } points[] = {{"the start", kStartX, kStartY}, {"the player's first step", 1182, 1020}, {"the intro's point", 1404, 836}};
  // Free cells joined to the start's, side by side.
  std::vector<char> reached(size_t(kCells) * kCells, 0);
  std::queue<std::pair<int, int>> open;
  if (p.Free(Cell(kStartX), Cell(kStartY))) open.push({Cell(kStartX), Cell(kStartY)}), reached[Probed::At(Cell(kStartX), Cell(kStartY))] = 1;
  while (!open.empty()) {
    const auto [i, j] = open.front();
    open.pop();
    for (const auto& [di, dj] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int a = i + di, b = j + dj;
      if (a < 0 || b < 0 || a >= kCells || b >= kCells || reached[Probed::At(a, b)] || !p.Free(a, b)) continue;
      reached[Probed::At(a, b)] = 1;
      open.push({a, b});
    }
  }
  for (const Point& pt : points) {
    EXPECT_TRUE(p.Free(Cell(pt.x), Cell(pt.y))) << pt.what;
    EXPECT_TRUE(reached[Probed::At(Cell(pt.x), Cell(pt.y))]) << pt.what << " is cut off from the start";
  }
  // Most of the land is free on the ground layer, and much of it far enough for spawners.
  int land = 0, freeLand = 0, far = 0, middle = 0;
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const bool isLand = RoundedLand(p.top[Probed::At(i, j)]) <= 1;
      land += isLand;
      freeLand += isLand && p.Free(i, j);
      far += p.Free(i, j) &&
             std::hypot(float(i * kCell) + 8 - kStartX, float(j * kCell) + 8 - kStartY) >= 300;
      // X marks are looked for on free cells of the room's middle half, on sand.
      middle += p.Free(i, j) && i >= kCells / 4 && i < kCells * 3 / 4 && j >= kCells / 4 && j < kCells * 3 / 4 &&
                RoundedLand(p.top[Probed::At(i, j)]) == 1;
    }
  EXPECT_GT(land, 2000);
  EXPECT_GE(double(freeLand), 0.6 * land) << freeLand << " of " << land;
  EXPECT_GE(far, 400);
  EXPECT_GE(middle, 1000);
  std::cout << "land cells " << land << ", free " << freeLand << ", free 300 or more from the start " << far
            << ", free sand in the middle half " << middle << "\n";
}

TEST_F(IslandLayout, TheSeaIsAShortWalkFromTheStart) {
  // The shortest way over ground and water (never up a cliff) to a cell of sea.
  const Probed& p = *s_probed;
  std::vector<float> dist(size_t(kCells) * kCells, 1e9f);
  using Entry = std::pair<float, std::pair<int, int>>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  dist[Probed::At(Cell(kStartX), Cell(kStartY))] = 0;
  open.push({0, {Cell(kStartX), Cell(kStartY)}});
  float sea = -1;
  while (!open.empty()) {
    const auto [d, ij] = open.top();
    open.pop();
    const auto [i, j] = ij;
    if (d > dist[Probed::At(i, j)]) continue;
    if (RoundedLand(p.top[Probed::At(i, j)]) == 2) {
      sea = d;
      break;
    }
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di) {
        const int a = i + di, b = j + dj;
        if ((!di && !dj) || a < 0 || b < 0 || a >= kCells || b >= kCells || p.top[Probed::At(a, b)] > 1) continue;
        const float nd = d + (di && dj ? 22.63f : 16.0f);
        if (nd < dist[Probed::At(a, b)]) dist[Probed::At(a, b)] = nd, open.push({nd, {a, b}});
      }
  }
  EXPECT_GE(sea, 0) << "no sea can be reached";
  EXPECT_LE(sea, 400);
  std::cout << "sea " << sea << " units' walk from the start\n";
}

// The ground is flat at 0, flat at 16 on the plateaus, or water; every cell between is a cliff
// or a stair that a block stands on, and the docks stand over water.
TEST_F(IslandLayout, EveryCellIsGroundPlateauWaterOrABlock) {
  const Built& b = TheIsland();
  const DataFile::RoomDef& room = b.Island();
  std::map<size_t, std::string> blocks;
  for (const auto& l : room.layers)
    for (int32_t at : l.instances) {
      const auto& inst = room.instances[size_t(at)];
      const std::string& name = b.game.objects[size_t(inst.object)].name;
      if (name.rfind("obj_cliff_", 0) == 0 || name.rfind("obj_dock_", 0) == 0) {
        EXPECT_EQ(l.name, "instances_0") << name;
        blocks[Probed::At(Cell(float(inst.x)), Cell(float(inst.y)))] = name;
      }
    }
  int plateau = 0, bad = 0, stairs = 0, planks = 0;
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const float z = s_probed->top[Probed::At(i, j)];
      if (std::abs(z - 16) < 0.01f) {
        ++plateau;
        EXPECT_EQ(RoundedLand(z), 0);
      } else if (z > 0.5f && !blocks.count(Probed::At(i, j)) && bad++ < 5) {
        ADD_FAILURE() << "cell " << i << ", " << j << " at " << z << " is neither flat nor a block's";
      }
    }
  for (const auto& [at, name] : blocks) {
    const float z = s_probed->top[at];
    if (name.find("stairs") != std::string::npos && name.find("floating") == std::string::npos && z > 0.5f && z < 15.5f)
      ++stairs;
    if (name == "obj_dock_3x1_centerplanks_vert") {
      ++planks;
      EXPECT_LT(z, -0.5f) << "a dock plank over land";
    }
  }
  EXPECT_GE(plateau, 200);
  EXPECT_GE(stairs, 2) << "stairs up the cliffs";
  EXPECT_GE(planks, 6);
  // The main ground lies within half a unit of 0.
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const float z = s_probed->top[Probed::At(i, j)];
      if (RoundedLand(z) != 1 || blocks.count(Probed::At(i, j))) continue;
      EXPECT_LE(std::abs(z), 0.5f) << i << ", " << j;
    }
}

TEST_F(IslandLayout, EachKindStandsOnItsLayerAndItsGround) {
  const Built& b = TheIsland();
  const DataFile::RoomDef& room = b.Island();
  struct Kind {
    const char* prefix;
    int least;
    int count = 0;
  } kinds[] = {{"obj_tree", 10},      {"obj_bush", 10},         {"obj_rock_barrier", 4},  {"obj_rock_", 6},
               {"obj_cliff_", 40},    {"obj_dock_", 10},        {"obj_shack", 1},         {"obj_shopkeeper", 1},
               {"obj_pot", 1},        {"obj_flag", 1},          {"obj_torch", 4},         {"obj_lighthouse", 1},
               {"obj_skullpole", 3},  {"obj_groundpath", 10},   {"obj_grass_area", 8}};
  std::map<std::string, std::map<std::string, int>> rows;  // object, layer: count
  std::vector<int> carried(19, 0);
  for (const auto& l : room.layers)
    for (int32_t at : l.instances) {
      const auto& inst = room.instances[size_t(at)];
      const std::string& name = b.game.objects[size_t(inst.object)].name;
      if (l.name == "meta" || l.name == "instances") continue;  // placed by hand in the room
      ++rows[name][l.name];
      for (Kind& k : kinds) {
        if (name.rfind(k.prefix, 0) != 0) continue;
        ++k.count;
        break;
      }
      const float z = s_ground->Top(float(inst.x), float(inst.y));
      if (l.name == "instances_1") {
        EXPECT_NEAR(z, 16, 0.01) << name << " at " << inst.x << ", " << inst.y;
      } else {
        EXPECT_EQ(l.name, "instances_0") << name;
      }
      const bool block = name.rfind("obj_cliff_", 0) == 0 || name.rfind("obj_dock_", 0) == 0;
      if (l.name == "instances_0" && !block) {
        EXPECT_LE(std::abs(z), 0.5f) << name << " at " << inst.x << ", " << inst.y;
      }
      // Which objects may carry which overrides: a prop that can leave the grid, a block, a grass area.
      if (!inst.preCreateCode.empty()) {
        const int n = std::stoi(inst.preCreateCode.substr(std::string("kfl_RoomCC_rm_island_").size()));
        EXPECT_EQ(inst.preCreateCode, "kfl_RoomCC_rm_island_" + std::to_string(n) + "_PreCreate");
        ASSERT_TRUE(n >= 0 && n < 19) << inst.preCreateCode;
        ++carried[size_t(n)];
        if (n == 4 || n == 8) {
          EXPECT_TRUE(block) << n << " on " << name;
        } else if (n >= 9 && n <= 16) {
          EXPECT_EQ(name, "obj_grass_area") << n;
        } else {
          EXPECT_TRUE(!block && name != "obj_grass_area") << n << " on " << name;
        }
      }
      // Nothing stands on the fixed points.
      for (const auto& [x, y] : {std::pair{kStartX, kStartY}, {1182.0f, 1020.0f}, {1404.0f, 836.0f}})
        EXPECT_GE(std::hypot(float(inst.x) - x, float(inst.y) - y), 24) << name;
    }
  for (const Kind& k : kinds) EXPECT_GE(k.count, k.least) << k.prefix;
  for (int n = 0; n < 19; ++n) EXPECT_EQ(carried[size_t(n)], 1) << "override " << n;
  for (const auto& [name, layers] : rows)
    for (const auto& [layer, count] : layers) std::cout << name << " | " << layer << " | " << count << "\n";
}

// The creatures the room's own list places on "instances": one kraken in the sea, every point its
// arms can reach (the tips hang 135 from its middle; 200 leaves room for its stroke) at the sea
// floor, and two or three parrots on the sand, far from the bedroll the player lays out beside
// the start, each listed after the player: the room makes its instances in its list's order, so
// the player a parrot's Create goes after is there before it.
TEST_F(IslandLayout, TheKrakenSwimsInDeepSeaAndTheParrotsComeAfterThePlayerFarFromTheCamp) {
  const Built& b = TheIsland();
  const DataFile::RoomDef& room = b.Island();
  std::vector<size_t> on_instances;
  for (const auto& l : room.layers)
    if (l.name == "instances")
      for (int32_t at : l.instances) on_instances.push_back(size_t(at));
  int krakens = 0, parrots = 0;
  size_t player = room.instances.size();
  for (size_t n = 0; n < room.instances.size(); ++n) {
    const auto& inst = room.instances[n];
    const std::string& name = b.game.objects[size_t(inst.object)].name;
    const float x = float(inst.x), y = float(inst.y);
    if (name == "obj_player") player = std::min(player, n);
    if (name != "obj_kraken" && name != "obj_parrot") continue;
    EXPECT_NE(std::find(on_instances.begin(), on_instances.end(), n), on_instances.end()) << name << " on \"instances\"";
    if (name == "obj_kraken") {
      ++krakens;
      for (float r = 0; r <= 200; r += 8)
        for (int d = 0; d < 360; d += 10) {
          const float px = x + r * std::cos(float(d) * 0.0174533f), py = y + r * std::sin(float(d) * 0.0174533f);
          ASSERT_TRUE(px >= 0 && py >= 0 && px < kSize && py < kSize) << "the kraken's reach leaves the room";
          ASSERT_EQ(RoundedLand(s_ground->Top(px, py)), 2) << "no deep sea at " << px << ", " << py;
          ASSERT_LE(s_ground->Top(px, py), -27.5f) << "the floor under the kraken's reach at " << px << ", " << py;
        }
    } else {
      ++parrots;
      EXPECT_GT(n, player) << "a parrot made before the player";
      EXPECT_EQ(RoundedLand(s_ground->Top(x, y)), 1) << "a parrot on the sand at " << x << ", " << y;
      EXPECT_TRUE(s_probed->Free(Cell(x), Cell(y))) << "a parrot on a free cell at " << x << ", " << y;
      EXPECT_GE(std::hypot(x - (kStartX - 34), y - (kStartY + 12)), 400) << "a parrot by the bedroll at " << x << ", " << y;
    }
  }
  EXPECT_LT(player, room.instances.size()) << "the room places the player";
  EXPECT_EQ(krakens, 1);
  EXPECT_TRUE(parrots == 2 || parrots == 3) << parrots << " parrots";
}

// The island room as the game's code must find it: its layer "instances" for the props made by
// code, and trees and grass areas on "instances_0" alone.
TEST(IslandRoomData, TheBuildRefusesAnIslandRoomTheCodeCannotTake) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* error;  // after "<dir>/rooms/rm_island.json: "
  } cases[] = {
      {"no layer \"instances\"", R"({"name": "instances", "type": "instances", "depth": 0, "instances": [1, 3, 4, 5, 6]})",
       R"({"name": "instances_x", "type": "instances", "depth": 0, "instances": [1, 3, 4, 5, 6]})",
       "rm_island has no layer \"instances\""},
      {"a grass area on the plateaus' layer", R"({"object": "obj_player", "x": 1216, "y": 1008})",
       R"({"object": "obj_player", "x": 1216, "y": 1008}, {"object": "obj_grass_area", "x": 600, "y": 600})",
       "rm_island instance 2 (obj_grass_area) must stand on \"instances_0\""},
      {"a tree on the code's layer", R"({"object": "obj_player", "x": 1216, "y": 1008})",
       R"({"object": "obj_tree", "x": 1216, "y": 1008})", "rm_island instance 1 (obj_tree) must stand on \"instances_0\""},
  };
  const std::string dir = ::testing::TempDir() + "island_room_" + std::to_string(getpid());
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::copy(KF_GAME_ASSETS_DIR, dir, std::filesystem::copy_options::recursive);
    const std::string path = dir + "/rooms/rm_island.json";
    std::ifstream in(path);
    std::string room((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = room.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    room.replace(at, std::string(c.from).size(), c.to);
    if (std::string(c.what).rfind("a grass", 0) == 0) {
      const std::string layer = R"({"name": "instances_1", "type": "instances", "depth": 110})";
      const size_t l = room.find(layer);
      ASSERT_NE(l, std::string::npos);
      room.replace(l, layer.size(), R"({"name": "instances_1", "type": "instances", "depth": 110, "instances": [2]})");
    }
    std::ofstream(path) << room;
    std::string error;
    try {
      DataFile::GameData game = DataFile::Description_Load(dir + "/game.json");
      GameAssets::Assets_Build(dir, game, false);
      GameAssets::Assets_Check(game, dir);
    } catch (const DataFile::CDescriptionError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, path + ": " + c.error) << c.what;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(IslandLayout, TheReviewPictureIsMade) {
  const std::string* map = TheIsland().File("island_map.png");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->substr(1, 3), "PNG");
}

}  // namespace
}  // namespace IslandLayout_test
