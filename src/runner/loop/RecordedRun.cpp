#include "runner/loop/RecordedRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "audio/AudioSystem.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/display/Display.h"
#include "graphics/surface/PixelTransfer.h"
#include "input/IO.h"
#include "input/RecordingFile.h"
#include "library/math/Random.h"
#include "os/Timing.h"
#include "runner/CommandLine.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/FrameWatchdog.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

constexpr int kScreenRgba8 = 6;  // the screen target's 8-bit RGBA format
constexpr int64_t kFrameLimit = 1000000000;

CaptureFrames g_capture;
std::string g_captureFolder;
int64_t g_lastCaptured = -1;
IORecordingHeader g_header;  // the recording played back, or the one being made
bool g_playing = false, g_recording = false;
bool g_audioChosen = false;

// A whole number from 1 to kFrameLimit, digits only; -1 otherwise.
int64_t FrameNumber(const std::string& text) {
  if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const int64_t n = std::stoll(text);
  return n >= 1 && n <= kFrameLimit ? n : -1;
}

// The file can be made or written (its bytes are left as they are; the run rewrites it).
bool Writable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f) std::fclose(f);
  return f != nullptr;
}

bool Refuse(const std::string& line) {
  OutputConsole_Printf("%s\n", line.c_str());
  return false;
}

// The back buffer as the window would show it (opaque), into "<folder>/frame-NNNNNN.png".
void CaptureFrame() {
  const int64_t frame = MainLoop_RunFrame();
  if (frame == g_lastCaptured || !g_capture.Wants(frame)) return;
  g_lastCaptured = frame;
  const int w = Display_GetSwapChainWidth(), h = Display_GetSwapChainHeight();
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
  const std::string path = (std::filesystem::path(g_captureFolder) / name).string();
  int format = 0;
  uint8_t* pixels = w > 0 && h > 0 ? Graphics_GrabScreen(0, 0, w, h, &format) : nullptr;
  bool saved = false;
  if (pixels && format == kScreenRgba8) {
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) pixels[i * 4 + 3] = 255;
    saved = write_png_path(path.c_str(), pixels, w, h) == 1;
  }
  MemFree(pixels);
  if (saved) return;
  // A capture that cannot be made fails the run: it was asked for by the one who runs it.
  OutputConsole_Printf("Could not save frame %lld to %s\n", static_cast<long long>(frame), path.c_str());
  Runner_SetExitCode(2);
  Game_SetPendingRoom(-100);
}

}  // namespace

bool CaptureFrames::Wants(int64_t frame) const {
  return (every > 0 && frame % every == 0) || std::binary_search(frames.begin(), frames.end(), frame);
}

std::string CaptureFrames_Parse(const std::string& text, CaptureFrames* out) {
  CaptureFrames c;
  size_t at = 0;
  do {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? std::string::npos : comma + 1;
    if (item.rfind("every:", 0) == 0) {
      const int64_t k = FrameNumber(item.substr(6));
      if (k < 0) return "\"" + item + "\" needs a whole number of frames from 1 after every:";
      c.every = k;
    } else {
      const int64_t n = FrameNumber(item);
      if (n < 0) return "\"" + item + "\" is not a frame number from 1 nor every:<k>";
      c.frames.push_back(n);
    }
  } while (at != std::string::npos);
  std::sort(c.frames.begin(), c.frames.end());
  c.frames.erase(std::unique(c.frames.begin(), c.frames.end()), c.frames.end());
  *out = std::move(c);
  return "";
}

void RecordedRun_WatchFromLaunch() {
  // The pass parses the same line again, from its defaults.
  ParseCommandLine(Runner_CommandLine().c_str());
  double seconds = 0;
  const std::string& limit = Runner_Options().watchdog;
  if (!limit.empty() && FrameWatchdog_ParseSeconds(limit.c_str(), &seconds)) FrameWatchdog_Start(seconds);
}

