// The level at night as the window shows it, on the OpenGL device headless in a 1280 x 720
// window, through the level's own camera: the kraken, a demon and the sea at midnight against
// the same places at noon, every blob shadow under its caster, the swimming pirate's own volume
// across his body, and the pirate's outline kept to his own picture's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "game/testing/Pictures.h"

namespace night_look_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;
using containers_testing::S;

// A pixel's relative luminance, and the contrast of two luminances.
double Luminance(const uint8_t* p) { return pictures::Luminance(pictures::Rgb(p)); }
double Contrast(double a, double b) { return pictures::ContrastOfLuminances(a, b); }

class NightLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    area = new SaveArea;
    area->AddLevelCache();
    g = new BootedGame(*area, {"-realgraphics", "-displaysize", "1707x960"});
    ASSERT_TRUE(g->Game().Loaded());
    g->S().Builtin("room_instance_clear", {double(asset::rm_island)});
    g->S().Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
    g->S().Builtin("room_goto", {double(asset::rm_island)});
    ASSERT_TRUE(g->Game().Step(1));
    g->S().Builtin("instance_destroy", {asset::obj_player});
    ASSERT_TRUE(g->Game().Step(45));  // past the opening transition
  }
  static void TearDownTestSuite() {
    delete g;
    delete area;
    g = nullptr;
    area = nullptr;
  }

  static constexpr int kW = 1280, kH = 720;
  using Frame = std::vector<uint8_t>;

  // The camera brought to rest over (x, y).
  void Look(double x, double y) {
    g->Call("camera", "set_target", {g->S().New("Vector2", {x, y}), false});
    g->S().SetMember(g->Global("camera"), "zoom", 3.0);
    g->S().SetMember(g->Global("camera"), "zoom_to", 3.0);
    ASSERT_TRUE(g->Game().Step(2));
  }
  // The window at a time of day (0 midnight, 0.5 noon), everything standing still for it.
  Frame At(double fraction) {
    g->S().SetMember(g->Global("clock"), "elapsed_time", fraction * 240);
    EXPECT_TRUE(g->Game().Step(1));
    Frame shown = pictures::Screen(kW, kH).rgba;
    EXPECT_EQ(shown.size(), size_t(kW) * kH * 4);
    return shown;
  }
  // Where a point of the world shows in the window.
  std::pair<int, int> OnScreen(double x, double y, double z) {
    const Value p = g->Call("camera", "world_to_screen", {x, y, z});
    return {int(std::lround(kfl::real(g->S().Member(p, "x")))), int(std::lround(kfl::real(g->S().Member(p, "y"))))};
  }
  static const uint8_t* Px(const Frame& f, int x, int y) { return &f[(size_t(y) * kW + size_t(x)) * 4]; }
  static void Save(const Frame& f, const std::string& name) {
    const std::filesystem::path beside = std::filesystem::path(KF_CONTACT_SHEET).parent_path();
    pictures::Image{kW, kH, f}.WritePng((beside / ("night_look_" + name + ".png")).string());
  }
  Value Make(double x, double y, const kfl::ObjectRef& object) {
    return g->S().Builtin("instance_create_layer", {x, y, S("instances"), double(object)});
  }

  static SaveArea* area;
  static BootedGame* g;
};
SaveArea* NightLook::area = nullptr;
BootedGame* NightLook::g = nullptr;

// The pixels of a square about (cx, cy) that pass a test, as indices into a frame.
template <class Test>
std::vector<size_t> Where(const std::vector<uint8_t>& f, int cx, int cy, int reach, Test test) {
  std::vector<size_t> out;
  for (int y = std::max(0, cy - reach); y < std::min(720, cy + reach); ++y)
    for (int x = std::max(0, cx - reach); x < std::min(1280, cx + reach); ++x)
      if (test(&f[(size_t(y) * 1280 + size_t(x)) * 4], x, y)) out.push_back(size_t(y) * 1280 + size_t(x));
  return out;
}
double MeanLuminance(const std::vector<uint8_t>& f, const std::vector<size_t>& where) {
  double sum = 0;
  for (size_t i : where) sum += Luminance(&f[i * 4]);
  return where.empty() ? 0 : sum / double(where.size());
}
// The luminance below which a share of the pixels lie (0.5: the median).
double LuminanceAt(const std::vector<uint8_t>& f, const std::vector<size_t>& where, double share) {
  std::vector<double> l;
  for (size_t i : where) l.push_back(Luminance(&f[i * 4]));
  if (l.empty()) return 0;
  std::sort(l.begin(), l.end());
  return l[std::min(l.size() - 1, size_t(share * double(l.size())))];
}

