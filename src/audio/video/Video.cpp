/*
 * Runs one video as a state machine on the main thread and passes its converted frames over from
 * the delivering thread. Video_Open starts the back end, Video_OnEvent turns events into states,
 * and Video_Update pumps those events and takes an ended video through closing to shut down.
 * Frames go another way: Video_OnSample converts into the sink, then Video_Draw copies the sink to
 * a buffer and on to a surface. Sink and stride are used under the mutex, while width, height and
 * state are atomics. A finished player waits in eVideo_ShutDown, the one state from which
 * Video_Open reuses it.
 */
#include "audio/video/Video.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureTable.h"
#include "library/AsyncRequests.h"
#include "library/buffer/IBuffer.h"
#include "library/file/LoadSave.h"
#include "os/Mutex.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

// The converted frame; guarded by "VIDEOMutex".
struct FrameSink {
  uint8_t* frame = nullptr;
  size_t size = 0;
  ~FrameSink() { MemFree(frame); }
};

struct VideoPlayer {
  std::unique_ptr<VideoBackend> backend;
  std::atomic<int32_t> state{eVideo_Idle};
  uint64_t duration = 0;
  bool loop = false;
  double appliedVolume = -1.0;
  double requestedVolume = 1.0;
  // Atomic because Video_Draw reads the size without the mutex while Video_OnSample may be
  // changing it.
  std::atomic<uint32_t> height{720};
  std::atomic<uint32_t> width{1280};
  uint32_t stride = 0;
  int32_t capabilities = 0;
  // Null once Video_Update has shut a video down; Video_OnSample then drops frames and CopyFrame
  // reports failure.
  std::unique_ptr<FrameSink> sink;
  int32_t lastStatus = 0;
};

// Larger frames are dropped rather than allocated.
constexpr size_t kMaxFrameBytes = size_t{1} << 30;

Mutex* g_videoMutex = nullptr;
VideoPlayer* g_player = nullptr;  // written under "VIDEOMutex", read by the main thread freely
VideoBackendFactory g_factory = nullptr;

// video_draw's own surface and buffer.
int32_t g_drawSurface = -1;
// Non-null whenever g_drawSurface is 0 or more, since MakeDrawTargets sets the two together;
// Video_Draw dereferences it on that basis.
IBuffer* g_drawBuffer = nullptr;
int32_t g_drawWidth = -1, g_drawHeight = -1;

Mutex* VideoMutex() {
  if (!g_videoMutex) Mutex_Create(&g_videoMutex, "VIDEOMutex");
  return g_videoMutex;
}

void PostEvent(const char* type) {
  const AsyncMapPair pair{"type", 0.0, type};
  Async_PostMapEvent(AsyncMap_CreateFromPairs(1, &pair), kVideoSubtype);
}

bool HasPipeline() { return g_player && g_player->backend && g_player->backend->HasPipeline(); }

void SetPlayer(VideoPlayer* p) {
  MutexLock lock(VideoMutex());
  g_player = p;
}

// Release runs first and without the mutex: stopping the back end can wait for its frame thread,
// which may itself be waiting for the mutex in Video_OnSample. Once it returns no frame can touch
// the player, so deleting is possible.
void FreePlayer() {
  VideoPlayer* p = g_player;
  if (!p) return;
  if (p->backend) p->backend->Release();
  SetPlayer(nullptr);
  delete p;
}

// Needs a live back end, so callers test HasPipeline first. When the back end refuses,
// appliedVolume keeps its old value and Video_Update tries again next frame.
void ApplyVolume() {
  if (g_player->backend->SetVolume(static_cast<float>(g_player->requestedVolume)))
    g_player->appliedVolume = g_player->requestedVolume;
}