bool RecordedRun_Prepare() {
  const RunnerOptions& o = Runner_Options();
  g_capture = CaptureFrames{};
  g_captureFolder.clear();
  g_lastCaptured = -1;
  g_playing = !o.playback.empty();
  g_recording = !g_playing && !o.record.empty();
  Graphics_Hooks().beforePresent = nullptr;
  int displayWidth = 0, displayHeight = 0;
  const bool sized = o.displaySize.empty() || Runner_ParseDisplaySize(o.displaySize, &displayWidth, &displayHeight);
  Display_SetFixedSize(displayWidth, displayHeight);
  if (!sized) return Refuse("-displaysize " + o.displaySize + ": give the width and height as <W>x<H>, e.g. 1920x1080");
  double watchdogSeconds = 0;
  if (!o.watchdog.empty() && !FrameWatchdog_ParseSeconds(o.watchdog.c_str(), &watchdogSeconds))
    return Refuse("-watchdog " + o.watchdog + ": give the seconds a frame may take, a number above 0, e.g. -watchdog 30");
  if (!o.captureFolder.empty() || !o.captureFrames.empty()) {
    if (o.captureFolder.empty() || o.captureFrames.empty())
      return Refuse("-capture needs a folder and the frames to save, e.g. -capture frames 1,60,every:120");
    const std::string why = CaptureFrames_Parse(o.captureFrames, &g_capture);
    if (!why.empty()) return Refuse("-capture " + o.captureFrames + ": " + why);
    std::error_code ec;
    std::filesystem::create_directories(o.captureFolder, ec);
    if (!std::filesystem::is_directory(o.captureFolder, ec))
      return Refuse("-capture: cannot make the folder " + o.captureFolder);
    g_captureFolder = o.captureFolder;
  }
  if (o.nullAudio && !o.wavAudio.empty()) return Refuse("-nullaudio and -wavaudio name two audio outputs: give one");
  if (!o.wavAudio.empty() && !Writable(o.wavAudio)) return Refuse("-wavaudio: cannot write " + o.wavAudio);
  // Without either the engine opens what it would have (a test's own device included).
  g_audioChosen = o.nullAudio || !o.wavAudio.empty();
  Random_SetRecordedSeed(false, 0);
  bool fixedClock = o.fixedClock;
  if (g_playing) {
    // Refused before anything starts: the file stays as it is and nothing plays.
    const std::string why = IORecording_CheckFile(o.playback.c_str(), &g_header, nullptr);
    if (!why.empty()) return Refuse("Cannot play back the input recording " + o.playback + ": " + why);
    fixedClock = fixedClock || g_header.fixedClock;
    Random_SetRecordedSeed(true, g_header.randomSeed);
  } else if (g_recording) {
    // A recording that cannot be written would be lost without a word at the end of the run.
    if (!Writable(o.record)) return Refuse("-record: cannot write " + o.record);
    g_header = IORecordingHeader{};
    g_header.randomSeed = Random_ClockSeed();
    g_header.fixedClock = fixedClock;
    Random_SetRecordedSeed(true, g_header.randomSeed);
  }
  GameClock_SetFixed(fixedClock);
  Audio_SetFixedClock(fixedClock);
  // On the fixed clock the null device is pulled a game frame at a time, as the WAV file is.
  const AudioOutput null = fixedClock ? AudioOutput::kPulledNull : AudioOutput::kNull;
  if (g_audioChosen) Audio_SelectOutput(o.nullAudio ? null : AudioOutput::kWavFile, o.wavAudio.c_str());
  // Watched from the launch on in the first pass; each later pass's start is watched from here.
  if (!FrameWatchdog_IsOn()) FrameWatchdog_Start(watchdogSeconds);
  return true;
}

bool RecordedRun_RealGraphics() {
  const RunnerOptions& o = Runner_Options();
  return o.realGraphics || !o.captureFolder.empty();
}

void RecordedRun_BeforeInput() {
  if (!g_recording) return;
  const auto& header = DataFile_Game().header;
  g_header.gameSpeed = header.hasGameSpeed && header.gameSpeed > 0 ? header.gameSpeed : 60;
  IO_SetRecordingHeader(g_header);
}

void RecordedRun_AfterLoad() {
  if (g_playing && DataFile_Game().header.majorVersion > 1 && FrameTimer_GetFps(Game_SpeedTimer()) != g_header.gameSpeed)
    FrameTimer_SetRate(Game_SpeedTimer(), g_header.gameSpeed);
  if (!g_captureFolder.empty()) Graphics_Hooks().beforePresent = CaptureFrame;
}

void RecordedRun_AudioFrame() { Audio_PullFrame(MainLoop_TargetFrameRate()); }

void RecordedRun_Finish() {
  // The WAV file is closed by now: samples it lost make the run fail, not pass silently.
  if (const int error = Audio_TakeWavLoss()) {
    OutputConsole_Printf("-wavaudio: could not write %s: %s\n", Runner_Options().wavAudio.c_str(), std::strerror(error));
    Runner_SetExitCode(1);
  }
  FrameWatchdog_Stop();
  Graphics_Hooks().beforePresent = nullptr;
  Random_SetRecordedSeed(false, 0);
  if (g_audioChosen) Audio_SelectOutput(AudioOutput::kSystem, nullptr);
  g_audioChosen = false;
}