// The kraken drawn after another instance's shadow in its layer, as a coin's is: the shadow
// left its shader set, and the kraken came out as one flat colour over its whole sprite box, the
// eyes gone. Its outline and eyes show at midnight where they show at noon, the corners of its
// box are sea, and the sea keeps its ripples.
TEST_F(NightLook, TheKrakenKeepsItsShapeOutlineAndEyesAndTheSeaItsRipples) {
  g->S().Builtin("random_set_seed", {3.0});
  // Coins made before and after it, whichever way the layer orders its Draws.
  Make(1000, 1640, asset::obj_coin);
  const Value kraken = Make(1040, 1700, asset::obj_kraken);
  Make(1080, 1640, asset::obj_coin);
  Look(1040, 1700);
  const Frame noon = At(0.5), midnight = At(0.0), dusk = At(0.75), sunrise = At(0.3);
  ASSERT_EQ(kfl::real(g->S().Builtin("instance_number", {asset::obj_coin})), 2) << "the coins float";
  Save(noon, "kraken_noon");
  Save(midnight, "kraken_midnight");
  auto member = [&](const char* name) { return kfl::real(g->S().Builtin("variable_instance_get", {kraken, S(name)})); };
  const double kx = member("x"), ky = member("y"), angle = member("angle") * M_PI / 180;
  const auto [cx, cy] = OnScreen(kx, ky, 0);
  ASSERT_TRUE(cx > 100 && cx < kW - 100 && cy > 100 && cy < kH - 100) << cx << ", " << cy;

  // Noon's eyes (near black), outline (dark, not blue) and body (pink) on and about the body.
  const int reach = int(std::abs(OnScreen(kx + 24, ky, 0).first - cx));
  const std::vector<size_t> eyes = Where(noon, cx, cy, reach, [](const uint8_t* p, int, int) { return p[0] + p[1] + p[2] < 40; });
  const std::vector<size_t> outline = Where(noon, cx, cy, reach, [](const uint8_t* p, int, int) {
    return p[0] + p[1] + p[2] >= 40 && p[0] + p[1] + p[2] < 250 && p[2] < p[0] + 30;
  });
  const std::vector<size_t> body =
      Where(noon, cx, cy, reach, [](const uint8_t* p, int, int) { return p[0] > p[2] + 20 && p[0] > p[1] + 40; });
  ASSERT_GT(body.size(), 500u);
  ASSERT_GT(outline.size(), 200u);
  int left = 0, right = 0;
  for (size_t i : eyes) (int(i % kW) < cx ? left : right)++;
  ASSERT_GT(left, 4) << "noon's left eye";
  ASSERT_GT(right, 4) << "noon's right eye";
  const double body_l = MeanLuminance(midnight, body);
  // Black on a night-dark body can reach no more than 1 + body / 0.05; one flat colour gives 1.
  EXPECT_GE(Contrast(MeanLuminance(midnight, eyes), body_l), 1.15) << "the eyes at midnight";
  EXPECT_GE(Contrast(MeanLuminance(midnight, outline), body_l), 1.1) << "the outline at midnight";

  // The corners of the body's box, ahead of the arms, against the sea further ahead.
  auto ahead = [&](double forward, double side) {
    return OnScreen(kx + forward * std::cos(angle) + side * std::sin(angle),
                    ky - forward * std::sin(angle) + side * std::cos(angle), 0);
  };
  const auto [sx, sy] = ahead(45, 0);
  for (const Frame* f : {&noon, &midnight}) {
    const uint8_t* sea = Px(*f, sx, sy);
    for (double side : {-14.5, 14.5}) {
      const auto [x, y] = ahead(14.5, side);
      const uint8_t* corner = Px(*f, x, y);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(corner[c], sea[c], 18) << (f == &noon ? "noon" : "midnight") << ", corner " << side << " channel " << c;
    }
  }

  // The sea away from the kraken: its brightest channel's spread at midnight at least half noon's.
  struct Spread {
    double mean[3] = {0, 0, 0}, sd[3] = {0, 0, 0};
    size_t colours = 0;
  };
  auto spread = [&](const Frame& f) {
    Spread out;
    std::set<uint32_t> colours;
    std::vector<size_t> where;
    for (int y = 80; y < kH - 80; y += 2)
      for (int x = 0; x < kW; x += 2)
        if (std::abs(x - cx) > 3 * reach || std::abs(y - cy) > 3 * reach) where.push_back(size_t(y) * kW + size_t(x));
    for (size_t i : where) {
      colours.insert(pictures::Rgb(&f[i * 4]));
      for (int c = 0; c < 3; ++c) out.mean[c] += f[i * 4 + size_t(c)];
    }
    for (double& m : out.mean) m /= double(where.size());
    for (size_t i : where)
      for (int c = 0; c < 3; ++c) out.sd[c] += std::pow(f[i * 4 + size_t(c)] - out.mean[c], 2);
    for (double& d : out.sd) d = std::sqrt(d / double(where.size()));
    out.colours = colours.size();
    return out;
  };
  const Spread at_noon = spread(noon), at_midnight = spread(midnight);
  auto brightest = [](const Spread& s) { return int(std::max_element(s.mean, s.mean + 3) - s.mean); };
  EXPECT_GE(at_midnight.sd[brightest(at_midnight)], 0.5 * at_noon.sd[brightest(at_noon)]);
  EXPECT_GE(at_midnight.sd[brightest(at_midnight)], 4.0) << "the ripples show at midnight";
  EXPECT_GE(at_midnight.colours, 60u);
  for (const auto& [name, f] : {std::pair{"noon", &noon}, {"dusk", &dusk}, {"midnight", &midnight}, {"sunrise", &sunrise}}) {
    const Spread s = spread(*f);
    std::cout << "sea at " << name << ": " << s.colours << " colours, mean " << s.mean[0] << " " << s.mean[1] << " "
              << s.mean[2] << ", spread " << s.sd[0] << " " << s.sd[1] << " " << s.sd[2] << "\n";
  }
  g->S().Builtin("instance_destroy", {asset::obj_kraken});
  g->S().Builtin("instance_destroy", {asset::obj_coin});
}

