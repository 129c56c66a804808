#pragma once
// Video playback: one player, made by the first video_open and kept for later videos (freed
// only when opening a file fails). A back end plays the file; its events reach the player on
// the main thread through Pump, its decoded YUY2 frames arrive on the back end's own thread
// and are converted into RGBA under "VIDEOMutex"; video_draw copies the latest one into a
// surface.
#include <cstddef>
#include <cstdint>
#include <memory>

// Pipeline events, numbered as the states below are defined by.
enum VideoEventType : int32_t {
  eVideoEvent_Error = 1,
  eVideoEvent_Started = 103,
  eVideoEvent_Paused = 104,
  eVideoEvent_Stopped = 105,
  eVideoEvent_Closed = 106,
  eVideoEvent_Capabilities = 110,
  eVideoEvent_TopologyStatus = 111,
  eVideoEvent_EndOfPresentation = 211,
  eVideoEvent_SinkInvalidated = 312,
};

enum VideoState : int32_t {
  eVideo_Idle = 0,
  eVideo_Starting = 1,
  eVideo_Playing = 2,
  eVideo_Stopped = 4,
  eVideo_Paused = 5,
  eVideo_Ended = 6,
  eVideo_Closing = 7,
  eVideo_Closed = 8,
  eVideo_ShutDown = 9,
};

constexpr int32_t kVideoCapabilitySeek = 2;
constexpr int32_t kVideoSubtype = 70;
// A failure status of a back-end call or event (negative, as failure codes are).
constexpr int32_t kVideoFail = static_cast<int32_t>(0x80004005u);

// What the back end knows after opening: the length and the decoded frame layout (0 where
// it has no video stream).
struct VideoOpenInfo {
  uint64_t duration = 0;  // 100-ns units
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  int32_t capabilities = 0;
};

// The pipeline of one video. Every call but the frame delivery runs on the main thread.
class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  // Builds the pipeline over a path or URL: 0, or a failure status (nothing left behind).
  virtual int32_t Open(const char* path, VideoOpenInfo* info) = 0;
  // From the position in 100-ns units, or from where it is when position is null.
  virtual int32_t Start(const int64_t* position) = 0;
  virtual int32_t Pause() = 0;
  // Asks to close; the closed event follows through Pump.
  virtual void Close() = 0;
  // Shuts down and releases the pipeline; no frame arrives after it returns.
  virtual void Release() = 0;
  virtual bool HasPipeline() const = 0;
  virtual bool Position(int64_t* time) = 0;  // 100-ns units
  // The audio stream's volume: false without one.
  virtual bool SetVolume(float volume) = 0;
  virtual bool GetVolume(float* volume) = 0;
  // Delivers the pipeline's pending events through Video_OnEvent.
  virtual void Pump() = 0;
};

using VideoBackendFactory = std::unique_ptr<VideoBackend> (*)();
std::unique_ptr<VideoBackend> VideoBackend_CreateNull();
// Null when the build has no GStreamer.
std::unique_ptr<VideoBackend> VideoBackend_CreateGst();
bool VideoBackend_HaveGst();
// Tests: which back end new players get (null: the build's own) and the audio sink the
// GStreamer pipeline uses (null: the desktop's).
void Video_SetBackendFactory(VideoBackendFactory factory);
void VideoGst_SetAudioSink(const char* elementName);

// Back-end entry points.
void Video_OnEvent(int32_t type, int32_t status, int32_t value);
// A decoded YUY2 frame (any thread).
void Video_OnSample(const uint8_t* bytes, size_t length, uint32_t width, uint32_t height, uint32_t stride);

// YUY2 rows (stride bytes apart) into tightly packed RGBA rows; stops where fewer than four
// bytes of the source remain.
void Video_ConvertYUY2(const uint8_t* src, size_t length, uint32_t width, uint32_t height, uint32_t stride,
                       uint8_t* dest);

// The operations behind the built-ins.
void Video_Open(const char* name);
void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_SeekTo(double ms);
void Video_SetVolume(double volume);
double Video_GetVolume();
void Video_EnableLoop(bool on);
bool Video_IsLooping();
double Video_GetDuration();
double Video_GetPosition();
int Video_GetStatus();
// [status, surface, -1] of video_draw.
void Video_Draw(double out[3]);
// Once per frame in the Scroll stage.
void Video_Update();

// Tests: the player's state (-1 without one) and frame size; forget everything.
int32_t Video_State();
void Video_FrameSize(uint32_t* width, uint32_t* height);
void Video_Reset();

void Builtins_Register_Video();
