// The renderer without pictures: its GPU state and fidelity offsets, the vertex-buffer cache
// and its keys, the render queue, the shells that share one buffer per sprite frame, the
// batches' names and texture pages, the debug text, and the release at room end (no buffer
// lost, none deleted twice, the same drawing order run after run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/models/RendererTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace renderer_test {

using kfl::Value;
using renderer_testing::LightingCalls;
using renderer_testing::SeenDeletes;
using model_testing::Frozen;
using model_testing::Lines;

// A lit renderer's stand-in controller: shader 9, and each method notes its call.
KFL_FN(kfl_Script_t_lighting_shader_set) {
  kfl::Frame f(code, self, other, result);
  // The trailing space separates the notes, so a run of calls compares as one string, such as "new
  // cleanup ".
  LightingCalls() += "lighting_shader_set ";
  return f.ret();
}
KFL_FN(kfl_Script_t_lighting_cleanup) {
  kfl::Frame f(code, self, other, result);
  LightingCalls() += "cleanup ";
  return f.ret();
}
KFL_FN(kfl_Script_t_calculate_sprite_lighting) {
  kfl::Frame f(code, self, other, result);
  LightingCalls() += "calculate_sprite_lighting ";
  // The fixed answer shows where the drawn colour came from: a sprite asked for in 65280 must
  // reach draw_sprite_ext as 255 once lighting is applied.
  return f.ret(255.0);
}
KFL_CTOR(kfl_Script_t_LightingController3D) {
  kfl::Frame f(code, self, other, result);
  LightingCalls() += "new ";
  // Differs from 7, the shader an unlit renderer gives its batches, so a batch that carries 9 must
  // have read it from here.
  f["shader"_v] = 9.0;
  f["lighting_shader_set"_v] = f.local_function(kfl_Script_t_lighting_shader_set);
  f["cleanup"_v] = f.local_function(kfl_Script_t_lighting_cleanup);
  f["calculate_sprite_lighting"_v] = f.local_function(kfl_Script_t_calculate_sprite_lighting);
  return f.ret();
}

class RendererTest : public renderer_testing::Renderers {
 protected:
  // The calling instance of a prop at (x, y) showing `frame` of `sprite`, with the prop base's
  // variable defaults (z 0, turned 90 about x, z scale 1) and no model yet.
  Value Prop(double sprite, double frame, double x = 0, double y = 0) {
    Value p = Builtin("@@NewKFLObject@@", {Value(kfl::Ref(h.Global()->FindSlotByName("ZModelParent")))});
    const std::pair<const char*, double> vars[] = {{"sprite_index", sprite}, {"image_index", frame}, {"x", x},
                                                   {"y", y},                 {"z", 0},              {"xrotation", 90},
                                                   {"yrotation", 0},         {"image_angle", 0},    {"image_xscale", 1},
                                                   {"image_yscale", 1},      {"image_zscale", 1}};
    for (auto& [name, v] : vars) SetMember(p, name, v);
    // Set to undefined rather than left out, so the first QueueInit starts without a shell and a
    // later one on the same prop finds the shell stored here.
    SetMember(p, "zmodel", Value());
    return p;
  }
  // Runs the queue script with the prop as self. The raw pointers point into `args`, which is held
  // by value and not resized after they are taken, so they stay valid through the call.
  void QueueInit(const Value& prop, std::vector<Value> args = {}) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    EXPECT_TRUE(h.Call("kfl_Script_scr_zmodel_render_queue_init", out.raw(), static_cast<int>(p.size()), p.data(),
                       prop.raw()->m_pObj));
  }
  // Counts what the log holds, with no reset of its own: a test that wants an exact count empties
  // Lines() first.
  size_t Warnings(const std::string& prefix) { return LinesStarting(prefix).size(); }
  // A prefix only, ending in a space because the text of the caught error follows it on the same
  // line.
  static constexpr const char* kShellWarning =
      "WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist for given ZModel ";
  // Compared whole with the text the script raises, so the spelling here has to match it letter
  // for letter.
  static constexpr const char* kShellCreate =
      "ERROR ZModelBufferReusable.create_vertex_buffer: Resusable zmodel cannot create a vertex buffer, must be set";
  static constexpr const char* kShellWrite =
      "ERROR ZModelBufferReusable.write_to_buffer: Resusable zmodel cannot be written to a buffer";
  static constexpr const char* kInvalidName =
      "ERROR in Renderer.render_buffer_create: Invalid name provided for render buffer!";
  static constexpr const char* kLoaded =
      "ERROR in Renderer.render_buffer_create: The pipeline is already loaded, you cannot create a new RenderBuffer!";
};

