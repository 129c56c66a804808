// The gamepad_* built-ins over the slot table and the mapping database.
#include <string>

#include "input/gamepad/Gamepad.h"
#include "input/gamepad/GamepadMapping.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

using Routine = TRoutine;

// Returns null for a slot outside the table, so each caller checks the result and gives its own
// default.
CGamepad* Pad(RValue* args) { return Gamepad_Slot(ArgGetInt32(args, 0)); }

// Reports whether XInput is loaded, not whether a pad is plugged in.
void F_IsSupported(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, XInput_IsLoaded() ? 1 : 0); }
void F_DeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, GamepadSlotCount); }

// A slot outside the table and a slot without a device both give 0, so scripts can't tell them
// apart here.
void F_IsConnected(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CGamepad* pad = Pad(args);
  RValue_ResultReal(r, pad && pad->IsConnected() ? 1 : 0);
}

void F_GetDescription(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CGamepad* pad = Pad(args);
  RValue_SetString(&r, pad ? pad->GetDescription() : "");
}

// A pad setting of 0 to 1: its getter and its setter, which refuses values outside the range.
template <float CGamepad::*Field>
void F_GetSetting(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // The field is a template argument, so the threshold and the dead zone share this body; a bad
  // slot reads as 0.
  const CGamepad* pad = Pad(args);
  RValue_ResultReal(r, pad ? pad->*Field : 0);
}

template <float CGamepad::*Field>
void F_SetSetting(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // The result is written first, so the early return for a bad slot still leaves a number.
  RValue_ResultReal(r, 0);
  CGamepad* pad = Pad(args);
  if (!pad) return;
  const double v = ArgGetReal(args, 1);
  // Both ends are accepted. NaN fails both comparisons and is refused like any other bad value,
  // which leaves the field untouched and reports an error worded for the field in question.
  if (v >= 0.0 && v <= 1.0) pad->*Field = static_cast<float>(v);
  else if (Field == &CGamepad::buttonThreshold) ReportRuntimeErrorText("Button threshold is outside the accepted range");
  else ReportRuntimeErrorText("Axis dead zone is outside the accepted range");
}

// One body for the button, axis and hat counts; the template argument picks the getter.
template <int32_t (CGamepad::*Count)() const>
void F_Count(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CGamepad* pad = Pad(args);
  RValue_ResultReal(r, pad ? (pad->*Count)() : 0);
}

// Serves the held, pressed and released checks. Codes depend on the slot, so the slot number is
// kept for the translation: 32769 becomes button 12 in slot 0 but button 0 in slot 4. The && skips
// the translation and the check when there is no pad.
template <bool (CGamepad::*Check)(int32_t) const>
void F_ButtonCheck(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const int32_t slot = ArgGetInt32(args, 0);
  const CGamepad* pad = Gamepad_Slot(slot);
  RValue_ResultReal(r, pad && (pad->*Check)(Gamepad_TranslateButtonCode(slot, ArgGetInt32(args, 1))) ? 1 : 0);
}

// Gives the analogue value without applying the threshold, so a half-pulled trigger reads as a
// fraction.
void F_ButtonValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const int32_t slot = ArgGetInt32(args, 0);
  const CGamepad* pad = Gamepad_Slot(slot);
  RValue_ResultReal(r, pad ? pad->GetButtonValue(Gamepad_TranslateButtonCode(slot, ArgGetInt32(args, 1))) : 0);
}

// Uses the axis translation, which can return a code with the negate flag: 32786 in slot 0 becomes
// axis 1 negated.
void F_AxisValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const int32_t slot = ArgGetInt32(args, 0);
  const CGamepad* pad = Gamepad_Slot(slot);
  RValue_ResultReal(r, pad ? pad->GetAxisValue(Gamepad_TranslateAxisCode(slot, ArgGetInt32(args, 1))) : 0);
}

void F_HatValue(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const CGamepad* pad = Pad(args);
  // Hat numbers have no named codes and go through untranslated.
  RValue_ResultReal(r, pad ? pad->GetHatValue(ArgGetInt32(args, 1)) : 0);
}

// Writes no result, so the script gets undefined.
void F_RemoveMapping(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CGamepad* pad = Pad(args)) pad->RemoveMapping();
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CGamepad* pad = Pad(args);
  if (pad) pad->TestMapping(ArgGetString(args, 1));
}

// Takes over a new[] string that may be null. It is freed last because the call before still reads
// it; delete[] on null does nothing, so the fallback literal needs no branch and is never freed.
void SetOwnedText(RValue& r, char* text, const char* otherwise) {
  RValue_SetString(&r, text ? text : otherwise);
  delete[] text;
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CGamepad* pad = Pad(args);
  // A bad slot and a pad without a mapping give different texts, so a script can tell them apart.
  if (!pad) return RValue_SetString(&r, "device index out of range");
  SetOwnedText(r, pad->GetMappingString(), "no mapping");
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CGamepad* pad = Pad(args);
  if (!pad) return RValue_SetString(&r, "device index out of range");
  // A pad may have no GUID, as with the game controller slots, and then "none" is returned.
  RValue_SetString(&r, pad->GetGUID() ? pad->GetGUID() : "none");
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  RValue_ResultReal(r, 0);
  // The arguments are the left and then the right motor; SetVibration clamps both to 0 to 1, so 2
  // acts as 1.
  if (CGamepad* pad = Pad(args)) pad->SetVibration(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  // The parser returns null for a line it can't read, such as one with a single comma. Nothing is
  // added then, and the line is logged, with a null text printed as empty.
  GamepadMapping* m = ParseGamepadMapping(text);
  if (m) AddGamepadMapping(m);
  else DebugConsolePrintf("Unable to parse mapping string - %s\n", text ? text : "");
}

void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // The loader's own result is passed on; a missing file gives 0.
  RValue_ResultReal(r, LoadGamepadMappingsFromFile(ArgGetString(args, 0)));
}