// Opens and starts a video on a new or reused player. The sink is replaced before Open because
// frames arriving without one are dropped. A negative result makes Video_Open free the player.
int32_t OpenFile(VideoPlayer* p, const char* path) {
  if (!p->sink) {
    auto sink = std::make_unique<FrameSink>();
    MutexLock lock(VideoMutex());
    p->sink = std::move(sink);
  }
  // A new pipeline has had no event yet: a failure of the previous video does not count.
  p->lastStatus = 0;
  VideoOpenInfo info;
  const int32_t hr = p->backend->Open(path, &info);
  if (hr < 0) return hr;
  p->duration = info.duration;
  {
    MutexLock lock(VideoMutex());
    if (info.width != 0 && info.height != 0) {
      p->width = info.width;
      p->height = info.height;
    }
    // YUY2 takes two bytes per pixel, so a width of 1280 without a reported stride gives 2560.
    p->stride = info.stride != 0 ? info.stride : 2 * p->width;
  }
  p->capabilities = info.capabilities;
  // Zeroed before Open, so a negative value here means a failure event came in while the pipeline
  // was being built.
  if (p->lastStatus < 0) return p->lastStatus;
  const int32_t started = p->backend->Start(nullptr);
  if (started >= 0) p->state = eVideo_Starting;
  return started;
}

void FreeDrawTargets() {
  if (g_drawSurface >= 0 && Surface_Exists(g_drawSurface)) Surface_Free(g_drawSurface, false);
  delete g_drawBuffer;
  g_drawBuffer = nullptr;
  g_drawSurface = g_drawWidth = g_drawHeight = -1;
}

// A surface of the video's format and its byte buffer; new surfaces get no depth buffer here.
void MakeDrawTargets(int32_t width, int32_t height) {
  delete g_drawBuffer;
  g_drawBuffer = nullptr;
  g_drawSurface = -1;
  // The cap also keeps the int product below from overflowing. Returning here leaves no surface
  // and no buffer, which Video_Draw reports as -1.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxFrameBytes) return;
  const bool depth = Texture_GetSurfaceDepth();
  Texture_SetSurfaceDepth(false);
  g_drawSurface = Surface_Create(width, height, -1, 6);
  Texture_SetSurfaceDepth(depth);
  if (g_drawSurface >= 0) g_drawBuffer = new Buffer_Standard(width * height * 4, eBuffer_Fixed, 1);
}

// Takes the smaller of the two sizes, because the frame may change size between Video_Draw reading
// the dimensions and this lock. Succeeds with nothing copied while the sink has no frame yet.
bool CopyFrame(uint8_t* dest, size_t size) {
  MutexLock lock(VideoMutex());
  if (!g_player || !g_player->sink) return false;
  const FrameSink& sink = *g_player->sink;
  const size_t n = std::min(size, sink.size);
  if (n && sink.frame) std::memcpy(dest, sink.frame, n);
  return true;
}

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Fixed-point YUV to RGB, scaled by 256, with 128 added for rounding. For y = 235 and neutral
// chroma, c = 298 * 219 = 65262, and (65262 + 128) / 256 = 255, full white; y = 16 gives 0.
void PutPixel(uint8_t* out, int32_t y, int32_t d, int32_t e) {
  const int32_t c = 298 * (y - 16);
  out[0] = static_cast<uint8_t>(Clamp255((c + 409 * e + 128) / 256));
  out[1] = static_cast<uint8_t>(Clamp255((c - 100 * d - 208 * e + 128) / 256));
  out[2] = static_cast<uint8_t>(Clamp255((c + 516 * d + 128) / 256));
  out[3] = 255;
}

}  // namespace

void Video_SetBackendFactory(VideoBackendFactory factory) { g_factory = factory; }

void Video_ConvertYUY2(const uint8_t* src, size_t length, uint32_t width, uint32_t height, uint32_t stride,
                       uint8_t* dest) {
  uint8_t* out = dest;
  for (uint32_t r = 0; r < height; ++r) {
    const size_t rowStart = static_cast<size_t>(r) * stride;
    for (uint32_t pair = 0; pair < width / 2; ++pair) {
      const size_t at = rowStart + static_cast<size_t>(pair) * 4;
      if (at >= length || length - at < 4) return;
      const uint8_t* p = src + at;
      // Four bytes hold two pixels: p[0] and p[2] are their own luma, p[1] and p[3] the chroma
      // they share, centred on 128.
      const int32_t d = p[1] - 128, e = p[3] - 128;
      PutPixel(out, p[0], d, e);
      PutPixel(out + 4, p[2], d, e);
      out += 8;
    }
  }
}

