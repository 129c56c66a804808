// The renderer in the built game: the bodies bind its globals, and the level's scene batch
// takes the one page of "texgroup_level" from the game's data file.
#include <gtest/gtest.h>

#include <vector>

#include "game/AssetValuesTestSupport.h"
#include "game/support/kfl.h"
#include "runtime/objects/ZQObject.h"
#include "script/VariableNames.h"
#include "testing/GameRun.h"

// The Renderer methods the test calls by their records' names.
KFL_DECLARE_METHOD(Renderer, render_buffer_create);
KFL_DECLARE_METHOD(Renderer, pipeline_load);
KFL_DECLARE_METHOD(Renderer, cleanup);

namespace renderer_game_test {

using asset_testing::Real;

// A new text value (constructed, never assigned over what the stack held).
RValue Text(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);
  return v;
}

TEST(RendererGame, TheLevelsSceneBatchTakesTheOnePageOfTheLevelGroup) {
  const char* const create = Renderer_render_buffer_create_code.name();
  const char* const load = Renderer_pipeline_load_code.name();
  const char* const cleanup = Renderer_cleanup_code.name();
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  for (const char* name : {"Renderer", "RenderBuffer", "ZModelBufferShell", "scr_zmodel_render_queue_init",
                           "scr_draw_sprite_3d"})
    EXPECT_NE(game.Global(name), nullptr) << name;
  RValue ctor;
  RValue_CopyConstruct(&ctor, game.Global("Renderer"));
  RValue no = Real(0);
  no.m_kind = VALUE_BOOL;
  CHeldValue r = game.Builtin("@@NewKFLObject@@", {ctor, Real(2), no, no});
  ASSERT_EQ(RValue_GetKind(r.Get()), VALUE_OBJECT);
  CHeldValue pages = game.Builtin("texturegroup_get_textures", {Text("texgroup_level")});
  RValue copy;
  RValue_CopyConstruct(&copy, pages.Get());
  ASSERT_EQ(asset_testing::Number(game, "array_length", {copy}), 1);
  CHeldValue scene = game.Call(create, {Text("buffer_scene"), Text("texgroup_level")}, r->m_pObj);
  ASSERT_EQ(RValue_GetKind(scene.Get()), VALUE_OBJECT);
  const RValue* tex = scene->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("tex_ref"));
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(kfl::real(kfl::Ref(tex)), kfl::real(kfl::Ref(pages->m_pArray->At(0))));
  CHeldValue trees = game.Call(create, {Text("buffer_trees"), Text("texgroup_level"), Real(16)}, r->m_pObj);
  ASSERT_EQ(RValue_GetKind(trees.Get()), VALUE_OBJECT);
  game.Call(load, {}, r->m_pObj);  // two empty batches
  game.Call(cleanup, {}, r->m_pObj);

  // A lit renderer holds the game's own 3D lighting controller, and cleans up without an error.
  RValue lit_ctor;
  RValue_CopyConstruct(&lit_ctor, game.Global("Renderer"));
  RValue yes = Real(1);
  yes.m_kind = VALUE_BOOL;
  CHeldValue lit = game.Builtin("@@NewKFLObject@@", {lit_ctor, Real(1), yes, no});
  ASSERT_EQ(RValue_GetKind(lit.Get()), VALUE_OBJECT);
  const RValue* controller = lit->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("lighting_controller"));
  ASSERT_TRUE(controller && RValue_GetKind(controller) == VALUE_OBJECT);
  EXPECT_NE(controller->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("lighting_uni")), nullptr);
  game.Call(load, {}, lit->m_pObj);
  game.Call(cleanup, {}, lit->m_pObj);
}

}  // namespace renderer_game_test