// Walks the list from its head, where the newest row is. Every row ends in a newline, the last one
// too, and an empty database gives an empty string.
void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::string all;
  for (const GamepadMapping* m = GamepadMappings_Head(); m; m = m->next) {
    char* line = m->ToString();
    all += line;
    all += '\n';
    // ToString hands over a new[] buffer, so it is freed once its text has been appended.
    delete[] line;
  }
  RValue_SetString(&r, all.c_str());
}

// Takes no notice of its arguments and sets no colour; both spellings of the name lead here.
void F_SetColor(RValue& r, CInstance*, CInstance*, int, RValue*) {
  XInput_WarnMissing();
  RValue_ResultReal(r, 0);
}

// The option name, when the argument is a string.
const char* OptionName(RValue* args) { return RValue_GetKind(&args[1]) == VALUE_STRING ? ArgGetString(args, 1) : nullptr; }

void F_SetOption(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const int32_t slot = ArgGetInt32(args, 0);
  const char* name = OptionName(args);
  CGamepad* pad = Gamepad_Slot(slot);
  // A bad slot, a name that isn't a string and a refusal by the pad all end in the same log line
  // and a false result. The value goes in as an RValue, so its kind is kept.
  const bool done = pad && name && pad->SetOption(name, args[2]);
  if (!done) DebugConsolePrintf("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
  RValue_ResultBool(r, done);
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  XInput_WarnMissing();
  const int32_t slot = ArgGetInt32(args, 0);
  const char* name = OptionName(args);
  CGamepad* pad = Gamepad_Slot(slot);
  const GamepadOption* option = pad && name ? pad->FindOption(name) : nullptr;
  // Returns without touching r, which is how a missing option comes out as undefined.
  if (!option) return DebugConsolePrintf("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
  RValue_Copy(&r, &option->value);
}

}  // namespace

void InitGamepadFunctions() {
  // The functions ignore the argument count they are called with, so argc has to cover the highest
  // index each one reads: F_SetVibration reads up to args[2] and is entered with 3.
  struct Entry {
    const char* name;
    Routine function;
    int32_t argc;
  };
  static constexpr Entry kTable[] = {
      {"gamepad_is_supported", F_IsSupported, 0},
      {"gamepad_get_device_count", F_DeviceCount, 0},
      {"gamepad_is_connected", F_IsConnected, 1},
      {"gamepad_get_description", F_GetDescription, 1},
      {"gamepad_get_button_threshold", F_GetSetting<&CGamepad::buttonThreshold>, 1},
      {"gamepad_set_button_threshold", F_SetSetting<&CGamepad::buttonThreshold>, 2},
      {"gamepad_get_axis_deadzone", F_GetSetting<&CGamepad::axisDeadzone>, 1},
      {"gamepad_set_axis_deadzone", F_SetSetting<&CGamepad::axisDeadzone>, 2},
      {"gamepad_button_count", F_Count<&CGamepad::GetButtonCount>, 1},
      {"gamepad_button_check", F_ButtonCheck<&CGamepad::ButtonCheck>, 2},
      {"gamepad_button_check_pressed", F_ButtonCheck<&CGamepad::ButtonCheckPressed>, 2},
      {"gamepad_button_check_released", F_ButtonCheck<&CGamepad::ButtonCheckReleased>, 2},
      {"gamepad_button_value", F_ButtonValue, 2},
      {"gamepad_axis_count", F_Count<&CGamepad::GetAxisCount>, 1},
      {"gamepad_axis_value", F_AxisValue, 2},
      {"gamepad_hat_value", F_HatValue, 2},
      {"gamepad_hat_count", F_Count<&CGamepad::GetHatCount>, 1},
      {"gamepad_remove_mapping", F_RemoveMapping, 1},
      {"gamepad_test_mapping", F_TestMapping, 2},
      {"gamepad_get_mapping", F_GetMapping, 1},
      {"gamepad_get_guid", F_GetGuid, 1},
      {"gamepad_set_vibration", F_SetVibration, 3},
      {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
      {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
      {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
      {"gamepad_set_color", F_SetColor, 2},
      {"gamepad_set_colour", F_SetColor, 2},
      {"gamepad_set_option", F_SetOption, 3},
      {"gamepad_get_option", F_GetOption, 2},
  };
  for (const Entry& e : kTable) Function_Add(e.name, e.function, e.argc);
  GamepadMappings_Init();
}