void Video_OnSample(const uint8_t* bytes, size_t length, uint32_t width, uint32_t height, uint32_t stride) {
  MutexLock lock(VideoMutex());
  VideoPlayer* p = g_player;
  if (!p || !p->sink) return;
  if (width != 0 && height != 0) {
    p->width = width;
    p->height = height;
  }
  if (stride != 0) p->stride = stride;
  const uint32_t w = p->width, h = p->height;
  const size_t need = static_cast<size_t>(w) * h * 4;
  if (need > kMaxFrameBytes) return;
  FrameSink& sink = *p->sink;
  // Reallocates only when the frame size changes; 1280 by 720 needs 3686400 bytes. A failed
  // allocation leaves size 0, so CopyFrame copies nothing and the next frame tries again.
  if (need != sink.size) {
    MemFree(sink.frame);
    sink.frame = static_cast<uint8_t*>(MemAlloc(need, __FILE__, __LINE__, true));
    sink.size = sink.frame ? need : 0;
    if (!sink.frame) return;
  }
  Video_ConvertYUY2(bytes, length, w, h, p->stride, sink.frame);
}

void Video_OnEvent(int32_t type, int32_t status, int32_t value) {
  VideoPlayer* p = g_player;
  if (!p) return;
  p->lastStatus = status;
  // A failure status outranks the event type: the video counts as ended and Video_Update closes
  // it.
  if (status < 0) {
    p->state = eVideo_Ended;
    return;
  }
  switch (type) {
    case eVideoEvent_Started:
      p->state = eVideo_Playing;
      PostEvent("video_start");
      break;
    case eVideoEvent_Paused: p->state = eVideo_Paused; break;
    case eVideoEvent_Stopped: p->state = eVideo_Stopped; break;
    case eVideoEvent_Closed: p->state = eVideo_Closed; break;
    case eVideoEvent_Capabilities: p->capabilities = value; break;
    case eVideoEvent_EndOfPresentation:
      // Looping restarts at position 0 without passing through eVideo_Ended, which would make
      // Video_Update close the pipeline.
      if (p->loop && p->backend) {
        const int64_t zero = 0;
        p->backend->Start(&zero);
      } else {
        p->state = eVideo_Ended;
      }
      break;
    case eVideoEvent_SinkInvalidated:
    case eVideoEvent_Error: p->state = eVideo_Ended; break;
    default: break;
  }
}

void Video_Open(const char* name) {
  std::string path = name ? name : "";
  if (LoadSave_BundlePathWide(path.c_str())) {
    char full[1024];
    if (LoadSave_BundlePath(full, sizeof full, path.c_str()) == 0 && full[0]) path = full;
  }
  if (!g_player) {
    auto* p = new VideoPlayer;
    p->backend = g_factory ? g_factory() : VideoBackend_CreateGst();
    if (!p->backend) p->backend = VideoBackend_CreateNull();
    // Creating the mutex is not itself synchronised, so it happens here, before Open can start a
    // frame thread.
    VideoMutex();
    SetPlayer(p);
  } else if (g_player->state != eVideo_ShutDown) {
    DiagnosticConsole_Printf("Please close video player before attempting to play a new one\n");
    return;
  }
  // -1 differs from the requested 1.0, so the first Video_Update sends the volume to the new
  // pipeline.
  g_player->appliedVolume = -1.0;
  g_player->requestedVolume = 1.0;
  if (OpenFile(g_player, path.c_str()) >= 0) return;
  DiagnosticConsole_Printf("Video player being freed\n");
  FreePlayer();
}

// Only marks a playing video as ended; other states stay as they are. Video_Update does the actual
// closing.
void Video_Close() {
  if (!g_player) return;
  int32_t playing = eVideo_Playing;
  g_player->state.compare_exchange_strong(playing, eVideo_Ended);
}

void Video_Pause() {
  if (HasPipeline()) g_player->backend->Pause();
}

void Video_Resume() {
  if (HasPipeline()) g_player->backend->Start(nullptr);
}

