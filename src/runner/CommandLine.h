#pragma once
// The command line: the option table, the token list that parameter_count and
// parameter_string read, the '@' file move, the game directory and the restart decision.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct RunnerOptions {
  bool debug = false;
  uint32_t overlayFlags = 0;
  bool trace = false;
  bool vmTrace = false;
  bool extTrace = false;
  bool noErrors = false;
  bool oldExec = false;
  bool noAudio = false;
  bool inAWindow = false;
  bool miniDump = false;
  bool fullMiniDump = false;
  bool outputDebugString = false;
  std::string miniDumpDir;
  std::string exitGame;
  std::string dir;
  std::string zqDebugPath;
  std::string record;
  bool steam = false;
  bool software = false;
  bool intel = false;
  bool networkDebug = false;
  int32_t debuggerPort = -1;  // -debugger <port>: the remote debugger listens there (loopback)
  bool debuggerWait = false;  // -debuggerwait: no script body runs before a debugger is there
  bool vanillaGfx = false;
  std::string playback;
  std::string output;
  std::string debugOutput;
  bool headless = false;
  std::string profileDump;
  int32_t profileInterval = 0;
  bool sleepMarginGiven = false;
  int32_t sleepMargin = 10;
  bool vertexBufferGiven = false;
  bool singleBuffer = true;
  bool noVertexBuffer = false;
  bool compressTextures = false;
  bool manualVSync = false;
  bool noDirectInput = false;
  bool runTest = false;
  bool wallpaper = false;
  std::string monitor;
  // -frames <n>: run n frames (on the null window and graphics device unless -realgraphics or
  // -capture), then end the game.
  int32_t frames = -1;
  // -fixedclock: every frame advances the game's clock by exactly one frame, with no waiting.
  bool fixedClock = false;
  // -realgraphics: a counted run draws through the OpenGL device (a window where a display
  // exists, else headless over EGL) instead of the null device.
  bool realGraphics = false;
  // -nullaudio, -wavaudio <file>: the audio engine's output device.
  bool nullAudio = false;
  std::string wavAudio;
  // -capture <folder> <frames>: the frames ("1,60,120", "every:30") saved as PNG files.
  std::string captureFolder;
  std::string captureFrames;
  // -displaysize <W>x<H>: the display's size on every back end (display_get_width/_height).
  std::string displaySize;
  // -watchdog <s>: a frame longer than s seconds of wall time ends the run with exit code 3.
  std::string watchdog;
};

RunnerOptions& Runner_Options();

// The game file of the current pass ("" when none); -game replaces it.
std::string& Runner_GameFile();

// Reads tokens from `pos`; returns the position after the token, leaves it in `token`
// and appends a copy to the token list (at most 100 are kept; a token is cut at 4095 bytes).
const char* ReadCommandLineToken(const char* pos, std::string& token);
// Resets the option defaults, empties the token list and applies every token.
void ParseCommandLine(const char* commandLine);

// "<W>x<H>" with each side a whole number from 1 to 16384; false for anything else.
bool Runner_ParseDisplaySize(const std::string& text, int* width, int* height);

int32_t Runner_ParameterCount();
const char* Runner_ParameterString(int32_t index);  // null when out of range

// Builds the process's command line from argv, quoting tokens that hold spaces.
std::string Runner_BuildCommandLine(int argc, char** argv);
// The command line of the current pass (rebuilt by a restart).
std::string& Runner_CommandLine();

// Moves every plain file in `folder` whose name holds '@' into the folders the '@'s name.
// Returns the number of files moved.
int Runner_MoveAtFiles(const char* folder);

// The game file path up to and including its last separator ("/" alone for none); cached
// until Runner_ResetGameDirectory.
const char* Runner_GameDirectory();
void Runner_ResetGameDirectory();

// After a pass: with -exit, rebuilds the command line as -game "<file>" and answers true.
bool Runner_PrepareRestart();
bool Runner_RestartPending();
void Runner_ClearRestart();
