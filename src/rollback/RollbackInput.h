#pragma once
// The players' input in a rollback game: each frame one small bit-packed record per player,
// defined by labels bound to key, mouse and gamepad codes, and turned back into a struct of
// named values with "_pressed" and "_released" companions. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class ZQObjectBase;

struct InputDefinition {
  std::string label;
  int32_t keycode;
};

struct InputBytes {
  std::vector<uint8_t> data;
  int32_t Size() const { return static_cast<int32_t>(data.size()); }
  // n zeroed bytes, unless the record has n bytes already.
  void Resize(int32_t n);
};

// Bits an input of this code takes in a record.
int32_t RollbackInput_Width(int32_t keycode);

// Replaces the definitions from a struct mapping labels to a keycode or an array of keycodes.
void RollbackInput_Define(ZQObjectBase* definition);
// Replaces the mock definition of one player (sync tests drive other players from it).
void RollbackInput_DefineMock(uint32_t playerId, ZQObjectBase* definition);
void RollbackInput_UseDefaultIfEmpty();
void RollbackInput_SortDefinitions();
const std::vector<InputDefinition>& RollbackInput_Definitions();
int32_t RollbackInput_InputSize();

// Sizes every kept record for `players` players.
void RollbackInput_Allocate(int32_t players);
InputBytes& RollbackInput_GatherLocal();
InputBytes& RollbackInput_SyncedRecords();
InputBytes& RollbackInput_PreviousRecords();
// After a synchronise: each player's records move one frame on.
void RollbackInput_Advance();
// Forgets the players' records and the mock definitions.
void RollbackInput_Reset();
// Forgets everything, definitions included (game end).
void RollbackInput_Free();

// The struct `rollback_get_input` returns for a player, into `out`.
void RollbackInput_GetInputStruct(int32_t playerId, bool syncTest, RValue* out);
// One entry's packed value at `*bit` of `record`; `*bit` moves past it.
uint32_t RollbackInput_ReadBits(const uint8_t* record, int32_t keycode, int32_t* bit);
// Packs `value` at `*bit` with the code's width, most significant bit first.
void RollbackInput_WriteBits(uint8_t* record, int32_t keycode, uint32_t value, int32_t* bit);

// The devices the records are gathered from; the runner's by default, a test's when set.
struct RollbackInputDevices {
  bool (*key)(int32_t key, int which);             // which: 0 held, 1 pressed, 2 released
  bool (*mouseButton)(int32_t button, int which);  // device 0
  bool (*wheel)(bool up);                          // device 0, this frame
  bool (*padPresent)();                            // a gamepad slot exists
  bool (*padButton)(int32_t code, int which);      // slot 0
  float (*padButtonValue)(int32_t code);
  float (*padAxis)(int32_t code);
  void (*windowMouse)(int32_t* x, int32_t* y);
  void (*windowToRoom)(double wx, double wy, double* rx, double* ry);
};
// Null restores the runner's devices.
void RollbackInput_SetDevices(const RollbackInputDevices* devices);
