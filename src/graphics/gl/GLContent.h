#pragma once
// What the OpenGL device knows of its targets' contents: the rectangles outside which a target
// holds the colour of its last whole clear, the rectangle arithmetic they need, the one depth and
// stencil value a buffer holds, and what a draw or clear need not send because of them. Private
// to the device's files.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLTexture.h"

class GLStateCache;
class GLTargets;

GpuRect GLContent_Intersect(const GpuRect& a, const GpuRect& b);
// The smallest rectangle holding both (either alone when the other is empty).
GpuRect GLContent_Union(const GpuRect& a, const GpuRect& b);
int64_t GLContent_Area(const GpuRect& r);
// Adds a rectangle to those outside which a texture holds its clear colour: merged with every
// one it overlaps or nears, or, all being taken, with the one it grows least.
void GLContent_Add(GLTexture* t, GpuRect r);
// What a user program's text is taken to say (the game shaders each of these takes: GamePins).
// What a vertex stage's depth is computed by (GLProgramNote::vertexHash).
uint64_t GLContent_PlacingHash(const std::string& vs);
// Whether a fragment stage's text may leave a fragment out or write another depth than its
// place's (GLProgramNote::mayDiscard): "discard" or "gl_FragDepth" anywhere, comments too.
bool GLContent_MayDiscard(const std::string& fs);
// Whether a fragment stage's text may read where the fragment lies (GLProgramNote::
// readsFragCoord): "gl_FragCoord" anywhere, comments too.
bool GLContent_ReadsFragCoord(const std::string& fs);

// What a user program's sources say.
struct GLProgramNote {
  uint64_t vertexHash = 0;
  bool placesAsGiven = false, mayDiscard = true;
  std::string label;
  bool readsFragCoord = false;  // sees where a cell lies: draws into the target's own texture
  bool opaque = false;          // alpha 1 wherever it writes (Shader_FragmentStageWritesOpaque)
};

// The program drawing now and the textures it samples, as the device sets them.
struct GLDrawingProgram {
  int user = 0;                          // the user program drawing now; 0 for a built-in
  GpuProgramOutput output;               // what the user program is known to output
  std::vector<GLProgramNote> notes;      // by user program: what its sources say
  GLTexture* stages[8] = {};             // the texture bound to each stage
  // What is known of the user program drawing now; null for none or one not noted.
  const GLProgramNote* Note() const {
    return user > 0 && size_t(user) < notes.size() ? &notes[size_t(user)] : nullptr;
  }
};

// Where a draw's vertices land, as far as the built-in pairs and programs that place as
// given put them (width -1: not known), and what follows from it.
struct GLPlaced {
  GpuRect screen = {0, 0, -1, -1};
  uint64_t flatKey = 0;  // the one depth it writes, keyed by how it is computed (0: not one)
  float flatZ = 0;
  bool coversTarget = false;  // two triangles over the whole target
  bool uvInside = false;      // every texture coordinate in the unit square
  // Texture coordinates u = ua * x + ub and v = va * y + vb on the screen (ua or va 0: not so).
  double ua = 0, ub = 0, va = 0, vb = 0;
};

class GLKnownContent {
 public:
  GLKnownContent(GLStateCache& glState, GLTargets& targets, const GLDrawingProgram& drawing)
      : glState_(glState), targets_(targets), drawing_(drawing) {}
  GLKnownContent(const GLKnownContent&) = delete;
  GLKnownContent& operator=(const GLKnownContent&) = delete;

  GLPlaced Place(int topology, const GpuVertexElement* elements, int elementCount, int stride, const void* vertices,
                 int count, GpuBuiltinShader shader, const GpuDrawState& state) const;
  // The scissors (Scissors(), none: nothing to draw) a draw of a user program of known output
  // needs: fragments outside them can only sample zero texels of a texture whose contents are
  // known, or have no alpha, and blend nothing onto what is there (nor write other depth).
  bool ScissorToContent(const GLPlaced& placed, const GpuDrawState& state);
  const std::vector<GpuRect>& Scissors() const { return scissors_; }
  // What a whole clear need not send: colour, depth and stencil the target already holds
  // everywhere.
  GLbitfield ClearNeeded(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area) const;
  // Whether a clear's depth can be kept back: a whole clear of a depth buffer of its own (not a
  // cell's, not multisampled) is written only when a draw or read needs it, so that a target
  // whose depth nothing tests (or whose test is known to pass) never spends a pass on it.
  bool KeepsDepthClearBack(GLbitfield mask, const GpuRect* area) const;
  // Before a draw with a depth buffer kept back: a flat draw whose test passes at every
  // fragment reads no depth. Drawn without the test when it writes none; with the test always
  // passing when it writes the whole buffer, unscissored (the same depths, and the clear kept
  // back is then never needed). Any other draw gets the clear first. True when GL's depth test
  // was changed.
  bool DepthTestBehind(const GpuDrawState& state, const GLPlaced& placed, bool scissored);
  // A draw whose program writes alpha 1, blended so that the source weighs 1 and the
  // destination 0, into 8-bit targets: the source exactly, so drawn without blending and the
  // rasteriser reads no destination. True when GL's blending was changed.
  bool BlendOffWhenOpaque(const GpuDrawState& state);
  // The one colour target bound when it holds `rgba` everywhere outside its few rectangles of
  // content, and these cover less than most of it; else null.
  const GLTexture* HoldsColourOutsideContent(const float rgba[4]) const;
  void NoteClear(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area);
  // After a draw: what its colour reached (`count` rectangles of `bounds`, the whole target when
  // null) and its depth.
  void NoteDrawn(const GpuRect* bounds, int count, const GpuDrawState* state, const GLPlaced& placed);

 private:
  static constexpr int kPlacedMost = 4096;

  // Whether a fragment of zero colour (`alphaOnly`: of zero alpha) leaves the target as it was.
  bool BlendsNothing(const GLPlaced& placed, const GpuDrawState& state, bool alphaOnly) const;
  // Whether a draw's fragments all reach the depth test: no discard, alpha test, stencil,
  // culling or lines.
  bool EveryFragment(const GpuDrawState& state) const;

  GLStateCache& glState_;             // what GL holds (the depth test and blending a draw leaves out)
  GLTargets& targets_;                // the targets drawn into, their viewport
  const GLDrawingProgram& drawing_;   // the program drawing now and its stages' textures
  std::vector<GpuRect> scissors_;     // ScissorToContent's
  mutable std::vector<double> placedScratch_;  // storage for where a draw's vertices land
};
