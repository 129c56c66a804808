#pragma once
// State shared by the debugger's files. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "script/DebugWire.h"

struct RValue;
struct VMExec;
class DebugReader;

namespace debugger {

struct Message {
  uint16_t kind;
  std::string text;
};

struct State {
  bool connected = false;
  bool paused = false;
  bool waitForDebugger = false;
  bool breakpointsReceived = false;
  bool breakpointsSuspended = false;
  bool quitRequested = false;
  bool newerFormat = true;
  int32_t stepMode = -1;
  // Where a step started: the source line (from the side file's line table) and text.
  int32_t stepLine = -1;
  const char* stepCode = nullptr;  // the source text of the stopped code
  int32_t stepDepth = 0;
  int32_t pickedId = -1;
  int64_t lastService = 0;
  std::vector<float> fpsSamples;
  float fpsTotal = 0;
  int32_t fpsCount = 0;
  std::vector<Message> messages;
  bool messageOverflow = false;
  std::string log;  // at most 32766 characters
  bool logMade = false;
  std::string pendingError;
  std::vector<uint8_t> sideFile;
  std::vector<std::string> instanceNames;
  VMExec* stopped = nullptr;  // the byte-code frame held in the pause loop
};
State& S();

constexpr uint32_t kMessageLimit = 4096;
constexpr size_t kLogCapacity = 32768;

void WriteRValue(DebugWriter& w, const RValue* v);
// The body of one read sub-command; false when the command has no handler.
bool ReadCommand(int32_t command, DebugWriter& w, DebugReader& r);
void WriteGameData(DebugWriter& w);
void WriteLog(DebugWriter& w);  // the log as a string, then emptied

}  // namespace debugger
