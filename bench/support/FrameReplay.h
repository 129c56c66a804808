#pragma once
// The plain drawing baseline: one frame's calls to the graphics device, recorded by a wrapper
// around the display's device, drawn again with plain OpenGL on the same context.
//
// What a frame records: render targets (colour and depth), viewports, clears, the device's own
// quads, vertex draws from the stream and from static vertex buffers with their layouts, the
// built-in shader pair and state of each draw (matrices, fog, alpha test, lights, blending,
// depth, stencil, culling, fill, samplers), user programs with their sources, constant buffers
// (their binds and uploads), texture binds and texture uploads made during the frame. Every
// texture the frame touches is copied (all its levels, and its depth and stencil buffer) when
// the frame first touches it, and the back buffer as the frame starts. Left out: read-backs (they draw nothing), the scissor
// rectangle (the device never enables the scissor test for draws) and multisampled storage.
//
// Use: FrameRecorder::Install() before the game starts (before its device is made), Arm(),
// run frames until Done(); then FrameReplay replay(recorder), replay.Prepare() once, and
// replay.Submit() as often as wanted (the device's Finish() after it for the GPU's time);
// replay.ReadPixels() against recorder.FramePixels(). Recording copies textures: the recorded
// frame itself is slower than the others.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FrameRecording;

// Wraps the running game's graphics device (the headless OpenGL one) so that one frame's device
// calls can be recorded: Arm() records from the next frame's start to its Present.
class FrameRecorder {
 public:
  // The recorder, its wrapper put around every device the display makes from now on: to be
  // called before the game starts. A device made before stays unwatched (its frozen vertex
  // buffers are its own), and no frame of it is recorded.
  static FrameRecorder& Install();
  // Armed between frames, the next frame is recorded; armed inside a frame, the one after it.
  // A new recording replaces the last.
  void Arm();
  bool Done() const;
  // The texture copies of the recorded frame given up (most of its memory: a copy of every
  // texture and target it touched): once its replays are prepared, or when none will be. A
  // replay prepared from it afterwards fails.
  void DropTexels();
  // Draws of the recorded frame: vertex draws, vertex-buffer draws and the device's quads.
  size_t DrawCount() const;
  // Vertices the recorded frame's draws hand to the device.
  size_t VertexCount() const;
  // User programs and textures (the back buffer among them) the recorded frame uses.
  size_t ProgramCount() const;
  size_t TextureCount() const;
  // What the replay cannot draw as the frame did: draws with a user program or a static
  // vertex buffer the recorder never saw made, and textures whose texels could not be read.
  size_t UnknownCount() const;
  // The game's own picture of the recorded frame: its back buffer at Present, top row first,
  // RGBA8 (red in the low byte). False before a frame is done.
  bool FramePixels(std::vector<uint32_t>& out, int& w, int& h) const;

  const FrameRecording& Recording() const { return *recording_; }

 private:
  FrameRecorder();
  std::unique_ptr<FrameRecording> recording_;
};

// The recorded frame replayed with plain GL on the same context (one buffer and one program
// per shader as bench/support/RawGLQuads.h does): Prepare() once (programs, buffers, textures copied),
// Submit() issues the frame's GL calls, ReadPixels the result (top row first, RGBA8). The GL
// state the device relies on is kept across each call.
// One call of a replayed frame timed on its own (the GPU finished after it): where the
// software rasteriser's time goes. `target` is the recorded colour texture drawn into (-1: the
// back buffer), `vertices` those a draw hands over.
struct FrameReplayOpCost {
  size_t op = 0;
  const char* kind = "";
  int target = -1, width = 0, height = 0, vertices = 0;
  int program = -1;  // a draw's user program, in the order the recording met them (-1: built-in)
  double ms = 0;
};

// How the probed draws of a replay are drawn: through a scissor of one pixel (their vertex work
// without nearly all of their fragments); with a user program's fragment stage replaced by one
// constant colour (rasterising, depth and blending without the shading); with the minifying
// filters of single-level textures set without mipmapping (no level of detail to compute).
enum class FrameReplayProbe { kScissored, kFlatFragments, kSingleLevelFilters };

class FrameReplay {
 public:
  explicit FrameReplay(const FrameRecorder& recorder);
  ~FrameReplay();
  FrameReplay(const FrameReplay&) = delete;
  FrameReplay& operator=(const FrameReplay&) = delete;

  // False when the recorder has no frame, a program does not build or a target is incomplete.
  bool Prepare();
  void Submit();
  // From now on the calls into targets at most `side` texels on each side are left out, their
  // textures keep the texels the frame started with (0: none left out): what drawing into the
  // enemies' small figure targets and sampling them costs the frame, whatever their layout.
  void LeaveOutTargetsUpTo(int side);
  // Submit() with the GPU finished after every call, each timed.
  void SubmitTimingEachCall(std::vector<FrameReplayOpCost>& costs);
  // From now on draws handing over at least `vertices` vertices (0: none) are drawn as `how`
  // says, to tell their vertex work, their fragments' shading and their sampling apart.
  void ProbeDrawsFrom(int vertices, FrameReplayProbe how);
  // What op `op` (a draw) draws with: its target's and each bound texture's size, levels and
  // format, each stage's sampling, its blending, depth and culling; empty for another op.
  std::string DrawDescription(size_t op) const;
  bool ReadPixels(std::vector<uint32_t>& out, int& w, int& h);
  // OpenGL errors raised by the replay's own calls (taken off the context so that the device
  // never reports them as its own).
  size_t ErrorCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The largest difference of one channel between two pictures of the same size; 256 when the
// sizes differ.
int FrameReplay_MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