// The off-white demon on the sand: at midnight, lit by its own light, its red body stands out
// from the ground and its yellow eyes from the body, as at noon.
TEST_F(NightLook, TheDemonKeepsItsColourAndFace) {
  g->S().Builtin("random_set_seed", {3.0});  // its fire and its place the same every run
  const Value demon = Make(1216, 1040, asset::obj_demon);
  g->S().Builtin("variable_instance_set", {demon, S("image_blend"), 14807285.0});
  ASSERT_TRUE(g->Game().Step(30));
  auto member = [&](const char* name) { return kfl::real(g->S().Builtin("variable_instance_get", {demon, S(name)})); };
  Look(member("x"), member("y"));
  const Frame noon = At(0.5), midnight = At(0.0);
  Save(noon, "demon_noon");
  Save(midnight, "demon_midnight");
  const auto [cx, cy] = OnScreen(member("x"), member("y"), 0);
  ASSERT_TRUE(cx > 100 && cx < kW - 100 && cy > 100 && cy < kH - 100) << cx << ", " << cy;
  // The face about the middle of its 48 x 48 picture, which stands up from the demon's place:
  // the eyes yellow at noon; the body the red about them; the ground beside its arms.
  const auto [fx, fy] = OnScreen(member("x"), member("y"), member("z") + 26);
  const std::vector<size_t> face = Where(noon, fx, fy, 14, [](const uint8_t* p, int, int) {
    return p[0] > 190 && p[1] > 110 && p[2] < 100 && p[0] > p[2] + 100;
  });
  const std::vector<size_t> body = Where(noon, fx, fy + 12, 22, [](const uint8_t* p, int, int) {
    return p[0] > p[1] + 90 && p[0] > p[2] + 90;
  });
  std::vector<size_t> ground;
  for (int side : {-1, 1})
    for (const auto& [gx, gy] : {OnScreen(member("x") + side * 40, member("y"), 0), OnScreen(member("x") + side * 40, member("y") + 10, 0)})
      for (const size_t i : Where(noon, gx, gy, 4, [](const uint8_t*, int, int) { return true; })) ground.push_back(i);
  ASSERT_GT(body.size(), 300u);
  ASSERT_GT(face.size(), 6u);
  // The picture is filtered: the face's edge pixels are half body, so its eyes' core is read.
  const double b = LuminanceAt(midnight, body, 0.5), f = LuminanceAt(midnight, face, 0.9),
               gr = LuminanceAt(midnight, ground, 0.5);
  EXPECT_GE(Contrast(b, gr), 1.5) << "the body against the ground at midnight";
  EXPECT_GE(Contrast(f, b), 1.5) << "the face against the body at midnight";
  std::cout << "demon at midnight: body " << b << ", face " << f << ", ground " << gr << "; at noon: body "
            << LuminanceAt(noon, body, 0.5) << ", face " << LuminanceAt(noon, face, 0.9) << ", ground "
            << LuminanceAt(noon, ground, 0.5)
            << "; face at " << fx << ", " << fy << ", " << face.size() << " pixels\n";
  g->S().Builtin("instance_destroy", {asset::obj_demon});
}

