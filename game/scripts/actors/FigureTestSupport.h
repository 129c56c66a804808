#pragma once
// The figure components' fixture: the model fixture with the curve players, the fixed clock,
// curves 0 (channels "angle" and "z", whose values leave 0..1 so that clamping shows) and 4
// (one channel), the twelve run sprites and an eight-frame body sprite found by name, and the
// calls of asset_get_index and draw_sprite_ext as they were made.
#include <optional>
#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/AnimationBuiltins.h"
#include "animation/AssetLookup.h"
#include "game/scripts/models/ModelTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/vertex/VertexBatch.h"
#include "os/Timing.h"
#include "runner/datafile/LoadRecords.h"

namespace figure_testing {

using kfl::Value;

// The names asset_get_index was asked for, and the arguments of every draw_sprite_ext.
inline std::vector<std::string>& Lookups() {
  static std::vector<std::string> names;
  return names;
}
inline std::vector<std::vector<double>>& SpriteDraws() {
  static std::vector<std::vector<double>> draws;
  return draws;
}
inline void KeepLookup(int argc, RValue* args) {
  if (argc >= 1) Lookups().push_back(kfl::text(kfl::Ref(&args[0])));
}
inline void KeepSpriteDraw(int argc, RValue* args) {
  std::vector<double> seen;
  for (int i = 0; i < argc; ++i) seen.push_back(kfl::real(kfl::Ref(&args[i])));
  SpriteDraws().push_back(seen);
}

inline const std::vector<std::string>& RunSpriteNames() {
  static const std::vector<std::string> names = {
      "spr_pl_run_e",  "spr_pl_run_ne", "spr_pl_run_n", "spr_pl_run_nw", "spr_pl_run_w", "spr_pl_run_sw",
      "spr_pl_run_s",  "spr_pl_run_se", "spr_sk_run_e", "spr_sk_run_ne", "spr_sk_run_n", "spr_sk_run_se"};
  return names;
}

class Figures : public model_testing::Models {
 protected:
  static constexpr int kFirstRun = 3;  // the run sprites' first index, after the model fixture's
  static constexpr int kBody = kFirstRun + 12;

  void SetUp() override {
    Builtins_Register_AnimCurves();
    for (const char* body : {"kfl_GlobalScript_Timer", "kfl_GlobalScript_CurveHandler",
                             "kfl_GlobalScript_CurveHandlerTimed", "kfl_GlobalScript_scr_is_between",
                             "kfl_GlobalScript_Arm", "kfl_GlobalScript_Arm3D", "kfl_GlobalScript_BodyPart",
                             "kfl_GlobalScript_BodyPartBobbing", "kfl_GlobalScript_BodyPartRotated",
                             "kfl_GlobalScript_Legs"})
      h.AddGlobalScriptEntry(body);
    Models::SetUp();
    Asset_RegisterKind(kAssetSprite, {Sprite_Exists, Sprite_GetName, Sprite_FindByName});
    MakeFigureSprites();
    LoadCurves();
    Lookups().clear();
    SpriteDraws().clear();
    lookups_.emplace("asset_get_index", KeepLookup);
    spriteDraws_.emplace("draw_sprite_ext", KeepSpriteDraw);
    GameClock_SetFixed(true);
  }
  void TearDown() override {
    VertexBuilder_Flush();  // the sprite draws batched, before their page goes
    GameClock_SetFixed(false);
    AnimCurveTable_FreeAll();
    AnimCurve_ForgetPrototypes();
    Models::TearDown();
  }

  // Curve 0: "angle" 0 up to 1.6 at the middle and back, "z" -0.5 up to 1; 1 to 3 fill the
  // slots; 4: "angle" 0 up to 1 at the middle and back. All linear.
  static void LoadCurves() {
    const std::vector<AnimCurvePointRecord> swing = {{0, 0, 0, 0, 0, 0}, {0.5, 1.6f, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    const std::vector<AnimCurvePointRecord> rise = {{0, -0.5f, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
    const std::vector<AnimCurvePointRecord> swing3d = {{0, 0, 0, 0, 0, 0}, {0.5, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    AnimCurveRecord curves[5];
    curves[0].name = "t_arm_swing";
    curves[0].channels = {{"angle", kCurveLinear, 16, swing}, {"z", kCurveLinear, 16, rise}};
    const char* fill[] = {"", "t_fill_1", "t_fill_2", "t_fill_3"};
    for (int i = 1; i < 4; ++i) {
      curves[i].name = fill[i];
      curves[i].channels = {{"value", kCurveLinear, 16, rise}};
    }
    curves[4].name = "t_arm_swing_3d";
    curves[4].channels = {{"angle", kCurveLinear, 16, swing3d}};
    ASSERT_TRUE(AnimCurve_Load(curves, 5));
  }

  // The run sprites (one 8 x 8 frame each) at kFirstRun.., skipping `missing_`; the body
  // sprite spr_t_body at kBody: eight 8 x 8 frames, 12 x 10 reported, origin (4, 6).
  void MakeFigureSprites() {
    for (int i = 0; i < 8; ++i) frames_[i] = TPE{int16_t(8 * i), 16, 8, 8, 0, 0, 8, 8, 8, 8, tpes_[0].texture};
    TPE_RegisterRange(frames_, 8);
    Sprite_Resize(kBody + 1);
    for (size_t i = 0; i < RunSpriteNames().size(); ++i) {
      if (RunSpriteNames()[i] == missing_) continue;
      auto* s = new CSprite();
      s->m_name = RunSpriteNames()[i].c_str();
      s->m_width = 8;
      s->m_height = 8;
      s->m_frameCount = 1;
      s->m_frames.push_back(&frames_[i % 8]);
      s->ComputeRadius();
      Sprite_Set(kFirstRun + static_cast<int>(i), s);
    }
    auto* body = new CSprite();
    body->m_name = "spr_t_body";
    body->m_width = 12;
    body->m_height = 10;
    body->m_xOrigin = 4;
    body->m_yOrigin = 6;
    body->m_frameCount = 8;
    for (TPE& t : frames_) body->m_frames.push_back(&t);
    body->ComputeRadius();
    Sprite_Set(kBody, body);
  }
  static int RunSprite(const std::string& name) {
    for (size_t i = 0; i < RunSpriteNames().size(); ++i)
      if (RunSpriteNames()[i] == name) return kFirstRun + static_cast<int>(i);
    return -1;
  }

  // One frame of the fixed clock at 60 per second.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) GameClock_AdvanceFrame(60);
  }
  static double R(const Value& v) { return kfl::real(v); }
  double X(const Value& vector, const char* axis) { return R(Member(vector, axis)); }
  std::vector<double> Xyz(const Value& vector) { return {X(vector, "x"), X(vector, "y"), X(vector, "z")}; }

  std::string missing_;
  TPE frames_[8];
  std::optional<builtin_recorder::BuiltinRecorder> lookups_, spriteDraws_;
};

}  // namespace figure_testing
