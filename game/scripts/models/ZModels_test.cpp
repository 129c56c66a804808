// The script file "ZModels" driven as the game's props drive it: placing models, the sprite
// model's world matrix and colour, buffer ownership and clean-up, and the geometry of the
// sprite, stack and empty models read back from the buffers they froze.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/scripts/models/ModelTestSupport.h"

namespace zmodels_test {

using kfl::Value;
using vbuffer_testing::Vertex;

// Works like a prop: make a model, build it, then look at its members, its buffer and the lines it
// logged.
class ZModelsTest : public model_testing::Models {
 protected:
  static Value U() { return kfl::undefined(); }
  // Gives the buffer id, or -1 when the model holds none.
  Value Vb(const Value& model) { return Member(model, "vertex_buffer"); }
  // Takes the model itself and returns a copy of what its present buffer froze, so it has to be
  // called after the build it is meant to check.
  std::vector<Vertex> FrozenOf(const Value& model) { return model_testing::Frozen()[kfl::to_int(Vb(model))]; }
  // Counts the notices logged by the base clean-up since the lines were last cleared.
  int InfoLines() {
    return int(LinesStarting("INFO ZParent.cleanup: Cleanup function not overwritten in inherited struct").size());
  }
};

// ---------------------------------------------------------------- the model base

TEST_F(ZModelsTest, BaseHoldsANewIdentityAndSharesAGivenArray) {
  Value a = New("ZModelParent");
  Value b = New("ZModelParent");
  EXPECT_EQ(Show(Member(a, "sprite")), "-1");
  EXPECT_EQ(Show(Member(a, "subimg")), "0");
  EXPECT_EQ(Show(Member(a, "is_in_render_queue")), "false");
  EXPECT_EQ(Elements(Member(a, "matrix")), Identity());
  // Default matrices are separate arrays, whereas an array passed in is kept as it is, as the next
  // steps show.
  EXPECT_FALSE(Same(Member(a, "matrix"), Member(b, "matrix")));

  Value m = Builtin("matrix_build_identity");
  Value p = New("ZModelParent", {-1.0, 0.0, m});
  Value q = New("ZModelParent", {-1.0, 0.0, m});
  // Writes the position into the array in place. Since q was built on the same array, q moves as
  // well, and element 13, the y translation, reads 5 there.
  Call(p, "set_position", {4.0, 5.0, 6.0});
  EXPECT_EQ(Show(kfl::at(Member(q, "matrix"), 13)), "5");
  EXPECT_TRUE(Same(Member(q, "matrix"), m));
  // Gives p a new array instead of refilling the old one, which ends the sharing: the later move
  // to 7, 8, 9 leaves element 12 of the old array at 4.
  Call(p, "set", {1.0});
  EXPECT_FALSE(Same(Member(p, "matrix"), m));
  Call(p, "set_position", {7.0, 8.0, 9.0});
  EXPECT_EQ(Show(kfl::at(m, 12)), "4") << "a set model no longer moves the array it was built on";
  // Stores the given array, not a copy, so the two models move together from here on.
  Call(q, "set_matrix", {Member(p, "matrix")});
  EXPECT_TRUE(Same(Member(q, "matrix"), Member(p, "matrix")));
}

TEST_F(ZModelsTest, SetBuildsFromPositionRotationAndScale) {
  // Nine optional values: position, rotation, scale. A missing or undefined one counts as 0 for
  // position and rotation and as 1 for scale, so the last case gives only z 5 and a z scale of 2.
  struct Case {
    std::vector<Value> args;
    std::vector<double> want;
  } cases[] = {
      {{}, Identity()},
      {{10.0, 20.0, 30.0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
      {{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 3.0, 4.0}, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {{U(), U(), 5.0, U(), U(), U(), U(), U(), 2.0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 5, 1}},
  };
  for (const Case& c : cases) {
    Value model = New("ZModelSprite");
    Call(model, "set", c.args);
    EXPECT_EQ(Elements(Member(model, "matrix")), c.want) << c.args.size() << " values";
  }
}

TEST_F(ZModelsTest, MultiplyAppliesTheOtherMatrixAfterTheModels) {
  Value model = New("ZModelParent", {-1.0, 0.0, Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0})});
  // The model is scaled by 2 and then moved by 1, 2, 3, so the translation stays as given. In the
  // opposite order it would be doubled to 2, 4, 6.
  Call(model, "multiply_matrix", {Builtin("matrix_build", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  EXPECT_EQ(Elements(Member(model, "matrix")), (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));
  // set_position on a turned, scaled matrix touches the translation only
  Value turned = New("ZModel", {-1.0, 0.0, Builtin("matrix_build", {1.0, 1.0, 1.0, 30.0, 40.0, 50.0, 2.0, 3.0, 4.0})});
  // A copy of the elements from before the move. Only the three translation entries are then
  // edited, so a change to any rotation or scale entry fails the comparison.
  std::vector<double> want = Elements(Member(turned, "matrix"));
  Call(turned, "set_position", {-1.0, -2.0, -3.0});
  want[12] = -1, want[13] = -2, want[14] = -3;
  EXPECT_EQ(Elements(Member(turned, "matrix")), want);
}

TEST_F(ZModelsTest, BaseCleanupLogsOncePerCallAndZModelRefusesToDraw) {
  for (const char* ctor : {"ZModelParent", "ZModel", "ZModelSprite"}) {
    // Starts each type from an empty log, or lines from the type before would be counted.
    model_testing::Lines().clear();
    Value model = New(ctor);
    Call(model, "cleanup");
    EXPECT_EQ(InfoLines(), 1) << ctor;
    // The notice is repeated on every call; the base clean-up keeps no record of having run.
    Call(model, "cleanup");
    EXPECT_EQ(InfoLines(), 2) << ctor;
  }
  EXPECT_EQ(Error(New("ZModel"), "draw"), "ERROR ZModel.draw: Cannot draw ZModel directly as no sprite or buffer is set");
  EXPECT_EQ(Error(New("ZModel"), "draw", {false}),
            "ERROR ZModel.draw: Cannot draw ZModel directly as no sprite or buffer is set");
}

// ---------------------------------------------------------------- the sprite model

TEST_F(ZModelsTest, SpriteModelDefaultsAndSetSprite) {
  Value model = New("ZModelSprite");
  EXPECT_EQ(Show(Member(model, "sprite")), "-1");
  EXPECT_EQ(Show(Member(model, "subimg")), "0");
  EXPECT_EQ(Elements(Member(model, "matrix")), Identity());
  EXPECT_EQ(Show(Member(Member(model, "col"), "bgr")), "16777215");
  EXPECT_EQ(Show(Member(Member(model, "col"), "a")), "1");
  Value tinted = New("ZModelSprite", {0.0, 0.0, U(), 255.0, 0.5});
  EXPECT_EQ(Show(Member(Member(tinted, "col"), "bgr")), "255");
  EXPECT_EQ(Show(Member(Member(tinted, "col"), "a")), "0.5");
  Call(model, "set_sprite", {1.0});
  EXPECT_EQ(Show(Member(model, "sprite")), "1");
  // The frame is taken as passed, so leaving it out stores undefined rather than 0 or the former
  // frame. Callers that need a frame number have to give one.
  EXPECT_EQ(Show(Member(model, "subimg")), "undefined");
}

TEST_F(ZModelsTest, DrawLeavesTheModelsMatrixOnlyWhenAskedNotToReset) {
  const Value at = Builtin("matrix_build", {5.0, 6.0, 7.0, 0.0, 0.0, 30.0, 1.0, 1.0, 1.0});
  // The identity is what the world matrix returns to after a draw that resets it.
  const Value inv = Builtin("matrix_build_identity");
  for (const char* ctor : {"ZModelSprite", "ZModelBufferSprite"}) {
    Value model = New(ctor, {0.0, 0.0, at});
    // Only this type draws from a vertex buffer, so it has to be built first; the plain sprite
    // model has nothing to build.
    if (std::string(ctor) == "ZModelBufferSprite") Call(model, "create_vertex_buffer");
    Call(model, "draw", {false});
    EXPECT_EQ(Elements(WorldMatrix()), Elements(at)) << ctor;
    Call(model, "draw");
    EXPECT_EQ(Elements(WorldMatrix()), Elements(inv)) << ctor;
    // Puts the model's matrix back in place first, so that the explicit true below has something
    // to reset and cannot pass on the state left by the draw before.
    Call(model, "draw", {false});
    Call(model, "draw", {true});
    EXPECT_EQ(Elements(WorldMatrix()), Elements(inv)) << ctor;
  }
}

// ---------------------------------------------------------------- buffer models

TEST_F(ZModelsTest, BufferModelDefaultsAndTheTextureLine) {
  for (const char* ctor : {"ZModelBuffer", "ZModelBufferHeightmap"}) {
    Value model = New(ctor);
    EXPECT_EQ(Show(Member(model, "sprite")), "-1") << ctor;
    EXPECT_EQ(Show(Member(model, "subimg")), "0") << ctor;
    EXPECT_EQ(Elements(Member(model, "matrix")), Identity()) << ctor;
    EXPECT_EQ(Show(Member(model, "primitive")), "4") << ctor;
    EXPECT_EQ(Show(Member(model, "vertex_buffer")), "-1") << ctor;
    EXPECT_EQ(Show(Member(model, "is_vbuff_shared")), "false") << ctor;
    EXPECT_TRUE(kfl::eq(Member(model, "texture"), Builtin("ptr", {0.0})) && Member(model, "texture").kind() == VALUE_PTR)
        << ctor;
    EXPECT_EQ(Show(Member(model, "tex_w")), "0") << ctor;
    EXPECT_EQ(Show(Member(model, "tex_h")), "0") << ctor;
  }
  // None of the models so far has a sprite, and the line is logged only when there is a texture to
  // name.
  EXPECT_TRUE(LinesStarting("ZModelBuffer texture: ").empty());
  EXPECT_EQ(Show(Member(New("ZModelBufferHeightmap", {U(), U(), U(), U(), U(), 5.0}), "primitive")), "5");

  Value textured = New("ZModelBuffer", {0.0});
  const std::vector<std::string> lines = LinesStarting("ZModelBuffer texture: ");
  ASSERT_EQ(lines.size(), 1u);
  // The expected text is made from the engine's own pointer, because its printed form is not
  // fixed.
  EXPECT_EQ(lines[0], "ZModelBuffer texture: " + Show(Builtin("string", {Builtin("sprite_get_texture", {0.0, 0.0})})));
  EXPECT_TRUE(kfl::eq(Member(textured, "texture"), Builtin("sprite_get_texture", {0.0, 0.0})));
  EXPECT_EQ(Show(Member(textured, "tex_w")), Show(Builtin("texture_get_texel_width", {Member(textured, "texture")})));
  EXPECT_EQ(Show(Member(textured, "tex_h")), Show(Builtin("texture_get_texel_height", {Member(textured, "texture")})));
  New("ZModelSpriteStack", {2.0});
  New("ZModelBufferSprite", {1.0});
  // One line from each of the three textured models: the stack and the sprite buffer pass through
  // the same base constructor.
  EXPECT_EQ(LinesStarting("ZModelBuffer texture: ").size(), 3u);
}

TEST_F(ZModelsTest, ASpriteWithoutAPageEntryIsRefusedByEveryBufferModel) {
  // Sprite 3: one frame that lies on no page, so its texture is the invalid pointer.
  Sprite_Resize(4);
  auto* s = new CSprite();
  s->m_name = "spr_nowhere";
  s->m_width = 8;
  s->m_height = 8;
  s->m_frameCount = 1;
  Sprite_Set(3, s);
  // The refusal comes from the constructor, so no model exists afterwards. All four types report
  // the base type's name in the message.
  for (const char* ctor : {"ZModelBuffer", "ZModelBufferHeightmap", "ZModelSpriteStack", "ZModelBufferSprite"})
    EXPECT_EQ(NewError(ctor, {3.0}), "ERROR ZModelBuffer: Invalid or null texture pointer found") << ctor;
  // The pointer is checked before the line is logged.
  EXPECT_TRUE(LinesStarting("ZModelBuffer texture: ").empty());
}

TEST_F(ZModelsTest, CleanupDeletesOwnedBuffersAndSharedOnesOnlyWhenForced) {
  Value owner = Call(New("ZModelBufferSprite", {0.0}), "create_vertex_buffer");
  const Value first = Vb(owner);
  ASSERT_TRUE(VertexBufferLive(first));
  Call(owner, "cleanup");
  EXPECT_FALSE(VertexBufferLive(first));
  // Resetting the id matters because ids are reused; a kept one could later name another model's
  // buffer.
  EXPECT_EQ(Show(Vb(owner)), "-1");
  // The freed id goes to the next buffer; a second clean-up of the stale model leaves it alive.
  Value next = Call(New("ZModelBufferSprite", {0.0}), "create_vertex_buffer");
  // The case depends on the id being reused. If the new buffer had another id, the second clean-up
  // would prove nothing, so the test stops here.
  ASSERT_EQ(Show(Vb(next)), Show(first));
  Call(owner, "cleanup");
  EXPECT_TRUE(VertexBufferLive(Vb(next)));

  Value sharer = New("ZModelBuffer", {0.0});
  EXPECT_TRUE(kfl::eq(Call(sharer, "set_vertex_buffer", {Vb(next), true}), sharer));
  // The sharer leaves the buffer alone, as it belongs to the other model.
  Call(sharer, "cleanup");
  EXPECT_TRUE(VertexBufferLive(Vb(next)));
  // Forcing deletes it for everyone: the owner still holds the id, but the buffer behind it is
  // gone.
  Call(sharer, "cleanup", {true});
  EXPECT_FALSE(VertexBufferLive(Vb(next)));
  EXPECT_EQ(Show(Vb(sharer)), "-1");
}

TEST_F(ZModelsTest, SetVertexBufferDeletesAnOwnedPredecessorOnly) {
  const Value a = Script("vertex_buffer_create_sprite", {0.0});
  const Value b = Script("vertex_buffer_create_sprite", {0.0});
  const Value c = Script("vertex_buffer_create_sprite", {0.0});
  Value model = New("ZModelBuffer");
  Call(model, "set_vertex_buffer", {a});
  // The new buffer's flag says nothing about the old one. Buffer a was set without the flag, so it
  // is owned and deleted although b arrives as shared.
  Call(model, "set_vertex_buffer", {b, true});
  EXPECT_FALSE(VertexBufferLive(a)) << "owned predecessor";
  Call(model, "set_vertex_buffer", {c});
  EXPECT_TRUE(VertexBufferLive(b)) << "shared predecessor";
  EXPECT_EQ(Show(Vb(model)), Show(c));
  // The flag follows each call and goes back to false when left out, so c is owned even though b
  // was not.
  EXPECT_EQ(Show(Member(model, "is_vbuff_shared")), "false");
}

TEST_F(ZModelsTest, BuildingAgainReplacesTheOwnedBufferWithoutALeak) {
  struct Case {
    const char* ctor;
    std::vector<Value> args;
  } cases[] = {{"ZModelBufferSprite", {1.0}}, {"ZModelSpriteStack", {2.0}}, {"ZModelBufferHeightmap", {}}};
  for (const Case& c : cases) {
    Value model = New(c.ctor, c.args);
    EXPECT_TRUE(kfl::eq(Call(model, "create_vertex_buffer"), model)) << c.ctor;
    // Taken with one buffer built, so the second build must release one for each it makes.
    const int live = LiveVertexBuffers();
    Call(model, "create_vertex_buffer");
    EXPECT_EQ(LiveVertexBuffers(), live) << c.ctor;
    EXPECT_TRUE(VertexBuffer_Get(kfl::to_int(Vb(model)))->frozen) << c.ctor;
    Call(model, "cleanup");
    EXPECT_EQ(LiveVertexBuffers(), live - 1) << c.ctor;
  }
  // A shared buffer is not the model's to delete when it builds its own.
  const Value cached = Script("vertex_buffer_create_sprite", {0.0});
  Value model = New("ZModelBufferSprite", {0.0});
  // The cached buffer may serve several models, so the build below has to drop it without deleting
  // it.
  Call(model, "set_vertex_buffer", {cached, true});
  Call(model, "create_vertex_buffer");
  EXPECT_TRUE(VertexBufferLive(cached));
}

TEST_F(ZModelsTest, TheBaseWriterThrowsAndAFailedBuildKeepsTheBuffer) {
  const std::string refused = "ERROR write_to_buffer called from ZModel - use a child struct!";
  const Value b = Builtin("buffer_create", {1.0, 1.0, 1.0});
  for (const char* ctor : {"ZModelBuffer", "ZModelBufferHeightmap"})
    EXPECT_EQ(Error(New(ctor), "write_to_buffer", {b, Builtin("matrix_build_identity")}), refused) << ctor;
  Value model = New("ZModelBuffer");
  const Value vb = Script("vertex_buffer_create_sprite", {0.0});
  Call(model, "set_vertex_buffer", {vb});
  // Building goes through the model's own writer, and the base writer throws. The buffer set above
  // survives because it is replaced only once the new geometry is written.
  EXPECT_EQ(Error(model, "create_vertex_buffer"), refused);
  EXPECT_EQ(Show(Vb(model)), Show(vb));
  EXPECT_TRUE(VertexBufferLive(vb));
}

// ---------------------------------------------------------------- geometry

TEST_F(ZModelsTest, SpriteBufferIsTheFramesQuadAroundItsOrigin) {
  Value model = New("ZModelBufferSprite", {1.0, 0.0});
  EXPECT_TRUE(kfl::eq(Call(model, "create_vertex_buffer"), model));
  const std::vector<Vertex> vs = FrozenOf(model);
  // One quad as two triangles.
  ASSERT_EQ(vs.size(), 6u);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (const Vertex& v : vs)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v.p[k]), hi[k] = std::max(hi[k], v.p[k]);
  // x runs from -16 to 16 and y from -16 to 0 at height 0: the origin lies in the middle of the
  // quad's bottom edge, so the sprite stands on the model's position.
  EXPECT_EQ((std::vector<float>{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}), (std::vector<float>{-16, -16, 0, 16, 0, 0}));
  EXPECT_EQ(Show(Call(model, "write_to_buffer", {Builtin("buffer_create", {1.0, 1.0, 1.0}), U()})), "undefined");
}

TEST_F(ZModelsTest, SpriteBufferFrameLeftOutIsAWholeFrameOfTheSprite) {
  // The caller names no frame, so a single model would show just one pick out of 0 to 4. Twenty
  // models give the range check more to go on.
  for (int i = 0; i < 20; ++i) {
    Value model = New("ZModelBufferSprite", {2.0});
    const double subimg = kfl::real(Member(model, "subimg"));
    EXPECT_EQ(subimg, std::floor(subimg));
    EXPECT_GE(subimg, 0);
    EXPECT_LE(subimg, 4);
    // The texture has to belong to the frame that was picked, not to frame 0.
    EXPECT_TRUE(kfl::eq(Member(model, "texture"), Builtin("sprite_get_texture", {2.0, subimg})));
    Call(model, "create_vertex_buffer");
    EXPECT_EQ(Show(Member(model, "subimg")), Show(Value(subimg))) << "fixed for the model's life";
  }
  EXPECT_EQ(Show(Member(New("ZModelBufferSprite", {0.0}), "subimg")), "0");
  // Without a frame the constructor asks for the sprite's frame count, which the engine refuses
  // for sprite -1. Naming a frame skips that question, so the model below is accepted with no
  // texture.
  EXPECT_EQ(NewError("ZModelBufferSprite"), "sprite_get_number argument 1 invalid reference to (sprite)");
  Value none = New("ZModelBufferSprite", {-1.0, 0.0});
  EXPECT_EQ(Show(Member(none, "tex_w")), "0");
}

TEST_F(ZModelsTest, StackLayersRiseFromTheLastFrameWithFrameZerosTexture) {
  Value stack = New("ZModelSpriteStack", {2.0, U(), U(), U(), 2.0});
  EXPECT_EQ(Show(Member(stack, "layer_spacing")), "2");
  EXPECT_EQ(Show(Member(stack, "subimg")), "0");
  EXPECT_TRUE(kfl::eq(Member(stack, "texture"), Builtin("sprite_get_texture", {2.0, 0.0})));
  Call(stack, "create_vertex_buffer");
  const std::vector<Vertex> vs = FrozenOf(stack);
  // Five frames, one layer each, with six vertices to a layer.
  ASSERT_EQ(vs.size(), 30u);
  // A small lift above the model's height, somewhere from 0.01 to 0.1. It is read from the first
  // vertex because it is not known beforehand, and the loop checks that all layers share it.
  const double j = vs[0].p[2];
  EXPECT_GE(j, 0.01 - 1e-6);
  EXPECT_LE(j, 0.1 + 1e-6);
  for (int layer = 0; layer < 5; ++layer) {
    // The smallest u of a layer's quad is the left edge of its frame, which identifies the frame.
    float umin = 1;
    for (int k = 0; k < 6; ++k) {
      const Vertex& v = vs[size_t(layer * 6 + k)];
      EXPECT_NEAR(v.p[2], 2 * layer + j, 1e-5) << "layer " << layer;
      umin = std::min(umin, v.uv[0]);
    }
    // A frame is an eighth of the page wide. Layer 0 shows frame 4 and begins at 0.5, layer 4
    // shows frame 0 and begins at 0, so the frame order runs against the height.
    EXPECT_NEAR(umin, (4 - layer) / 8.0, 1e-6) << "layer " << layer << " shows frame " << 4 - layer;
  }
}

TEST_F(ZModelsTest, StackWrittenWithAMatrixTakesItsHeightOut) {
  Value stack = New("ZModelSpriteStack", {2.0});
  Value m = Builtin("matrix_build", {0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  // The same matrix is used twice. The first write starts at its height of 10 and sets that
  // element to 0 in the caller's array, so the second write starts at 0. A caller that needs the
  // height again has to restore it or pass a new matrix.
  for (double base : {10.0, 0.0}) {
    Value b = Builtin("buffer_create", {1.0, 1.0, 1.0});
    EXPECT_EQ(Show(Call(stack, "write_to_buffer", {b, m})), "undefined");
    EXPECT_EQ(Show(kfl::at(m, 14)), "0");
    const int bytes = kfl::to_int(Builtin("buffer_tell", {b}));
    ASSERT_EQ(bytes, 30 * 36);
    std::vector<Vertex> vs(30);
    std::memcpy(vs.data(), Buffer_Get(kfl::to_int(b))->Data(), 30 * 36);
    EXPECT_GE(vs[0].p[2], base + 0.01 - 1e-5) << base;
    EXPECT_LE(vs[0].p[2], base + 0.1 + 1e-5) << base;
    // The last vertex belongs to the fifth layer, four steps of the default spacing 1 above the
    // first.
    EXPECT_NEAR(vs[29].p[2], vs[0].p[2] + 4, 1e-5) << base;
    Builtin("buffer_delete", {b});
  }
  // The height is taken out by index, so a transform that is not an array is refused.
  EXPECT_EQ(Error(stack, "write_to_buffer", {Builtin("buffer_create", {1.0, 1.0, 1.0}), 3.0}),
            "trying to index variable that is not an array");
}

TEST_F(ZModelsTest, HeightmapBuildsAFrozenEmptyBufferAndReadsNoTransform) {
  Value model = New("ZModelBufferHeightmap");
  Value m = Builtin("matrix_build", {0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  EXPECT_TRUE(kfl::eq(Call(model, "create_vertex_buffer", {m}), model));
  Buffer_Vertex* vb = VertexBuffer_Get(kfl::to_int(Vb(model)));
  ASSERT_NE(vb, nullptr);
  EXPECT_TRUE(vb->frozen);
  // Frozen with no vertices: the build succeeds and gives a valid id, but there is nothing to
  // draw.
  EXPECT_EQ(vb->vertexCount, 0);
  // Unlike the stack, this build leaves the caller's matrix as it was.
  EXPECT_EQ(Show(kfl::at(m, 14)), "10");
  // Drawing the empty buffer must still run through and reset the world matrix.
  Call(model, "draw");
  EXPECT_EQ(Elements(WorldMatrix()), Identity());
}

}  // namespace zmodels_test
