#pragma once
// What the command line asks of a run that must come out the same every time: the input
// recording's header (played back: its clock and seed apply; recorded: it is written), the
// devices of a counted run, and the frames saved as PNG files. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

// The frames a -capture value names: single frames and every k-th.
struct CaptureFrames {
  std::vector<int64_t> frames;  // sorted, each once
  int64_t every = 0;            // 0: none
  bool Wants(int64_t frame) const;
};
// "1,60,120", "every:30" or both ("1,every:30"); frames count from 1. Empty on success, else
// what is wrong with the value.
std::string CaptureFrames_Parse(const std::string& text, CaptureFrames* out);

// At the launch, before the first line is written: -watchdog watches from here on, so that an
// output that blocks from the start (a full pipe) cannot hold the run past the limit either.
void RecordedRun_WatchFromLaunch();
// After the command line and the modules' start-up: checks the new options' values and the
// playback file, makes the capture folder, applies the recording's clock and seed and picks
// the audio output. False after one line on the output console when the run cannot go as
// asked: then the game is not started.
bool RecordedRun_Prepare();
// Whether the counted run draws through the OpenGL device.
bool RecordedRun_RealGraphics();
// Right before the input starts: the header a new recording begins with.
void RecordedRun_BeforeInput();
// Once the game's data is loaded: the recorded game speed, and the frame capture.
void RecordedRun_AfterLoad();
// Each frame, after the audio tick: the WAV output's frame of sound.
void RecordedRun_AudioFrame();
// After the pass: the capture, the recorded seed and the audio choice end with it.
void RecordedRun_Finish();