// In a game of its own: a demon made before TheDemonKeepsItsColourAndFace in the same game leaves
// that test's midnight a shade darker, its body's contrast with the ground just under its bound.
class ShadowLook : public NightLook {
 protected:
  // The window at a time of day with a caster's shadow at its alpha and without it (the alpha
  // put back after): the clock and the random seed set alike for both, so that the two differ
  // by the shadow alone.
  std::pair<Frame, Frame> WithAndWithout(const Value& shadow, double alpha, double fraction) {
    const double clock = kfl::real(g->S().Member(g->Global("clock"), "elapsed_time"));
    auto frame = [&](double darkness) {
      g->S().SetMember(shadow, "alpha", darkness);
      g->S().Builtin("random_set_seed", {9.0});
      g->S().SetMember(g->Global("clock"), "elapsed_time", clock);
      return At(fraction);
    };
    Frame with = frame(alpha), without = frame(1.0);
    g->S().SetMember(shadow, "alpha", alpha);
    return {std::move(with), std::move(without)};
  }
  // The ground in front of a caster's feet at (x, y, z): its shadow's half towards the camera,
  // as window pixels, each once.
  std::vector<size_t> UnderFeet(double x, double y, double z, double radius) {
    std::vector<size_t> under;
    for (double dy = 0.25; dy <= 0.75; dy += 0.125)
      for (double dx = -0.5; dx <= 0.5; dx += 0.125) {
        const auto [px, py] = OnScreen(x + dx * radius, y + dy * radius, z);
        under.push_back(size_t(py) * kW + size_t(px));
      }
    std::sort(under.begin(), under.end());
    under.erase(std::unique(under.begin(), under.end()), under.end());
    return under;
  }
};

