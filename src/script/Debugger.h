#pragma once
// The remote debugger: a debugger program connects over TCP, reads game state, sets
// breakpoints, pauses, steps and resumes. Serviced on the main thread: each frame, inside
// long byte-code runs and in the pause loop. Nothing here runs without a debug server.
#include <cstdint>

class DebugWriter;
class CInstance;
class ZQObjectBase;
struct RValue;

// What the debugger reads of the runner and the library; the runner installs it at start-up.
// Every member may stay null: the reply then holds the "missing" form of that item.
struct DebuggerHost {
  // Instances: the fixed record of an instance (false when no instance has the id), the
  // active list of the current room as {u32 id, u32 object index} pairs (the count of pairs
  // is returned), the instance under the mouse after a click (-1 none, 0 no click).
  bool (*writeInstance)(int32_t id, DebugWriter& w) = nullptr;
  uint32_t (*writeInstanceList)(DebugWriter& w) = nullptr;
  int32_t (*pickInstance)() = nullptr;
  CInstance* (*dummyInstance)() = nullptr;  // self and other of watches without a stopped frame
  // Data structures (kinds 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid).
  // dsSize: false when missing; *size the element count (a grid: *width and *height).
  bool (*dsSize)(int32_t kind, int32_t index, int32_t* size, int32_t* width, int32_t* height) = nullptr;
  // Element i in listing order (stack from the top, queue from the head, map in iteration
  // order, grid column i row `row`); key and priority only for maps and priority queues.
  bool (*dsRead)(int32_t kind, int32_t index, int32_t i, int32_t row, RValue* key, RValue* value,
                 double* priority) = nullptr;
  bool (*dsWrite)(int32_t kind, int32_t index, int32_t i, int32_t row, const RValue* value) = nullptr;
  void (*dsCounts)(uint32_t counts[6]) = nullptr;  // pool slot counts: list stack map queue priority grid
  // Byte buffers: false when missing; copy takes at most count bytes from offset.
  bool (*bufferInfo)(int32_t index, uint32_t* size, uint32_t* type, uint32_t* alignment, uint32_t* position) = nullptr;
  bool (*bufferCopy)(int32_t index, uint32_t offset, uint32_t count, uint8_t* out) = nullptr;
  // Game description sections (after their tag): objects, rooms, timelines.
  void (*writeObjects)(DebugWriter& w) = nullptr;
  void (*writeRooms)(DebugWriter& w, const char* const* instanceNames, uint32_t nameCount) = nullptr;
  void (*writeTimelines)(DebugWriter& w) = nullptr;
  // Game flow.
  void (*restart)() = nullptr;             // pending room change -200 and "Game restarted"
  bool (*gameEnding)() = nullptr;          // the pause loop ends with the game
  void (*pumpMessages)() = nullptr;
  void (*bringToFront)() = nullptr;        // on resume, unless full screen
  void (*setTimingEnabled)(bool on) = nullptr;
  double (*fpsReal)() = nullptr;
  int32_t (*fps)() = nullptr;
};
void Debug_SetHost(const DebuggerHost& host);
const DebuggerHost& Debug_Host();

// Creates the debug server on address:port (an empty address: loopback only); port 0 picks a
// free port. The flags are the wait-for-debugger and console-forwarding settings.
bool Debug_CreateServer(const char* address, uint16_t port, bool waitForDebugger, bool forwardConsole);
// Announces the game with a UDP datagram "KFS:Ping" to a numeric IPv4 address and port every
// half second while no debugger is connected; false when the address is no such address.
bool Debug_StartPing(const char* address, uint16_t port);
// Stops the ping (a debugger connecting stops it too).
void DebuggerDestroyIPSocket();
uint16_t Debug_ServerPort();
bool Debug_HasServer();
void Debug_DestroyServer();
// The debug side file's bytes (sent whole for command 21) and its instance-creation names.
void Debug_SetSideFile(const uint8_t* bytes, uint32_t size);
void Debug_SetInstanceNames(const char* const* names, uint32_t count);
void Debug_SetNewerDataFormat(bool newer);

// One request: the packet holds the whole request, header included.
void ProcessDebugPacket(const uint8_t* packet, uint32_t size);
void Debug_Tick();
int Debug_PauseLoop();  // 1 when a step ended the pause
void Debug_SetPaused(bool pause);
bool Debug_IsPaused();
void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
bool Debug_WaitingForDebugger();
// When the server was made to wait: polls until a debugger has connected and sent its
// breakpoints, or the server is gone.
void Debug_WaitForDebugger();
bool Debug_BreakpointsReceived();
bool Debug_QuitRequested();
int32_t Debug_StepMode();
void Debug_ClearBreakpoints();
void Debug_ArmBreakpoints();
void Debug_ArmAfterRoomChange();
void Debug_QueueMessage(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// For tests: the messages queued for the next status reply.
int32_t Debug_QueuedMessageCount();
void Debug_AppendLog(const char* text);
void Debug_SetPendingError(const char* text);
// Bracket the modal dialogs while a debugger is connected: a thread answers it meanwhile.
void Debug_StartThread();
void Debug_StopThread();
// Evaluates an expression blob; false when it could not be read or evaluated.
bool Debug_EvaluateBlob(const uint8_t* blob, uint32_t size, bool condition, RValue* result);

// For the host's instance record: a value, and an object's variables (ids below the
// announced member limit, later ones by name).
void Debug_WriteValue(DebugWriter& w, const RValue* v);
void Debug_WriteInstanceVariables(ZQObjectBase* object, DebugWriter& w);