// Each case first sets a state unlike the renderer's own (z writes and alpha test off, cull mode
// 1, blend mode 1). That way both the change on construction and the return at room end show up in
// the getters.
TEST_F(RendererTest, ConstructionSetsThe3DStateAndFidelityOffsetsAndRoomEndPutsTheOldStateBack) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    double fidelity;
    bool lighting, forcedDepth;
    // The z shift of each pass, i / fidelity: four passes give 0, 0.25, 0.5 and 0.75.
    std::vector<double> offsets;
  };
  const Case cases[] = {
      {"no arguments", {}, 1, true, true, {0}},
      {"the level's", {2.0, false, false}, 2, false, false, {0, 0.5}},
      {"four passes", {4.0, false, true}, 4, false, true, {0, 0.25, 0.5, 0.75}},
      {"undefined takes the defaults", {Value(), Value(), Value()}, 1, true, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LightingCalls().clear();
    Builtin("gpu_set_zwriteenable", {false});
    Builtin("gpu_set_alphatestenable", {false});
    Builtin("gpu_set_cullmode", {1.0});
    Builtin("gpu_set_blendmode", {1.0});
    // The state comes back as a ds_map that belongs to this test, so it is destroyed at the end of
    // the case.
    Value before = Builtin("gpu_get_state");
    Value r = New("Renderer", c.args);
    EXPECT_EQ(kfl::real(Member(r, "fidelity")), c.fidelity);
    EXPECT_EQ(kfl::truthy(Member(r, "enable_lighting")), c.lighting);
    EXPECT_EQ(kfl::is_undefined(Member(r, "lighting_controller")), !c.lighting);
    EXPECT_EQ(LightingCalls(), c.lighting ? "new " : "");
    EXPECT_FALSE(kfl::truthy(Member(r, "is_loaded")));
    // Count works on structs, which all three are at this point; pipeline_load later turns
    // `renderbuffers` into an array.
    for (const char* m : {"render_queue", "renderbuffers", "vbuff_map"}) EXPECT_EQ(Count(Member(r, m)), 0) << m;
    Value offsets = Member(r, "fidelity_matrix");
    ASSERT_EQ(kfl::real(Builtin("array_length", {offsets})), double(c.offsets.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      std::vector<double> want = Identity();
      // Elements 12, 13 and 14 of the 16 hold the translation, so an offset is the identity with
      // only its z changed.
      want[14] = c.offsets[i];
      EXPECT_EQ(Elements(kfl::at(offsets, int(i))), want) << i;
    }
    // A rebuild must refill the array and not append to it: with fidelity 2 the length stays 2 and
    // does not become 4.
    Call(r, "render_build_fidelity");
    EXPECT_EQ(kfl::real(Builtin("array_length", {offsets})), double(c.offsets.size())) << "built again";
    EXPECT_EQ(kfl::truthy(Builtin("layer_is_draw_depth_forced")), c.forcedDepth);
    for (const char* on : {"gpu_get_alphatestenable", "gpu_get_zwriteenable", "gpu_get_ztestenable"})
      EXPECT_TRUE(kfl::truthy(Builtin(on))) << on;
    EXPECT_EQ(kfl::real(Builtin("gpu_get_cullmode")), 0);
    EXPECT_EQ(kfl::real(Builtin("gpu_get_blendmode")), 0);
    // Room end restores the state but keeps the saved map; freeing the map is left to cleanup,
    // which is why the two are checked apart.
    Call(r, "pipeline_roomend");
    EXPECT_FALSE(kfl::truthy(Builtin("gpu_get_zwriteenable")));
    EXPECT_FALSE(kfl::truthy(Builtin("gpu_get_alphatestenable")));
    EXPECT_EQ(kfl::real(Builtin("gpu_get_cullmode")), 1);
    EXPECT_EQ(kfl::real(Builtin("gpu_get_blendmode")), 1);
    // The id is read while the renderer still holds it, so it can be asked about again after
    // cleanup. Type 1 in ds_exists is a map.
    const Value state = Member(r, "default_state");
    ASSERT_TRUE(kfl::truthy(Builtin("ds_exists", {state, 1.0})));
    Call(r, "cleanup");
    EXPECT_EQ(LightingCalls(), c.lighting ? "new cleanup " : "");
    // The map of the state of before goes with the renderer: one is made each level start.
    EXPECT_FALSE(kfl::truthy(Builtin("ds_exists", {state, 1.0})));
    Builtin("ds_map_destroy", {before});
  }
  // The last room end brought back blend mode 1, which the case had set, so normal blending is put
  // back here.
  Builtin("gpu_set_blendmode", {0.0});
}

// A key is sprite * 1024 + frame, as text, with an undefined frame counted as 0. Sprite 3 frame 5
// gives 3077, while sprite 2 frame 1024 gives 3072, the same as sprite 3 frame 0. Keys are
// distinct only while frames stay below 1024.
TEST_F(RendererTest, LookupKeysCollideAtFrame1024AndTheCacheKeepsItsFirstBuffer) {
  Value r = MakeRenderer();
  struct Key {
    double sprite;
    Value frame;
    const char* key;
  };
  const Key keys[] = {{3, 5.0, "3077"}, {3, Value(), "3072"}, {3, 0.0, "3072"}, {2, 1024.0, "3072"}, {0, 0.0, "0"}};
  for (const Key& k : keys)
    EXPECT_EQ(Str(Call(r, "create_vbuff_lookup_key", {k.sprite, k.frame})), k.key) << k.sprite << " " << Str(k.frame);
  EXPECT_FALSE(kfl::truthy(Call(r, "vbuff_exists", {Text("3077")})));
  EXPECT_TRUE(kfl::is_undefined(Call(r, "get_vbuff", {Text("3077")})));
  // 11 and 12 are bare numbers, not buffers made by vertex_create_buffer. The test does not call
  // the renderer's cleanup, which would go on to release what the cache holds.
  EXPECT_TRUE(kfl::truthy(Call(r, "add_vbuff", {11.0, Text("3077")})));
  Lines().clear();
  // A taken key is refused with false and a warning. The caller still holds the buffer it offered,
  // and the cache goes on answering with 11.
  EXPECT_FALSE(kfl::truthy(Call(r, "add_vbuff", {12.0, Text("3077")})));
  EXPECT_EQ(Lines(), std::vector<std::string>{"WARN Renderer.add_vbuff: Model for lookup key already exists: 3077"});
  EXPECT_TRUE(kfl::truthy(Call(r, "vbuff_exists", {Text("3077")})));
  EXPECT_EQ(kfl::real(Call(r, "get_vbuff", {Text("3077")})), 11);
}

TEST_F(RendererTest, AModelIsQueuedOnceAndRemovedOnce) {
  Value r = MakeRenderer();
  Value m = New("ZModelBufferSprite", {0.0, 0.0});
  Value n = New("ZModelBufferSprite", {0.0, 0.0});
  EXPECT_FALSE(kfl::truthy(Member(m, "is_in_render_queue")));
  // Taken after both models are made: constructing one builds no vertex buffer, model_add does.
  const int live = LiveVertexBuffers();
  Call(r, "model_add", {m});
  // Adding again builds the buffer again but makes no second queue entry, so the queue holds 2
  // after n joins, not 3.
  Call(r, "model_add", {m});
  EXPECT_EQ(LiveVertexBuffers(), live + 1) << "the second build replaces the first";
  Call(r, "model_add", {n});
  EXPECT_EQ(Count(Member(r, "render_queue")), 2);
  EXPECT_TRUE(kfl::truthy(Member(m, "is_in_render_queue")));
  EXPECT_TRUE(kfl::truthy(Call(r, "model_remove", {m})));
  EXPECT_FALSE(kfl::truthy(Member(m, "is_in_render_queue")));
  // Removing a model that is not queued is no error; it answers false and leaves n's entry alone.
  EXPECT_FALSE(kfl::truthy(Call(r, "model_remove", {m})));
  EXPECT_EQ(Count(Member(r, "render_queue")), 1);
  EXPECT_TRUE(kfl::truthy(Member(n, "is_in_render_queue")));
  // A model without create_vertex_buffer: the error is logged as the warning, the model queued.
  Value sprite = New("ZModelSprite", {0.0});
  Lines().clear();
  Call(r, "model_add", {sprite});
  // Fatal on a mismatch, because the next line indexes the first warning.
  ASSERT_EQ(Warnings(kShellWarning), 1u);
  EXPECT_GT(LinesStarting(kShellWarning)[0].size(), std::string(kShellWarning).size());
  EXPECT_TRUE(kfl::truthy(Member(sprite, "is_in_render_queue")));
  EXPECT_EQ(Count(Member(r, "render_queue")), 2);
  Call(r, "model_remove", {sprite});
  // Once removed from the queue, m is out of reach of the renderer's cleanup, so its buffer has to
  // be released through the model itself.
  Call(m, "cleanup");
  Call(r, "cleanup");
  EXPECT_EQ(LiveVertexBuffers(), live) << "n's buffer went with the room end";
}

TEST_F(RendererTest, ShellsShareOneBufferPerSpriteFrameAndRefuseToBuildTheirOwn) {
  Value r = MakeRenderer();
  const int live = LiveVertexBuffers();
  // a and b share sprite 2 frame 1, key 2 * 1024 + 1 = 2049; c shows frame 3, key 2051. Three
  // props therefore need two buffers.
  Value a = Prop(2, 1, 10, 20), b = Prop(2, 1, 30, 40), c = Prop(2, 3);
  Lines().clear();
  // The second argument is the colour, red here. It is baked into the vertices when the buffer is
  // first built, and the key does not include it.
  QueueInit(a, {Value(), 255.0});
  QueueInit(b, {Value(), double(0xFF0000)});  // another colour: the first one's buffer still
  EXPECT_EQ(LiveVertexBuffers(), live + 1);
  QueueInit(c);
  EXPECT_EQ(LiveVertexBuffers(), live + 2);
  // One warning per shell, shared buffer or not: model_add tries create_vertex_buffer, the shell
  // refuses, and the shell is queued all the same.
  EXPECT_EQ(Warnings(kShellWarning), 3u);
  EXPECT_EQ(LinesStarting(kShellWarning)[0], std::string(kShellWarning) + kShellCreate);
  Value ma = Member(a, "zmodel"), mb = Member(b, "zmodel"), mc = Member(c, "zmodel");
  EXPECT_EQ(kfl::real(Member(ma, "vertex_buffer")), kfl::real(Member(mb, "vertex_buffer")));
  EXPECT_NE(kfl::real(Member(ma, "vertex_buffer")), kfl::real(Member(mc, "vertex_buffer")));
  EXPECT_EQ(kfl::real(Call(r, "get_vbuff", {Text("2049")})), kfl::real(Member(ma, "vertex_buffer")));
  EXPECT_EQ(kfl::real(Call(r, "get_vbuff", {Text("2051")})), kfl::real(Member(mc, "vertex_buffer")));
  for (const Value& m : {ma, mb, mc}) {
    EXPECT_TRUE(kfl::truthy(Member(m, "is_vbuff_shared")));
    EXPECT_TRUE(kfl::truthy(Member(m, "is_in_render_queue")));
  }
  // Only the vertices are shared. Each shell keeps its own world matrix, so b still stands at its
  // own (30, 40).
  EXPECT_EQ(Elements(Member(mb, "matrix"))[12], 30);
  EXPECT_EQ(Elements(Member(mb, "matrix"))[13], 40);
  // The first frame's buffer is red (255 as BGR) though b asked for blue.
  const std::vector<model_testing::Vertex>& vs = Frozen()[kfl::to_int(Member(mb, "vertex_buffer"))];
  ASSERT_FALSE(vs.empty());
  EXPECT_EQ(vs[0].c[0], 255);
  EXPECT_EQ(vs[0].c[2], 0);
  // Again on one instance: the same shell, queued again, one more warning.
  QueueInit(a);
  EXPECT_TRUE(Same(Member(a, "zmodel"), ma) || kfl::real(Builtin("ptr", {Member(a, "zmodel")})) >= 0);
  // Compares identity and not content: the prop must hold the very shell it had before.
  EXPECT_EQ(Str(Builtin("ptr", {Member(a, "zmodel")})), Str(Builtin("ptr", {ma})));
  EXPECT_EQ(Warnings(kShellWarning), 4u);
  EXPECT_EQ(Count(Member(r, "render_queue")), 3);
  // The cached buffer for key 2049 is reused, so a repeated call costs no further buffer.
  EXPECT_EQ(LiveVertexBuffers(), live + 2);
  // Refusals, whatever the arguments.
  EXPECT_EQ(Error(ma, "create_vertex_buffer"), kShellCreate);
  EXPECT_EQ(Error(ma, "create_vertex_buffer", {Builtin("matrix_build_identity")}), kShellCreate);
  EXPECT_EQ(Error(ma, "write_to_buffer", {Builtin("buffer_create", {1.0, 1.0, 1.0}), Value()}), kShellWrite);
  // A shell's own clean-up keeps the shared buffer; the forced one deletes it.
  Call(r, "model_remove", {mb});
  // mb holds the same id as ma, which is still queued. Deleting it here would leave ma drawing
  // from a buffer that is gone.
  Call(mb, "cleanup");
  EXPECT_TRUE(VertexBufferLive(Member(ma, "vertex_buffer")));
  Call(r, "cleanup");
  EXPECT_EQ(LiveVertexBuffers(), live);
  // a and b carry the same id, so a clean-up that deleted per shell would hit a dead id on the
  // second one; zero shows the shared buffer went once.
  EXPECT_EQ(SeenDeletes().dead, 0);
}

TEST_F(RendererTest, BatchesTakeExactlyOnePageAndAFreshNameBeforeTheLoad) {
  Value r = MakeRenderer();
  Value a = Call(r, "render_buffer_create", {Text("a")});
  EXPECT_TRUE(Same(Call(r, "render_buffer_get", {Text("a")}), a) ||
              Str(Builtin("ptr", {Call(r, "render_buffer_get", {Text("a")})})) == Str(Builtin("ptr", {a})));
  // With no group named, the batch takes the page of the fixture's group "Default", which has
  // exactly one.
  EXPECT_EQ(kfl::real(Member(a, "tex_ref")), tpes_[0].texture) << "Default";
  EXPECT_EQ(kfl::real(Member(a, "shader")), 7);
  EXPECT_TRUE(kfl::is_undefined(Member(a, "uniform_function")));
  EXPECT_TRUE(kfl::is_undefined(Member(a, "matrix")));
  EXPECT_EQ(kfl::real(Member(a, "primitive_type")), 4);
  // Before the load a batch has a byte buffer to write into and no vertex buffer. The load swaps
  // this round: `buffer` becomes -1 once the vertices are frozen.
  EXPECT_EQ(kfl::real(Member(a, "vertex_buffer")), -1);
  EXPECT_TRUE(kfl::truthy(Builtin("buffer_exists", {Member(a, "buffer")})));
  // The arguments run name, group, shader, uniform function, matrix, textured, primitive type.
  // False for the sixth leaves tex_ref at -1, and 5 replaces the default triangle list, 4.
  Value plain = Call(r, "render_buffer_create", {Text("plain"), Value(), Value(), Value(), Value(), false, 5.0});
  EXPECT_EQ(kfl::real(Member(plain, "tex_ref")), -1);
  EXPECT_EQ(kfl::real(Member(plain, "primitive_type")), 5);
  Value own = Call(r, "render_buffer_create", {Text("own"), Text("tg_one"), 16.0, Predicate("lighting_cleanup")});
  EXPECT_EQ(kfl::real(Member(own, "shader")), 16);
  EXPECT_FALSE(kfl::is_undefined(Member(own, "uniform_function")));
  // Counted after the three good batches, each of which holds a byte buffer until the load, so any
  // rise below comes from a refused one.
  const int buffers = LiveBuffers();
  struct Refusal {
    std::vector<Value> args;
    std::string error;
  };
  // Four ways to be refused: a group of two pages, a group that does not exist and so has 0 pages,
  // a name already taken, and a name that is not text.
  const Refusal refusals[] = {
      {{Text("two"), Text("tg_two")}, "ERROR RenderBuffer: Zero or more than one texture page found: 2"},
      {{Text("none"), Text("tg_none")}, "ERROR RenderBuffer: Zero or more than one texture page found: 0"},
      {{Text("a")}, kInvalidName},
      {{5.0}, kInvalidName},
  };
  for (const Refusal& c : refusals) {
    EXPECT_EQ(Error(r, "render_buffer_create", c.args), c.error) << Str(c.args[0]);
    EXPECT_EQ(LiveBuffers(), buffers) << "a refused batch keeps no byte buffer";
  }
  EXPECT_EQ(Count(Member(r, "renderbuffers")), 3);
  Call(r, "pipeline_load");
  EXPECT_TRUE(kfl::truthy(Member(r, "is_loaded")));
  // Loading turns the struct keyed by name into an array, so Count no longer applies to it from
  // here on.
  EXPECT_TRUE(kfl::truthy(Builtin("is_array", {Member(r, "renderbuffers")})));
  EXPECT_EQ(kfl::real(Member(a, "buffer")), -1);
  // The loaded check comes before the name check: the taken "a" and the number 5 now give this
  // error and not the one about an invalid name.
  for (const Value& name : {Text("b"), Text("a"), Value(5.0)}) EXPECT_EQ(Error(r, "render_buffer_create", {name}), kLoaded);
  Call(r, "cleanup");
  // The test's own reference keeps the batch readable after the renderer lets go, which shows that
  // cleanup reset its ids and left none stale.
  EXPECT_EQ(kfl::real(Member(a, "tex_ref")), -1);
  EXPECT_EQ(kfl::real(Member(a, "vertex_buffer")), -1);
}

TEST_F(RendererTest, ALitRendererGivesBatchesItsControllersShaderAndUniforms) {
  Value r = MakeRenderer({1.0, true, false});
  // Passes a uniform function on purpose: the lit renderer must set it aside for the controller's.
  // The note below reads "lighting_shader_set ", where the passed one would have left "cleanup ".
  Value a = Call(r, "render_buffer_create", {Text("a"), Value(), Value(), Predicate("lighting_cleanup")});
  EXPECT_EQ(kfl::real(Member(a, "shader")), 9);
  LightingCalls().clear();
  Value out;
  // Calls the stored method value directly, without a draw, to see which function the batch really
  // holds.
  CallMethodValue(G(), G(), out.raw(), 0, Member(a, "uniform_function").raw(), nullptr);
  EXPECT_EQ(LightingCalls(), "lighting_shader_set ");
  LightingCalls().clear();
  Call(r, "cleanup");
  EXPECT_EQ(LightingCalls(), "cleanup ");
}

TEST_F(RendererTest, DebugTextNamesTheStateAndCounts) {
  Value r = MakeRenderer();
  // These models own their buffers and are not in the cache, so the text reports 3 queued models
  // but 2 vertex buffers, not 5.
  for (int i = 0; i < 3; ++i) Call(r, "model_add", {New("ZModelBufferSprite", {0.0, 0.0})});
  Call(r, "add_vbuff", {Builtin("vertex_create_buffer"), Text("1")});
  Call(r, "add_vbuff", {Builtin("vertex_create_buffer"), Text("2")});
  const std::string tail = "\nRender queue models: 3\nNum Vert. Buff.: 2\nApp. surf. enabled: TRUE";
  struct Case {
    double blend;
    const char* name;
  };
  const Case cases[] = {{0, "bm_normal"}, {1, "bm_add"}, {2, "bm_one"}, {3, "bm_subtract"}};
  for (const Case& c : cases) {
    Builtin("gpu_set_blendmode", {c.blend});
    EXPECT_EQ(Str(Call(r, "get_debug_text")), std::string("\nCull mode: cull_noculling\nBlend mode: ") + c.name +
                                                  "\nAlpha test enable: TRUE\nZ write/test enable: TRUE/TRUE" + tail);
  }
  Builtin("gpu_set_blendmode_ext", {5.0, 5.0});  // none of the four modes: -1
  EXPECT_NE(Str(Call(r, "get_debug_text")).find("\nBlend mode: unknown\n"), std::string::npos);
  Builtin("gpu_set_blendmode", {0.0});
  Builtin("gpu_set_cullmode", {2.0});
  // Switches off writing alone, so the pair must read FALSE/TRUE; one flag printed twice would
  // show.
  Builtin("gpu_set_zwriteenable", {false});
  EXPECT_EQ(Str(Call(r, "get_debug_text")), std::string("\nCull mode: cull_counterclockwise\nBlend mode: bm_normal") +
                                                "\nAlpha test enable: TRUE\nZ write/test enable: FALSE/TRUE" + tail);
  Call(r, "cleanup");
  // The method still answers after cleanup, with the cache counted as empty.
  EXPECT_NE(Str(Call(r, "get_debug_text")).find("\nNum Vert. Buff.: 0\n"), std::string::npos);
}

// Runs the whole life of a level twice, so the second starts from whatever the first left behind,
// and a buffer lost per level shows in the counts.
TEST_F(RendererTest, TwoLevelsEndWithTheBuffersTheyBeganWithAndNothingDeletedTwice) {
  const int live = LiveVertexBuffers();
  const int buffers = LiveBuffers();
  for (int level = 0; level < 2; ++level) {
    SCOPED_TRACE(level);
    Value r = MakeRenderer();
    std::vector<Value> props;
    for (int i = 0; i < 25; ++i) {
      // Frames i % 5 give 25 shells over 5 shared buffers. Together with the 25 models that build
      // their own, the queue reaches 50.
      props.push_back(Prop(2, i % 5, i, 0));
      QueueInit(props.back());
      Call(r, "model_add", {New("ZModelBufferSprite", {0.0, 0.0, Builtin("matrix_build", {double(i), 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})})});
    }
    Call(r, "render_buffer_create", {Text("buffer_scene"), Text("tg_one")});
    for (int i = 0; i < 3; ++i) Call(r, "model_add_static", {New("ZModelBufferSprite", {0.0, 0.0}), Text("buffer_scene")});
    Call(r, "pipeline_load");
    EXPECT_EQ(Count(Member(r, "render_queue")), 50);
    // Same order as the end of a level: first the GPU state goes back, then cleanup releases the
    // buffers.
    Call(r, "pipeline_roomend");
    Call(r, "cleanup");
    EXPECT_EQ(Count(Member(r, "render_queue")), 0);
    EXPECT_EQ(LiveVertexBuffers(), live);
    EXPECT_EQ(LiveBuffers(), buffers);
  }
  EXPECT_EQ(SeenDeletes().dead, 0);
  // Guards the check above: if the recorder saw no deletes at all, zero dead ones would prove
  // nothing.
  EXPECT_GT(SeenDeletes().all, 0);
}

// The x of each queued model as draw() submits it.
std::string& DrawOrder() {
  static std::string order;
  return order;
}
// Reads the world matrix at the moment of the submit; its element 12 is the x each model was built
// with, which serves as the model's number.
void KeepDrawOrder(int, RValue*) {
  DrawOrder() += std::to_string(int(kfl::real(kfl::at(vbuffer_testing::BuiltinOf("matrix_get", {2.0}), 12)))) + " ";
}

// 40 alpha models queued in turn each draw once; run as a child of the next test, it prints
// their draw order.
TEST_F(RendererTest, PrintsItsDrawOrderWhenAsked) {
  // The default fidelity is 2, yet the queue is drawn once and not once per pass, so 40 models
  // give 40 submits and not 80.
  Value r = MakeRenderer();
  for (int i = 0; i < 40; ++i)
    Call(r, "model_add", {New("ZModelBufferSprite", {0.0, 0.0, Builtin("matrix_build", {double(i), 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), 16777215.0, 0.5})});
  Call(r, "pipeline_load");
  {
    // Limited to this block, so submits outside the one draw are not noted.
    const builtin_recorder::BuiltinRecorder submits("vertex_submit", KeepDrawOrder);
    DrawOrder().clear();
    Call(r, "draw");
  }
  std::vector<int> drawn, each(40);
  std::istringstream xs(DrawOrder());
  for (int x; xs >> x;) drawn.push_back(x);
  // Sorting drops the order and leaves the set: compared with 0 to 39, a model missed or drawn
  // twice fails. The order itself is left to the parent test, which reads the unsorted text
  // printed below.
  std::sort(drawn.begin(), drawn.end());
  std::iota(each.begin(), each.end(), 0);
  EXPECT_EQ(drawn, each) << DrawOrder();
  if (std::getenv("KF_RENDERER_PRINT_ORDER")) std::printf("order: %s\n", DrawOrder().c_str());
  Call(r, "cleanup");
}

// Uses two separate processes, because an order that hangs on addresses or hash seeds may repeat
// within one process and still differ between runs.
TEST(RendererRuns, QueuedModelsDrawInTheSameOrderRunAfterRun) {
  // Resolved here and not in the command: inside the shell that popen starts, /proc/self would
  // name the shell.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "KF_RENDERER_PRINT_ORDER=1 '" + self + "' --gtest_filter=RendererTest.PrintsItsDrawOrderWhenAsked 2>/dev/null";
  std::vector<std::string> orders;
  for (int run = 0; run < 2; ++run) {
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    // Ample for the order line: ten one-digit and thirty two-digit numbers, each with a space,
    // come to 110 characters after the "order: " prefix.
    char line[4096];
    while (std::fgets(line, sizeof line, child)) {
      if (std::strncmp(line, "order: ", 7) == 0) out = line + 7;
    }
    // Non-zero if the child's own test failed, so a broken draw is not taken for a stable order.
    EXPECT_EQ(pclose(child), 0);
    orders.push_back(out);
  }
  // One space follows each number, so 40 spaces mean 40 models. Without this, two empty outputs
  // would count as equal.
  EXPECT_EQ(std::count(orders[0].begin(), orders[0].end(), ' '), 40) << orders[0];
  EXPECT_EQ(orders[0], orders[1]);
}

}  // namespace renderer_test

namespace renderer_test {

// The drawing built-ins, noted as they pass to the real ones: "shader_set(7) matrix_set(...) ...".
const char* const kNoted[] = {"shader_set", "shader_reset", "matrix_set", "vertex_submit", "draw_sprite_ext"};
std::string g_noted;
// Values below 1e-9 in size print as 0, so the residue a 90 degree turn leaves in a matrix, or a
// negative zero, does not upset the text comparison.
std::string Number(double d) {
  char b[32];
  std::snprintf(b, sizeof b, "%.10g", std::fabs(d) < 1e-9 ? 0.0 : d);
  return b;
}
// Writes one call as name(arg,arg) and a space. An argument that is neither an array nor a number
// stays "p", since a pointer's value cannot be written into an expected string.
void Note(const char* name, int argc, RValue* args) {
  g_noted += name;
  g_noted += "(";
  for (int i = 0; i < argc; ++i) {
    const Value v(kfl::Ref(&args[i]));
    std::string text = "p";  // a texture pointer
    // Any array is read as a 4 x 4 matrix, up to element 14, so a built-in added to kNoted must
    // not take shorter arrays.
    if (v.kind() == VALUE_ARRAY) {
      // A world matrix: its translation and the z of its y axis (-1 when turned 90 about x).
      text = "[" + Number(kfl::real(kfl::at(v, 12))) + "," + Number(kfl::real(kfl::at(v, 13))) + "," +
             Number(kfl::real(kfl::at(v, 14))) + " yz" + Number(kfl::real(kfl::at(v, 6))) + "]";
    } else if (v.kind() == VALUE_REAL || v.kind() == VALUE_BOOL || v.kind() == VALUE_REF) {
      text = Number(kfl::real(v));
    }
    g_noted += (i ? "," : "") + text;
  }
  g_noted += ") ";
}

class RendererCalls : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    for (const char* name : kNoted)
      noters_.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>(
          name, [name](int argc, RValue* args) { Note(name, argc, args); }));
    g_noted.clear();
  }
  void TearDown() override {
    // The recorders come off before the base fixture is torn down, the reverse of the order in
    // which they went on.
    noters_.clear();
    RendererTest::TearDown();
  }
  // The calls of one drawing, the notes emptied first.
  std::string Noted(const std::function<void()>& draw) {
    g_noted.clear();
    LightingCalls().clear();
    draw();
    // The lighting notes are appended after the drawing notes, so their place in the result says
    // that they ran and how often, not when.
    return g_noted + LightingCalls();
  }
  static constexpr const char* kReset = "matrix_set(2,[0,0,0 yz0]) ";
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> noters_;
};