void Video_SeekTo(double ms) {
  if (!HasPipeline()) return;
  if (!(g_player->capabilities & kVideoCapabilitySeek)) {
    DiagnosticConsole_Printf("Error seeking video (No capability)\n");
    return;
  }
  // Milliseconds to 100-ns units: 1500 ms becomes 15000000. Since the seek goes through Start, it
  // also sets a paused video playing.
  const int64_t position = static_cast<int64_t>(ms * 10000.0);
  const int32_t hr = g_player->backend->Start(&position);
  if (hr < 0) DiagnosticConsole_Printf("Error seeking video 0x%x\n", static_cast<unsigned>(hr));
}

void Video_SetVolume(double volume) {
  if (!g_player || volume == g_player->appliedVolume) return;
  g_player->requestedVolume = volume;
  if (HasPipeline()) ApplyVolume();
}

double Video_GetVolume() {
  float v = 1.0f;
  if (!HasPipeline() || !g_player->backend->GetVolume(&v)) return 1.0;
  return v;
}

void Video_EnableLoop(bool on) {
  if (g_player) g_player->loop = on;
}

bool Video_IsLooping() { return g_player && g_player->loop; }

double Video_GetDuration() { return g_player ? static_cast<double>(g_player->duration / 10000) : 0.0; }

double Video_GetPosition() {
  int64_t t = 0;
  if (!HasPipeline() || !g_player->backend->Position(&t)) return 0.0;
  return static_cast<double>(t / 10000);
}

int Video_GetStatus() {
  if (!g_player) return 0;
  switch (g_player->state.load()) {
    case eVideo_Starting: return 1;
    case eVideo_Playing: return 2;
    case eVideo_Paused: return 3;
    default: return 0;
  }
}

void Video_Draw(double out[3]) {
  out[0] = out[1] = out[2] = -1.0;
  if (!g_player || g_player->state == eVideo_ShutDown) {
    FreeDrawTargets();
    return;
  }
  if (g_drawSurface < 0 || !Surface_Exists(g_drawSurface)) {
    // A 1 by 1 placeholder; recording that size makes the comparison below rebuild the targets
    // once the real size differs.
    g_drawWidth = g_drawHeight = 1;
    MakeDrawTargets(1, 1);
  }
  const int32_t w = static_cast<int32_t>(g_player->width), h = static_cast<int32_t>(g_player->height);
  if (w != 0 && h != 0 && (w != g_drawWidth || h != g_drawHeight)) {
    g_drawWidth = w;
    g_drawHeight = h;
    // MakeDrawTargets overwrites the handle without freeing it, so the old surface has to go
    // first.
    if (Surface_Exists(g_drawSurface)) Surface_Free(g_drawSurface, false);
    MakeDrawTargets(w, h);
  }
  if (g_drawSurface < 0 || !CopyFrame(g_drawBuffer->Data(), static_cast<size_t>(g_drawBuffer->m_size))) return;
  g_drawBuffer->SetSurface(g_drawSurface, 0);
  out[0] = 0.0;
  out[1] = g_drawSurface;
}

// Closing spans several steps: eVideo_Ended asks the back end to close, its closed event sets
// eVideo_Closed, and only then is the pipeline released and "video_end" posted. Pumping first lets
// events act in the same frame.
void Video_Update() {
  VideoPlayer* p = g_player;
  if (!p) return;
  if (p->backend) p->backend->Pump();
  if (!g_player) return;
  if (p->requestedVolume != p->appliedVolume && HasPipeline()) ApplyVolume();
  if (p->state == eVideo_Ended && HasPipeline()) {
    p->state = eVideo_Closing;
    p->backend->Close();
  }
  if (p->state == eVideo_Closed) {
    p->state = eVideo_ShutDown;
    p->backend->Release();
    // Moved out under the mutex but destroyed at the end of the block, so the frame memory is
    // freed without holding up other users of the lock.
    std::unique_ptr<FrameSink> sink;
    {
      MutexLock lock(VideoMutex());
      sink = std::move(p->sink);
    }
    PostEvent("video_end");
  }
}

int32_t Video_State() { return g_player ? g_player->state.load() : -1; }

void Video_FrameSize(uint32_t* width, uint32_t* height) {
  *width = g_player ? g_player->width.load() : 0;
  *height = g_player ? g_player->height.load() : 0;
}

void Video_Reset() {
  FreePlayer();
  FreeDrawTargets();
}