// Every object that lays a blob shadow, each made long after the level began (as a spawner, a
// portal, a drop, a shot or the shop makes it), so that it stands before the game controller in
// its layer: by day and at midnight the ground in front of its feet, inside its shadow's radius
// and short of its picture, is darker in the frame drawn with the shadow than in the same frame
// drawn without it. Laid before the ground was drawn, a shadow darkened nothing. The same random
// draws and the same clock make the two frames the same frame but for the shadow.
TEST_F(ShadowLook, EveryShadowFallsUnderItsCasterWhenEverItWasMadeByDayAndAtNight) {
  struct Case {
    const char* name;
    int object;
    const char* settings;  // beside z, which `lift` sets above the ground
    double lift;           // 0: on the ground; above it: in the air, as a shot or a falling drop
    int settle;            // steps before the frames
  };
  // Not here: the small crab, which makes no mover, collider or AI of its own (nothing makes
  // one), and the parents, which nothing makes.
  const Case cases[] = {
      {"skeleton", asset::obj_skeleton, R"({"start_buried": false})", 0, 30},
      {"parrot", asset::obj_parrot, R"({"start_buried": false})", 0, 30},
      {"demon", asset::obj_demon, "{}", 0, 30},
      {"player", asset::obj_player, "{}", 0, 1},
      {"skeleton's shot", asset::obj_cannonball_bullet, "{}", 12, 2},
      {"cannonball", asset::obj_cannonball_regular, "{}", 12, 2},
      {"bomb", asset::obj_cannonball_bomb, "{}", 12, 2},
      {"beach ball", asset::obj_cannonball_beachball, "{}", 12, 2},
      {"coin", asset::obj_coin, "{}", 0, 30},
      {"dropped ammunition", asset::obj_cannonball_collectable, "{}", 0, 30},
      {"skull", asset::obj_head, "{}", 48, 1},
      {"dropped gun", asset::obj_weapon_disarmed, "{}", 48, 1},
      {"shop item", asset::obj_item, "{}", 0, 5},
  };
  constexpr double kX = 1216, kY = 1040;
  // The pirate, made first and kept, away from the others' place: a parrot targets him.
  g->S().Builtin("random_set_seed", {5.0});
  const Value player = Make(kX + 240, kY, asset::obj_player);
  Look(kX, kY);
  // The ground's height there, where a skeleton stands.
  const Value stand = Make(kX, kY, asset::obj_skeleton);
  ASSERT_TRUE(g->Game().Step(30));
  const double ground = std::max(0.0, kfl::real(g->S().Builtin("variable_instance_get", {stand, S("z")})));
  g->S().Builtin("instance_destroy", {stand});
  // A skeleton's gun, which a dropped gun shows: its owner kept buried out of the way.
  auto arm = [&] {
    const Value owner = g->S().Builtin("instance_create_layer", {kX - 400, kY, S("instances"), double(asset::obj_skeleton),
                                                                 g->S().Builtin("json_parse", {S(R"({"start_buried": true})")})});
    EXPECT_TRUE(g->Game().Step(1));
    return owner;
  };
  Value armed = arm();
  Value gun = g->S().Builtin("variable_instance_get", {armed, S("weapon")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->S().Builtin("random_set_seed", {5.0});
    const Value settings = g->S().Builtin("json_parse", {S(c.settings)});
    g->S().SetMember(settings, "z", ground + c.lift);
    if (c.object == asset::obj_item)
      g->S().SetMember(settings, "item_id", g->Call("item_manager", "get_item", {S("dice")}));
    if (c.object == asset::obj_weapon_disarmed) {
      // Its owner may be gone by now (after the pirate's own-shadow test the demon's row ends it),
      // and its gun with it: another owner then.
      if (!kfl::truthy(g->S().Builtin("instance_exists", {armed}))) {
        armed = arm();
        gun = g->S().Builtin("variable_instance_get", {armed, S("weapon")});
      }
      g->S().SetMember(settings, "weapon", gun);
    }
    const Value made = c.object == asset::obj_player
                           ? player
                           : g->S().Builtin("instance_create_layer", {kX, kY, S("instances"), double(c.object), settings});
    ASSERT_TRUE(g->Game().Step(c.settle));
    auto member = [&](const char* name) { return kfl::real(g->S().Builtin("variable_instance_get", {made, S(name)})); };
    const Value shadow = g->S().Builtin("variable_instance_get", {made, S("shadow")});
    const double alpha = kfl::real(g->S().Member(shadow, "alpha"));
    const double radius = std::abs(kfl::real(kfl::at(g->S().Member(shadow, "matrix"), 1)));
    ASSERT_LT(alpha, 1);
    Look(member("x"), member("y"));
    for (const double fraction : {0.5, 0.0}) {
      SCOPED_TRACE(fraction == 0.5 ? "noon" : "midnight");
      const auto [with, without] = WithAndWithout(shadow, alpha, fraction);
      if (c.lift > 0) {
        const Value collider = g->S().Builtin("variable_instance_get", {made, S("collider")});
        if (kfl::truthy(g->S().Builtin("is_struct", {collider})) &&
            !kfl::is_undefined(g->S().Member(collider, "is_on_ground"))) {
          ASSERT_FALSE(kfl::truthy(g->S().Member(collider, "is_on_ground"))) << "still in the air";
        }
        ASSERT_GT(member("z"), ground + 1) << "still in the air";
      }
      if (c.object == asset::obj_skeleton || c.object == asset::obj_item)
        Save(with, std::string("shadow_") + (c.object == asset::obj_item ? "shop_item" : c.name) +
                       (fraction == 0.5 ? "_noon" : "_midnight"));
      // the ground in front of its feet: its shadow's half towards the camera, its picture
      // standing on the line through its middle
      const double floor = c.lift > 0 ? ground : std::max(0.0, member("z"));
      const std::vector<size_t> under = UnderFeet(member("x"), member("y"), floor, radius);
      const double shaded = MeanLuminance(with, under), bare = MeanLuminance(without, under);
      std::cout << c.name << "'s shadow at " << fraction << ": radius " << radius << ", z " << member("z") << ", "
                << under.size() << " pixels, " << shaded << " against " << bare << "\n";
      ASSERT_GT(bare, 0);
      EXPECT_LE(shaded, 0.8 * bare);
    }
    if (c.object != asset::obj_player) g->S().Builtin("instance_destroy", {made});
    ASSERT_TRUE(g->Game().Step(1));
  }
  g->S().Builtin("instance_destroy", {player});
  g->S().Builtin("instance_destroy", {armed});
}

// The awake pirate standing on the sand and on the sea floor, below 0: his own shadow darkens
// the ground in front of his feet by day and at midnight, and his volume, its top raised to the
// ground at 0, holds him from the sea floor up to it: in the water it darkens a strip of his body
// as wide as the shadow, each pixel to about `alpha` of its colour, and on the sand none of it. His body
// is his own Draw through the level's camera into a clear surface, with the shadow and without
// it (the sea's ripples run on the clock, so two frames of the window never match there); the
// ground is the window's frame, with and without.
TEST_F(ShadowLook, ThePiratesShadowDarkensTheGroundUnderHimAndAStripOfHisBodyInTheWater) {
  auto& s = g->S();
  struct Case {
    const char* name;
    double x, y, land_type;
    bool strip;  // his body darkened where the volume holds it
  };
  const Case cases[] = {{"sand", 1216, 1040, kfl::enums::LandType::SAND, false},
                        {"sea", 1216, 1600, kfl::enums::LandType::SEA, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.Builtin("random_set_seed", {5.0});
    const Value player = Make(c.x, c.y, asset::obj_player);
    ASSERT_TRUE(g->Game().Step(1));
    auto member = [&](const char* name) { return s.Builtin("variable_instance_get", {player, S(name)}); };
    auto state = [&](const char* name) { s.Call(member("states"), "set_state", {S(name)}); };
    state("surprised");
    s.Builtin("instance_destroy", {member("speech_bubble")});
    state("default");
    Look(c.x, c.y);
    ASSERT_TRUE(g->Game().Step(60));  // down onto the floor, well before his breath runs out
    ASSERT_EQ(kfl::real(member("land_type")), c.land_type);
    const double x = kfl::real(member("x")), y = kfl::real(member("y")), z = kfl::real(member("z"));
    const Value shadow = member("shadow");
    const double alpha = kfl::real(s.Member(shadow, "alpha"));
    const double radius = std::abs(kfl::real(kfl::at(s.Member(shadow, "matrix"), 1)));
    const double top = std::max(0.0, z) + kfl::real(s.Member(shadow, "zfight"));
    Look(x, y);
    // his Draw into a clear window-sized surface under the level's camera
    ZQObjectBase* const self = s.Builtin("@@GetInstance@@", {player}).raw()->m_pObj;
    const Value cam = s.Member(g->Global("camera"), "cam");
    auto draw = [&](double darkness) {
      s.SetMember(shadow, "alpha", darkness);
      const Value target = s.Builtin("surface_create", {double(kW), double(kH)});
      s.Builtin("surface_set_target", {target});
      s.Builtin("draw_clear_alpha", {0.0, 0.0});
      s.Builtin("camera_apply", {cam});
      s.Builtin("event_perform", {8.0, 0.0}, self);
      s.Builtin("surface_reset_target");
      pictures::Image out = pictures::Surface(kfl::to_int(target));
      s.Builtin("surface_free", {target});
      s.SetMember(shadow, "alpha", alpha);
      return out;
    };
    const pictures::Image with = draw(alpha), without = draw(1.0);
    // the volume's part from his feet up to its top, on the screen
    pictures::Box volume;
    for (const double vx : {x - radius, x + radius})
      for (const double vy : {y - radius, y + radius})
        for (const double vz : {z, top}) {
          const auto [px, py] = OnScreen(vx, vy, vz);
          volume.Add(px, py);
        }
    // above his feet: the rows over the point two units up from them
    const int feet = OnScreen(x, y, z + 2).second;
    int body = 0, outside = 0, off = 0;
    pictures::Box darkened;
    for (int py = 0; py < std::min(kH, feet); ++py)
      for (int px = 0; px < kW; ++px) {
        const uint8_t* p = without.At(px, py);
        if (p[3] == 0 || p[0] + p[1] + p[2] == 0) continue;  // clear, or the volume's black
        ++body;
        if (with.Same(without, px, py)) continue;
        darkened.Add(px, py);
        outside += px < volume.l - 1 || px > volume.r || py < volume.t - 1 || py > volume.b;
        off += with.Sum(px, py) > 0.8 * without.Sum(px, py) + 3;
      }
    std::cout << "the pirate on the " << c.name << ": z " << z << ", " << body << " body pixels above his feet, "
              << darkened.count << " darkened in " << darkened.Width() << " x " << darkened.Height() << " (the volume "
              << volume.Width() << " x " << volume.Height() << ")\n";
    ASSERT_GT(body, 500) << "his body drawn";
    if (c.strip) {
      EXPECT_GT(darkened.count, body / 4) << "of " << body << " body pixels";
      EXPECT_GE(darkened.Width(), volume.Width() - 2) << "the strip as wide as the volume";
      EXPECT_EQ(outside, 0) << "darkened pixels beyond the volume";
      EXPECT_EQ(off, 0) << "darkened pixels lighter than 0.8 of their colour";
    } else {
      EXPECT_EQ(darkened.count, 0) << "of " << body << " body pixels";
    }
    for (const double fraction : {0.5, 0.0}) {
      SCOPED_TRACE(fraction == 0.5 ? "noon" : "midnight");
      const auto [shaded_frame, bare_frame] = WithAndWithout(shadow, alpha, fraction);
      Save(shaded_frame, std::string("pirate_shadow_") + c.name + (fraction == 0.5 ? "_noon" : "_midnight"));
      // the ground in front of his feet, as every caster's above
      const std::vector<size_t> under = UnderFeet(x, y, z, radius);
      const double shaded = MeanLuminance(shaded_frame, under), bare = MeanLuminance(bare_frame, under);
      std::cout << "  under his feet at " << fraction << ": " << shaded << " against " << bare << "\n";
      ASSERT_GT(bare, 0);
      EXPECT_LE(shaded, 0.8 * bare);
    }
    s.Builtin("instance_destroy", {player});
    ASSERT_TRUE(g->Game().Step(1));
  }
}

// In a game of its own, under the sampler settings the boot object left (the sampler repeats):
// the awake pirate's outlined model with his cannon reaching the left edge of his body
// surface, or his feet on its bottom edge, drawn by his own Draw through the level's camera,
// with texture filtering off and on. The same drawing with that edge of the surface cleared
// differs only on the edge's own side of the picture: the outline reads nothing across the
// opposite edge, where a repeating read once drew a dark bar down his right side and a line
// over his head.
class OutlineLook : public NightLook {};

TEST_F(OutlineLook, AnOpaqueEdgeOfThePiratesPictureLeavesNoOutlineAlongTheOppositeEdge) {
  auto& s = g->S();
  ASSERT_TRUE(kfl::truthy(s.Builtin("gpu_get_tex_repeat"))) << "the boot object's repeat";
  constexpr double kX = 1216, kY = 1040;
  const Value player = Make(kX, kY, asset::obj_player);
  ASSERT_TRUE(g->Game().Step(1));
  auto state = [&](const char* name) { s.Call(s.Builtin("variable_instance_get", {player, S("states")}), "set_state", {S(name)}); };
  state("surprised");
  s.Builtin("instance_destroy", {s.Builtin("variable_instance_get", {player, S("speech_bubble")})});
  state("default");
  Look(kX, kY);
  auto member = [&](const char* name) { return s.Builtin("variable_instance_get", {player, S(name)}); };
  ZQObjectBase* const self = s.Builtin("@@GetInstance@@", {player}).raw()->m_pObj;
  const double x = kfl::real(member("x")), y = kfl::real(member("y")), z = kfl::real(member("z"));
  // the cannon out to the left of his picture, its barrel along the facing (the Step re-poses
  // the arms, so the Pre-Draw is run here, after the pose)
  s.Call(s.Member(member("arm_r"), "hand_position"), "set_components", {-10.0, 0.0, 24.0});
  s.Builtin("variable_instance_set", {player, S("direction"), 180.0});
  s.Builtin("event_perform", {8.0, 76.0}, self);
  const Value body = s.Member(member("zmodel"), "surface");
  const int w = kfl::to_int(s.Builtin("surface_get_width", {body})), h = kfl::to_int(s.Builtin("surface_get_height", {body}));
  const pictures::Image posed = pictures::Surface(kfl::to_int(body));
  ASSERT_TRUE(posed.Whole());
  const Value cam = s.Member(g->Global("camera"), "cam");
  // the player's Draw into a clear window-sized surface under the level's camera
  auto draw = [&](bool filtered) {
    const Value target = s.Builtin("surface_create", {double(kW), double(kH)});
    s.Builtin("surface_set_target", {target});
    s.Builtin("draw_clear_alpha", {0.0, 0.0});
    s.Builtin("camera_apply", {cam});
    const Value was = s.Builtin("gpu_get_tex_filter");
    s.Builtin("gpu_set_tex_filter", {filtered});
    s.Builtin("event_perform", {8.0, 0.0}, self);
    s.Builtin("gpu_set_tex_filter", {was});
    s.Builtin("surface_reset_target");
    pictures::Image out = pictures::Surface(kfl::to_int(target));
    s.Builtin("surface_free", {target});
    EXPECT_TRUE(out.Whole());
    return out;
  };
  // two texel lines along one edge of the body surface made clear: a rectangle that blends to
  // nothing, the depth test off (the cannon's solid stands in front of it)
  auto clear = [&](int l, int t, int r, int b) {
    s.Builtin("surface_set_target", {body});
    const Value ztest = s.Builtin("gpu_get_ztestenable");
    s.Builtin("gpu_set_ztestenable", {false});
    s.Builtin("gpu_set_blendmode_ext", {1.0, 1.0});
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
    s.Builtin("draw_rectangle", {double(l), double(t), double(r - 1), double(b - 1), false});
    s.Builtin("gpu_set_blendmode", {0.0});
    s.Builtin("gpu_set_ztestenable", {ztest});
    s.Builtin("surface_reset_target");
  };
  auto restore = [&] { s.Builtin("event_perform", {8.0, 76.0}, self); };
  struct Edge {
    const char* name;
    pictures::Box cleared;  // in the body surface
    bool across;            // whether the opposite edge lies across the screen (else up it)
    double side;            // the cleared edge's side of the picture's middle on the screen
  } edges[] = {{"the cannon at the left edge", {0, 0, 2, h}, true, -1},
               {"the feet at the bottom edge", {0, h - 2, w, h}, false, 1}};
  const auto [cx, cy] = OnScreen(x, y, z + h / 2.0);
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.name);
    const pictures::Box opaque = posed.BoxOf([](const uint8_t* p) { return p[3] == 255; }, edge.cleared);
    ASSERT_GE(opaque.count, 3) << "opaque texels along the edge";
    for (const bool filtered : {false, true}) {
      SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
      restore();
      const pictures::Image with = draw(filtered);
      clear(edge.cleared.l, edge.cleared.t, edge.cleared.r, edge.cleared.b);
      const pictures::Image cleared_surface = pictures::Surface(kfl::to_int(body));
      auto drawn = [](const uint8_t* p) { return p[3] > 0; };
      ASSERT_EQ(cleared_surface.BoxOf(drawn, edge.cleared).count, 0) << "the edge cleared";
      ASSERT_EQ(cleared_surface.BoxOf(drawn).count, posed.BoxOf(drawn).count - posed.BoxOf(drawn, edge.cleared).count)
          << "nothing else cleared";
      const pictures::Image without = draw(filtered);
      // the drawn pixels the edge's texels changed: where the cleared texels' own colour went,
      // their side; anything on the other side of the picture's middle line came across the
      // opposite edge. A fragment reads texels one texel about its own place and no further, so
      // on the far half it reads only texels more than half the picture from the cleared edge,
      // alike in both surfaces, under one camera and one state. Allowed there: 2 levels in a
      // channel, alpha included. The sampler filters with fixed-point weights, so a read held on
      // the last texel's centre still takes a trace of the wrapped texel beyond it: beside the
      // cannon, two pixels of alpha 2 of 255 (colour 1, 1, 1) on the right edge, which no window
      // shows. A repeating read drew the outline there whole.
      auto moved = [&](int px, int py) {
        for (int c = 0; c < 4; ++c)
          if (std::abs(int(with.At(px, py)[c]) - int(without.At(px, py)[c])) > 2) return true;
        return false;
      };
      int near = 0, far = 0, far_outline = 0;
      std::vector<std::pair<int, int>> changed;
      for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px)
          if (!with.Same(without, px, py)) changed.push_back({px, py});
      const double centre = edge.across ? cx : cy;
      for (const auto& [px, py] : changed)
        if (((edge.across ? px : py) - centre) * edge.side > 0) {
          ++near;
        } else if (moved(px, py)) {
          ++far;
          far_outline += with.Is(px, py, 24, 17, 30, 3);
        }
      ASSERT_GE(near, 4) << "the cleared texels were drawn, on their side";
      EXPECT_EQ(far, 0) << far_outline << " of them in the outline's colour; " << changed.size() << " changed in all";
    }
  }
  restore();
  s.Builtin("instance_destroy", {player});
}

}  // namespace night_look_test