TEST_F(RendererCalls, SpritesIn3DSetTheirShaderAndMatrixAndResetBoth) {
  Value r = MakeRenderer();
  // MakeRenderer also rebinds the global `renderer`, which names the lit one from here on; the
  // method cases below pick their renderer explicitly.
  Value lit = MakeRenderer({1.0, true, false});
  struct Case {
    const char* what;
    bool lit;
    std::vector<Value> args;
    std::string calls;
  };
  // The method's arguments run sprite, frame, x, y, z, three rotations, three scales, colour,
  // alpha, a flag whose false applies the rotation under shader 7, and the lighting flag. An x
  // scale of -2 reaches draw_sprite_ext as -1: the sign goes to the sprite, not its size.
  const Case cases[] = {
      {"scr_draw_sprite_3d at (10, 20, 5)", false, {},
       "matrix_set(2,[10,20,5 yz-1]) shader_set(7) draw_sprite_ext(0,0,0,0,1,1,0,16777215,1) shader_reset() " +
           std::string(kReset)},
      {"the renderer's, defaults: unrotated under shader 3", false, {0.0, Value(), 10.0, 20.0, 5.0, 90.0, 45.0, 30.0},
       "matrix_set(2,[10,20,5 yz0]) shader_set(3) draw_sprite_ext(0,0,0,0,1,1,0,16777215,1) shader_reset() " +
           std::string(kReset)},
      {"rotated under shader 7", false,
       {0.0, 0.0, 10.0, 20.0, 5.0, 90.0, 0.0, 0.0, -2.0, 1.0, 1.0, 255.0, 0.5, false},
       "matrix_set(2,[10,20,5 yz-1]) shader_set(7) draw_sprite_ext(0,0,0,0,-1,1,0,255,0.5) shader_reset() " +
           std::string(kReset)},
      {"lighting asked of an unlit renderer", false,
       {0.0, 0.0, 1.0, 2.0, 3.0, Value(), Value(), Value(), Value(), Value(), Value(), 65280.0, Value(), Value(), true},
       "matrix_set(2,[1,2,3 yz0]) shader_set(3) draw_sprite_ext(0,0,0,0,1,1,0,65280,1) shader_reset() " +
           std::string(kReset)},
      {"lighting of a lit renderer", true,
       {0.0, 0.0, 1.0, 2.0, 3.0, Value(), Value(), Value(), Value(), Value(), Value(), 65280.0, Value(), Value(), true},
       "matrix_set(2,[1,2,3 yz0]) shader_set(3) draw_sprite_ext(0,0,0,0,1,1,0,255,1) shader_reset() " +
           std::string(kReset) + "calculate_sprite_lighting "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string calls = Noted([&] {
      // An empty argument list marks the case that goes through the global script instead of the
      // renderer's method.
      if (c.args.empty()) Script("scr_draw_sprite_3d", {0.0, 0.0, 10.0, 20.0, 5.0});
      else Call(c.lit ? lit : r, "draw_sprite_3d_ext", c.args);
    });
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(RendererCalls, ABatchDrawsInOneSubmitAndTheQueueUnderOneShader) {
  Value r = MakeRenderer();
  const Value at = Builtin("matrix_build", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value own = Call(r, "render_buffer_create", {Text("own"), Value(), 16.0, Predicate("lighting_cleanup"), at});
  Value bare = Call(r, "render_buffer_create", {Text("bare"), Value(), Value(), Predicate("lighting_cleanup")});
  SetMember(bare, "shader", Value());  // drawn with the current shader: its function is never called
  Call(r, "pipeline_load");
  // Built after the load, because until then vertex_buffer is -1 and the expected text would name
  // no real buffer.
  const std::string ownSubmit = "vertex_submit(" + Str(Member(own, "vertex_buffer")) + ",4," + std::to_string(tpes_[0].texture) + ") ";
  const std::string bareSubmit = "vertex_submit(" + Str(Member(bare, "vertex_buffer")) + ",4," + std::to_string(tpes_[0].texture) + ") ";
  EXPECT_EQ(Noted([&] { Call(own, "draw"); }),
            "shader_set(16) matrix_set(2,[1,2,3 yz0]) " + ownSubmit + kReset + "shader_reset() cleanup ");
  // With neither shader nor matrix of its own, a batch leaves both as they are and issues just the
  // submit.
  EXPECT_EQ(Noted([&] { Call(bare, "draw"); }), bareSubmit);
  // Two passes of both batches (the bare one raised by 0.5 in the second), then the queue.
  Value m = New("ZModelBufferSprite", {0.0, 0.0, Builtin("matrix_build", {4.0, 5.0, 6.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  Call(r, "model_add", {m});
  const std::string calls = Noted([&] { Call(r, "draw"); });
  const std::string ownPass = "shader_set(16) matrix_set(2,[1,2,3 yz0]) " + ownSubmit + kReset + "shader_reset() ";
  std::string passes;
  // The order of the batches in the loaded array is read and not assumed, so the expected text
  // holds whichever comes first.
  const bool ownFirst = Same(kfl::at(Member(r, "renderbuffers"), 0), own);
  // Fidelity 2 gives the z offsets 0 / 2 = 0 and 1 / 2 = 0.5, each set as the world matrix before
  // the batches of that pass.
  for (const char* pass : {"[0,0,0 yz0]", "[0,0,0.5 yz0]"}) {
    passes += "matrix_set(2," + std::string(pass) + ") ";
    passes += ownFirst ? ownPass + bareSubmit : bareSubmit + ownPass;
  }
  const std::string queue = "shader_set(7) matrix_set(2,[4,5,6 yz0]) vertex_submit(" + Str(Member(m, "vertex_buffer")) +
                            ",4,p) shader_reset() " + kReset;
  EXPECT_EQ(calls.substr(0, passes.size()), passes);
  // Two notes, one for each pass of `own`. Had the function of `bare` run as well, there would be
  // four.
  EXPECT_EQ(calls.substr(passes.size()), queue + "cleanup cleanup ");
  Call(r, "cleanup");
}

}  // namespace renderer_test
