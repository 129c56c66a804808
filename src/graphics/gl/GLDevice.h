#pragma once
// Hooks of the OpenGL device for tests; the device itself is made by GLDevice_Create
// (graphics/GraphicsDevice.h).

#include <string>
#include <vector>

class IGraphicsDevice;

// The next loss check reports a lost device, as a GPU reset would.
void GLDevice_SimulateLoss(IGraphicsDevice* device);
// Copies the back buffer to the window as a present would and reads a rectangle of the
// window back, top row first. False headless.
bool GLDevice_ReadWindow(IGraphicsDevice* device, int x, int y, int width, int height, void* out);
// Makes one failing GL call, for the error report.
void GLDevice_ProvokeError(IGraphicsDevice* device);
// The device's switches, with their defaults. Each but the timing gives the same bytes either
// way: tests and benchmarks turn one to compare two paths, or to weigh one against the other.
struct GLDeviceSwitches {
  // A quad that lays a texture texel for texel over the whole back buffer goes as a copy of its
  // texels.
  bool copyingWholeQuads = true;
  // The device leaves out what cannot change a target: a draw of a program whose output is known
  // scissored to where the texture it samples holds anything (or not drawn at all), a clear of
  // what the target holds everywhere not sent. Off, the frame sends the device everything.
  bool scissoringToContent = true;
  // On a software rasteriser, render targets of at most 64 x 64 draw into cells of the cell atlas
  // (one target for all of them); off, each has a framebuffer of its own. Read when a device is
  // made (off then: no celled programs and no cells for that device) and when a target is made.
  bool cellsForSmallTargets = true;
  // A draw whose program writes alpha 1, blended so that this weighs the source 1 and the
  // destination 0, goes to GL without blending.
  bool opaqueUnblended = true;
  // A render target made from now on gets its depth buffer's storage only when depth or stencil
  // is first used.
  bool depthOnFirstUse = true;
  // A static vertex buffer made from now on whose vertex records repeat keeps each distinct record
  // once and is drawn through indices.
  bool indexingRepeatedVertices = true;
  // The device finishes the GPU before and after each of its draws and clears and times it: where
  // a frame's drawing goes, by program and target (GLDevice_TakeCallCosts). Slower when on.
  bool timingEachCall = false;
  // Whether devices made from now on ask Mesa to run their GL calls on a thread of its own: 1 yes,
  // 0 no, -1 as the environment says (yes unless mesa_glthread says otherwise or LP_NUM_THREADS
  // is 0).
  int driverThread = -1;
};
// The process's switches, which the device reads where each says.
GLDeviceSwitches& GLDevice_Switches();
// Sets the environment Mesa reads for that choice now, for a process to call before it starts
// any thread (setenv is not safe beside them); devices made later find it set.
void GLDevice_PrepareEnvironment();
// Whether the device's GL calls go to such a thread (a Mesa driver asked for it).
bool GLDevice_UsesDriverThread(IGraphicsDevice* device);
struct GLDeviceCallCost {
  std::string program;  // the first comment line of its fragment stage, or "built-in N"
  std::string kind;     // "draw", "buffer", "quad", "copy" or "clear"
  int targetWidth = 0, targetHeight = 0;
  long calls = 0, vertices = 0;
  double ms = 0;
};
// The costs timed since the last call, by program, kind and target, largest first.
std::vector<GLDeviceCallCost> GLDevice_TakeCallCosts();
// The device's images by kind, in the bytes the rasteriser keeps for them (mip levels, depth
// and stencil, multisampled images and the cell atlas included): where a
// program's memory goes.
struct GLDeviceImageBytes {
  int textures = 0, targets = 0;
  long long textureBytes = 0, targetBytes = 0, depthBytes = 0, multisampledBytes = 0, cellAtlasBytes = 0;
  long long largestTexture = 0;
};
GLDeviceImageBytes GLDevice_ImageBytes(IGraphicsDevice* device);
