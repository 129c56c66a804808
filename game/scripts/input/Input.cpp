// The script file "Input": the input manager (the game's actions read from the keyboard and
// mouse or one game pad, the binding table with its defaults, rebinding and the bindings
// file), the binding classes, and the display names of keys and buttons.
#include <cmath>

#include "game/scripts/foundation/enums.h"
#include "game/support/JsonEntries.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

// Turns the state of the keyboard and mouse, or of one game pad, into the game's action members
// once per step, and keeps the table of which button serves which action. The manager's
// constructor makes an empty table, picks the device and fills in the defaults. After that, step
// polls the binding objects and hands the next input to rebind_input while a rebinding is pending.
// The table has two arrays, kb and gp, indexed by action 0 to 6, where 6 is movement and carries
// just a name. Keys, mouse buttons, pad buttons and pairs answer the same check methods, so step
// treats them alike.
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_scr_is_one_of);
KFL_DECLARE(kfl_Script_AbstractInput);
KFL_DECLARE(kfl_Script_AbstractInputButton);
KFL_DECLARE(kfl_Script_InputButtonKeyboard);
KFL_DECLARE(kfl_Script_InputButtonMouse);
KFL_DECLARE(kfl_Script_InputButtonGamepad);
KFL_DECLARE(kfl_Script_InputButtonPlusMinus);
KFL_DECLARE(kfl_Script_scr_translate_button_to_name);

KFL_FILE(Input)

// ---------------------------------------------------------------- InputManager

// cleanup()
KFL_METHOD(InputManager, Input, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  // The key maps set by the constructor belong to the runner and not to this struct, so they would
  // stay in force after the manager is gone. The call clears every mapping, including one set by
  // other code.
  f.builtin("keyboard_unset_map"_b);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(InputManager, Input, get_debug_text, 2) {
  kfl::Frame f(code, self, other, result);
  // Reads members and changes none. Aim dir is rounded for display, while the ammunition value is
  // shown as it stands: on a pad it is 1, -1 or 0, as the pair binding answers.
  kfl::Value text = f.builtin("string"_b, "\nInput disabled: {0}"_s,
                                    f.script(kfl_Script_scr_bool_to_string, f["is_input_disabled"_v]));
  text += f.builtin("string"_b, "\nMove disabled: {0}"_s,
                          f.script(kfl_Script_scr_bool_to_string, f["is_disable_move"_v]));
  text += f.builtin("string"_b, "\nIs gamepad: {0}, Device num: {1}"_s,
                          f.script(kfl_Script_scr_bool_to_string, f["is_gamepad"_v]),
                          f["device_number"_v]);
  text += f.builtin("string"_b, "\nIs rebinding: {0}"_s,
                          f.script(kfl_Script_scr_bool_to_string, f["is_rebinding"_v]));
  text += f.builtin("string"_b, "\nAim dir: {0}"_s, f.builtin("round"_b, f["aim_dir"_v]));
  text += f.builtin("string"_b, "\nChng. Ammo: {0}"_s, f["change_ammo"_v]);
  return f.ret(text);
}

// disable_input()
KFL_METHOD(InputManager, Input, disable_input, 3) {
  kfl::Frame f(code, self, other, result);
  // step tests this flag first and returns at once, so while it is set the action members keep
  // their last values and the cooldowns stop counting. Nothing is reset here; a caller that needs
  // released buttons must clear them itself.
  f["is_input_disabled"_v] = true;
  return f.ret();
}

// enable_input()
KFL_METHOD(InputManager, Input, enable_input, 4) {
  kfl::Frame f(code, self, other, result);
  f["is_input_disabled"_v] = false;
  return f.ret();
}

// The name struct of the movement entry in kb: { input_name: "ARROW KEYS/WASD" }.
KFL_METHOD_LITERAL(InputManager, Input, 5, 1) {
  kfl::Frame f(code, self, other, result);
  // The arguments are paired with the field names by position. The struct has a name and no check
  // methods, which is enough for get_action_input_name; loops that call binding methods must
  // therefore stop at action 5.
  f.fields(argc, argv, "input_name"_v);
  return f.ret();
}

// The name struct of the movement entry in gp: { input_name: "L STICK" }.
KFL_METHOD_LITERAL(InputManager, Input, 5, 2) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "input_name"_v);
  return f.ret();
}

// set_default_bindings(only_missing = false): every default goes in through rebind_input with
// its checks off
KFL_METHOD(InputManager, Input, set_default_bindings, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  // The indices are the action numbers: 0 jump, 1 interact, 2 back, 3 fire, 4 change ammunition, 5
  // pause, 6 movement. The same numbers index the pad array, the two rebindable maps and the
  // bindings file, so reordering one means reordering all of them.
  kfl::Value kb = f.get(f["bindings"_v], "kb"_v);
  // With only_missing set, a slot that already holds a binding is left alone; otherwise each
  // default is passed on. The last argument turns off validation, which would refuse several
  // defaults: keyboard entries while a pad is in use, back and pause because they are not
  // rebindable, and code 27 because it is on the forbidden list.
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 0)))
    f.call_on(self, "rebind_input"_v, 0.0, f.make(kfl_Script_InputButtonKeyboard_code, 32.0), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 1)))
    f.call_on(self, "rebind_input"_v, 1.0, f.make(kfl_Script_InputButtonKeyboard_code, 69.0), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 2)))
    f.call_on(self, "rebind_input"_v, 2.0, f.make(kfl_Script_InputButtonKeyboard_code, 27.0), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 3)))
    f.call_on(self, "rebind_input"_v, 3.0, f.make(kfl_Script_InputButtonMouse_code, 1.0), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 4)))
    f.call_on(self, "rebind_input"_v, 4.0, f.make(kfl_Script_InputButtonMouse_code, 2.0), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(kb, 5)))
    f.call_on(self, "rebind_input"_v, 5.0, f.make(kfl_Script_InputButtonKeyboard_code, 27.0), false);
  // Written on every call, whatever only_missing says, so a loaded file cannot replace the
  // movement entry. It bypasses rebind_input because the struct has no is_gamepad_input or
  // get_buttons to call.
  f.set_elem(f["bindings"_v], "kb"_v, 6,
                   f.literal(InputManager_literal_1_code, "___struct___1"_v, "ARROW KEYS/WASD"_s));
  kfl::Value gp = f.get(f["bindings"_v], "gp"_v);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 0)))
    f.call_on(self, "rebind_input"_v, 0.0,
              f.make(kfl_Script_InputButtonGamepad_code, 32769.0, f["device_number"_v]), false);
  // Interact gets the same button as jump, 32769. With validation on, this would be refused
  // because jump already holds it.
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 1)))
    f.call_on(self, "rebind_input"_v, 1.0,
              f.make(kfl_Script_InputButtonGamepad_code, 32769.0, f["device_number"_v]), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 2)))
    f.call_on(self, "rebind_input"_v, 2.0,
              f.make(kfl_Script_InputButtonGamepad_code, 32770.0, f["device_number"_v]), false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 3)))
    f.call_on(self, "rebind_input"_v, 3.0,
              f.make(kfl_Script_InputButtonGamepad_code, 32776.0, f["device_number"_v]), false);
  // The first argument is the plus side: 32774 (R SHOULDER) makes check_pressed answer 1, and
  // 32773 (L SHOULDER) makes it answer -1.
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 4)))
    f.call_on(self, "rebind_input"_v, 4.0,
              f.make(kfl_Script_InputButtonPlusMinus_code, f.make(kfl_Script_InputButtonGamepad_code, 32774.0),
                     f.make(kfl_Script_InputButtonGamepad_code, 32773.0)),
              false);
  if (!kfl::truthy(a[0]) || kfl::is_undefined(kfl::at(gp, 5)))
    f.call_on(self, "rebind_input"_v, 5.0,
              f.make(kfl_Script_InputButtonGamepad_code, 32778.0, f["device_number"_v]), false);
  f.set_elem(f["bindings"_v], "gp"_v, 6,
                   f.literal(InputManager_literal_2_code, "___struct___2"_v, "L STICK"_s));
  return f.ret();
}

// save_bindings_to_file(file_name = game_save_id + "bindings.json"): one line of JSON; the
// actions that cannot be rebound are left out (null), and the file is closed on every path;
// false, and no "Saved" line, when the close could not write it
KFL_METHOD(InputManager, Input, save_bindings_to_file, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.game_variable("game_save_id"_v) + "bindings.json"_s; });
  if (kfl::ne(f.builtin("filename_ext"_b, a[0]), ".json"_s)) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.save_bindings_to_file: File name must include json extension, you gave: "_s +
                        a[0]);
    return f.ret(false);
  }
  kfl::Value file = f.builtin("file_text_open_write"_b, a[0]);
  // A failed open gives a negative handle. It has to be caught before the try block, since the
  // handler there closes the file.
  if (kfl::le(file, -1.0)) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.save_bindings_to_file: Could not open file for writing with name: "_s + a[0]);
    return f.ret(false);
  }
  // Tells the handler whether the file still needs closing. It is declared outside the try block,
  // as are json_string and saved, because the code after the block or its handler reads them.
  kfl::Value is_open = true;
  kfl::Value json_string = ""_s;
  kfl::Value saved = false;
  kfl::Try t;
  try {
    for (kfl::Value i = 0.0; kfl::le(i, 6.0); ++i) {
      // Both entries are fetched before the slots below may be cleared, so the is_struct test
      // looks at the binding that was there and not at the cleared slot.
      kfl::Value gp_input = f.get_elem(f["bindings"_v], "gp"_v, kfl::to_int(i));
      kfl::Value kb_input = f.get_elem(f["bindings"_v], "kb"_v, kfl::to_int(i));
      // ruling 27.1: the rebindable flag comes from rebindable_actions_map_kb/gp
      if (!kfl::truthy(f.get_elem(self, "rebindable_actions_map_gp"_v, kfl::to_int(i))))
        f.set_elem(f["bindings"_v], "gp"_v, kfl::to_int(i), kfl::undefined());
      // Going by the constructor's maps, actions 2, 5 and 6 become null on the keyboard side and
      // 2, 4, 5 and 6 on the pad side. The pad's ammunition pair thus never reaches the file,
      // whose reader rebuilds single buttons and no pairs.
      if (!kfl::truthy(f.get_elem(self, "rebindable_actions_map_kb"_v, kfl::to_int(i))))
        f.set_elem(f["bindings"_v], "kb"_v, kfl::to_int(i), kfl::undefined());
      // The slot number describes the pad connected now and means nothing in a later session.
      // InputManager_file_binding supplies the current slot when the file is read.
      if (kfl::truthy(f.builtin("is_struct"_b, gp_input)))
        f.builtin("variable_struct_remove"_b, gp_input, "device_number"_s);
    }
    json_string = f.builtin("json_stringify"_b, f["bindings"_v]);
    f.builtin("file_text_write_string"_b, file, json_string);
    // Cleared before the close and not after it, so that an exception thrown by the close itself
    // does not make the handler close the same file a second time.
    is_open = false;
    saved = f.builtin("file_text_close"_b, file);
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    // ruling 27.1: the file is closed on every path
    if (kfl::truthy(is_open)) f.builtin("file_text_close"_b, file);
    f.builtin("show_debug_message"_b, "WARN InputManager.save_bindings_to_file: Exception while parsing json: "_s +
                                                f.builtin("string"_b, e));
    return f.ret(false);
  }
  // A close that could not write has said why; nothing was saved
  if (!kfl::truthy(saved)) return f.ret(false);
  f.builtin("show_debug_message"_b,
                  "INFO InputManager.save_bindings_to_file: Saved input bindings to file: "_s + json_string);
  return f.ret(true);
}

// A null element of the bindings file: an entry left out.
// Serves: InputManager.load_bindings_from_file.
static bool InputManager_file_null(kfl::Frame& f, kfl::Ref entry) {
  // A JSON null may arrive as undefined or as a pointer value, so both count as an entry left out.
  // Such an entry takes its default without a warning, unlike one that is present but cannot be
  // rebuilt.
  return kfl::is_undefined(entry) || kfl::truthy(f.builtin("is_ptr"_b, entry));
}

// The name of an action of the table, for the file's lines.
// Serves: InputManager.load_bindings_from_file.
static kfl::Value InputManager_action_name(int32_t action) {
  switch (action) {
    case 0: return "jump"_s;
    case 1: return "interact"_s;
    case 2: return "back"_s;
    case 3: return "fire"_s;
    case 4: return "change ammunition"_s;
    case 5: return "pause"_s;
    // Reached for action 6, the last index the loader's loop passes.
    default: return "movement"_s;
  }
}

// One element of the bindings file rebuilt as its binding: an object whose "button" is a whole
// number naming a key (8 to 255), a mouse button (1 to 5, for a "type" of 2) or, on the pad
// side, a pad button (32769 to 32784). Anything else is said once, naming the action, and gives
// undefined, so that the action takes its default and every other element is kept.
// Serves: InputManager.load_bindings_from_file.
static kfl::Value InputManager_file_binding(kfl::Frame& f, kfl::Ref entry, int32_t action, bool pad) {
  // The tests run left to right, so the fields are looked up only once the entry is known to be a
  // struct. A pad entry needs no "type", because its side of the file already decides the device;
  // a keyboard entry needs one to tell keys from mouse buttons.
  if (kfl::truthy(f.builtin("is_struct"_b, entry)) &&
      kfl::truthy(f.builtin("variable_struct_exists"_b, entry, "button"_s)) &&
      (pad || kfl::truthy(f.builtin("variable_struct_exists"_b, entry, "type"_s)))) {
    kfl::Value button = f.get(entry, "button"_v);
    // On the keyboard side, any type other than MOUSE is treated as a key. For example, type 2
    // with button 1 gives a mouse binding, while type 3 with button 1 falls below the key range's
    // 8 and is refused.
    const bool mouse = !pad && kfl::eq(f.get(entry, "type"_v), kfl::enums::InputType::MOUSE);
    const double low = pad ? 32769.0 : mouse ? 1.0 : 8.0;
    const double high = pad ? 32784.0 : mouse ? 5.0 : 255.0;
    // A button that is not a real number becomes -1, which lies below all three ranges, so the one
    // test that follows refuses it too.
    const double b = kfl::truthy(f.builtin("is_real"_b, button)) ? kfl::real(button) : -1.0;
    // Comparing with the floor refuses fractions: 32.5 is inside the key range but has a floor of
    // 32, so it is no key. A NaN fails the comparisons as well.
    if (b >= low && b <= high && b == std::floor(b)) {
      if (pad) return f.make(kfl_Script_InputButtonGamepad_code, button, f["device_number"_v]);
      if (mouse) return f.make(kfl_Script_InputButtonMouse_code, button);
      return f.make(kfl_Script_InputButtonKeyboard_code, button);
    }
  }
  f.builtin("show_debug_message"_b, "WARN InputManager.load_bindings_from_file: The "_s + kfl::Value(pad ? "gp"_s : "kb"_s) +
                                        " binding of action "_s + InputManager_action_name(action) +
                                        " cannot be read; it takes its default"_s);
  return kfl::undefined();
}

// The buttons held by the actions of one side of the table, behind the list's seven undefined
// places: a button stays in use while any action of that device holds it.
// Serves: InputManager.rebind_input, InputManager.load_bindings_from_file.
static kfl::Value InputManager_used_buttons(kfl::Frame& f, kfl::Ref side) {
  // Rebuilt from the table each time instead of being edited, so shared buttons come out right.
  // With the pad defaults, 32769 is listed twice, for jump and interact; moving jump elsewhere
  // still leaves interact's copy in the list.
  kfl::Value used_buttons = f.builtin("array_create"_b, 7.0, kfl::undefined());
  // Stops at 5 because entry 6 is a name struct without get_buttons. An undefined slot adds
  // nothing.
  for (int32_t i = 0; i <= 5; ++i) {
    kfl::Value binding = kfl::at(side, i);
    if (!kfl::is_undefined(binding))
      used_buttons = f.builtin("array_concat"_b, used_buttons, f.call_on(binding, "get_buttons"_v));
  }
  return used_buttons;
}

// The entries one side of the bindings file holds (at most the actions' seven): none for a side
// that is no array. Serves: InputManager.load_bindings_from_file.
static kfl::Value InputManager_file_held(kfl::Frame& f, kfl::Ref side) {
  // The upper limit of seven comes from the parse in load_bindings_from_file, which is told to
  // read no more entries than that; this function does not cap the length itself.
  return kfl::truthy(f.builtin("is_array"_b, side)) ? f.builtin("array_length"_b, side) : kfl::Value(0.0);
}

// Entry i of one side of the bindings file: undefined past what the side holds.
// Serves: InputManager.load_bindings_from_file.
static kfl::Value InputManager_file_entry(kfl::Frame& f, kfl::Ref side, int32_t i) {
  // The length must be strictly greater than i: a side of three entries answers for 0, 1 and 2,
  // and gives undefined from 3 on. A side that is no array has length 0 and so gives undefined
  // throughout.
  return kfl::gt(InputManager_file_held(f, side), static_cast<double>(i)) ? kfl::at(side, i) : kfl::undefined();
}

// load_bindings_from_file(file_name = game_save_id + "bindings.json"): the table rebuilt from
// the file's buttons, each entry read on its own; entries left out, past a short array's end or
// that cannot be read are filled with their defaults (each of the last said); a file that holds
// no entry that can be read is deleted and the table kept
KFL_METHOD(InputManager, Input, load_bindings_from_file, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.game_variable("game_save_id"_v) + "bindings.json"_s; });
  // The failures before the try block leave both the file and the table as they are. Only an
  // exception inside the block leads to the file being deleted.
  if (kfl::ne(f.builtin("filename_ext"_b, a[0]), ".json"_s)) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.load_bindings_from_file: File name must include json extension, you gave: "_s +
                        a[0]);
    return f.ret(false);
  }
  if (!kfl::truthy(f.builtin("file_exists"_b, a[0]))) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.load_bindings_from_file: File with name does not exist: "_s + a[0]);
    return f.ret(false);
  }
  kfl::Value file = f.builtin("file_text_open_read"_b, a[0]);
  if (kfl::le(file, -1.0)) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.load_bindings_from_file: Could not open file for reading with name: "_s + a[0]);
    return f.ret(false);
  }
  kfl::Try t;
  try {
    kfl::Value json_string = f.builtin("file_text_read_string"_b, file);
    f.builtin("file_text_close"_b, file);
    // Each entry parsed on its own, so that damage loses only the entry it is in; past the
    // actions' seven none is parsed, nor any member but the two sides
    kfl::Value loaded = kfl::json_parse_entries(f, json_string, {"kb", "gp"}, 7);
    if (!kfl::truthy(f.builtin("is_struct"_b, loaded)))
      kfl::throw_value("ERROR InputManager.load_bindings_from_file: The bindings must be an object"_s);
    // Both sides are taken out of loaded before its fields are replaced below. The loop reads the
    // raw entries through kb and gp while it fills the new arrays.
    kfl::Value kb = f.builtin("variable_struct_get"_b, loaded, "kb"_s);
    kfl::Value gp = f.builtin("variable_struct_get"_b, loaded, "gp"_s);
    // The entries the file holds, less each that cannot be read
    kfl::Value readable = InputManager_file_held(f, kb) + InputManager_file_held(f, gp);
    // Fresh arrays of the full seven places, so a file with a short or absent side still yields a
    // table that can be indexed by every action.
    f.set(loaded, "kb"_v, f.builtin("array_create"_b, 7.0, kfl::undefined()));
    f.set(loaded, "gp"_v, f.builtin("array_create"_b, 7.0, kfl::undefined()));
    for (kfl::Value i = 0.0; kfl::le(i, 6.0); ++i) {
      kfl::Value kb_input = InputManager_file_entry(f, kb, kfl::to_int(i));
      // ruling 27.1: null reads as undefined; an element that cannot be read takes its default
      if (InputManager_file_null(f, kb_input)) {
        f.set_elem(loaded, "kb"_v, kfl::to_int(i), kfl::undefined());
      } else {
        kfl::Value binding = InputManager_file_binding(f, kb_input, kfl::to_int(i), false);
        // InputManager_file_binding has already written the warning. Storing undefined in the slot
        // is what makes set_default_bindings fill it later.
        if (kfl::is_undefined(binding)) --readable;
        f.set_elem(loaded, "kb"_v, kfl::to_int(i), binding);
      }
      kfl::Value gp_input = InputManager_file_entry(f, gp, kfl::to_int(i));
      if (InputManager_file_null(f, gp_input)) {
        f.set_elem(loaded, "gp"_v, kfl::to_int(i), kfl::undefined());
      } else {
        kfl::Value binding = InputManager_file_binding(f, gp_input, kfl::to_int(i), true);
        if (kfl::is_undefined(binding)) --readable;
        f.set_elem(loaded, "gp"_v, kfl::to_int(i), binding);
      }
    }
    // A file is kept while any of its entries was read
    if (kfl::le(readable, 0.0))
      kfl::throw_value("ERROR InputManager.load_bindings_from_file: No entry of the bindings can be read"_s);
    // The live table is replaced only when all entries have been gone through, so any exception
    // above leaves the previous bindings in use.
    f["bindings"_v] = loaded;
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
    f.builtin("file_text_close"_b, file);
    f.builtin("show_debug_message"_b, "WARN InputManager.load_bindings_from_file: Exception while parsing json: "_s +
                                                f.builtin("string"_b, e));
    if (!kfl::truthy(f.builtin("file_delete"_b, a[0]))) {
      f.builtin("show_debug_message"_b,
                      "WARN InputManager.load_bindings_from_file: Failed to delete corrupt binding file: "_s +
                          f.builtin("string"_b, a[0]));
    }
    return f.ret(false);
  }
  // ruling 27.1: the defaults fill what the file left out, and the used-button lists are rebuilt
  f.call_on(self, "set_default_bindings"_v, true);
  // Needed even though rebind_input refreshes these lists: it runs just for the slots that were
  // missing, and with none missing the lists would still describe the table from before the load.
  // It follows the defaults so that their buttons are counted too.
  f["used_buttons_kb"_v] = InputManager_used_buttons(f, f.get(f["bindings"_v], "kb"_v));
  f["used_buttons_gp"_v] = InputManager_used_buttons(f, f.get(f["bindings"_v], "gp"_v));
  f.builtin("show_debug_message"_b,
                  "INFO InputManager.load_bindings_from_file: Input bindings struct constructed from file: "_s +
                      f.builtin("string"_b, f["bindings"_v]));
  return f.ret(true);
}

// rebind_input(action, new_binding, validate = true)
KFL_METHOD(InputManager, Input, rebind_input, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& action_ = a[0];
  kfl::Value& new_binding = a[1];
  kfl::Value& validate = a[2];
  a.default_to(2, true);
  const int32_t action = kfl::to_int(action_);  // the action as a C++ index for the element reads
  // The new binding chooses the side of the table, not the device in use. This lets
  // set_default_bindings fill both sides in one go; with validation on, the two must agree or the
  // call is refused.
  kfl::Value is_gamepad_input = f.call_on(new_binding, "is_gamepad_input"_v);
  kfl::Value side, used_buttons, forbidden_buttons, rebindable_map;
  if (kfl::truthy(is_gamepad_input)) {
    if (kfl::truthy(validate) && !kfl::truthy(f["is_gamepad"_v])) {
      f.builtin("show_debug_message"_b,
                "WARN InputManager.rebind_input: Tried to rebind a gamepad input, but we're not using a gamepad!"_s);
      return f.ret(false);
    }
    side = f.get(f["bindings"_v], "gp"_v);
    used_buttons = f["used_buttons_gp"_v];
    forbidden_buttons = f["forbidden_buttons_gp"_v];
    rebindable_map = f["rebindable_actions_map_gp"_v];
  } else {
    if (kfl::truthy(validate) && kfl::truthy(f["is_gamepad"_v])) {
      f.builtin("show_debug_message"_b,
                "WARN InputManager.rebind_input: Tried to rebind a keyboard/mouse input, but we're using a gamepad!"_s);
      return f.ret(false);
    }
    side = f.get(f["bindings"_v], "kb"_v);
    used_buttons = f["used_buttons_kb"_v];
    forbidden_buttons = f["forbidden_buttons_kb"_v];
    rebindable_map = f["rebindable_actions_map_kb"_v];
  }
  // The map is read by action number, so with validation on, action 2 (back) is refused on both
  // devices and action 4 (change ammunition) on the pad alone.
  if (kfl::truthy(validate) && !kfl::truthy(kfl::at(rebindable_map, action))) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.rebind_input: Tried to rebind non-rebindable input: "_s + f.builtin("string"_b, action_));
    return f.ret(false);
  }
  kfl::Value old_binding = kfl::at(side, action);
  // A slot never filled counts as holding no buttons, which makes the first binding pass through
  // the comparison below as a change.
  kfl::Value old_buttons =
      kfl::is_undefined(old_binding) ? f.builtin("array_create"_b, 0.0) : f.call_on(old_binding, "get_buttons"_v);
  kfl::Value new_buttons = f.call_on(new_binding, "get_buttons"_v);
  if (!kfl::is_undefined(old_binding) && kfl::ne(f.call_on(old_binding, "is_gamepad_input"_v), is_gamepad_input)) {
    kfl::throw_value("ERROR InputManager.rebind_input: Attempting to rebind non-gamepad input with gamepad input!"_s);
  }
  // With the third argument true, all of the new buttons must be among the old ones. The answer is
  // then success with the old binding object kept. This comes before the checks below, because the
  // action's own button is in the used list and pressing the same key again would otherwise be
  // refused.
  if (kfl::truthy(f.builtin("array_contains_ext"_b, old_buttons, new_buttons, true))) return f.ret(true);
  // Without a third argument, one matching button is enough to refuse, so a pair is turned down if
  // either of its sides is forbidden or, on the next check, already used.
  if (kfl::truthy(validate) && kfl::truthy(f.builtin("array_contains_ext"_b, forbidden_buttons, new_buttons)))
    return f.ret(false);
  // For example, with the defaults in place, binding jump to 69 is refused because interact holds
  // it. The player must first move interact to another key.
  if (kfl::truthy(validate) && kfl::truthy(f.builtin("array_contains_ext"_b, used_buttons, new_buttons)))
    return f.ret(false);
  // Nothing stores side back into bindings, so this write relies on changing the table's own
  // array.
  kfl::set_direct(side, action, new_binding);
  // ruling 27.4: a button stays in use while any action of the device holds it
  used_buttons = InputManager_used_buttons(f, side);
  if (kfl::truthy(is_gamepad_input)) {
    f["used_buttons_gp"_v] = used_buttons;
  } else {
    f["used_buttons_kb"_v] = used_buttons;
  }
  return f.ret(true);
}

// get_action_input_name(action)
KFL_METHOD(InputManager, Input, get_action_input_name, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // While step waits for a new button, the action being rebound shows the prompt in place of its
  // name. Testing is_rebinding first matters, because rebind_input_action keeps its last value
  // after a cancel.
  if (kfl::truthy(f["is_rebinding"_v]) && kfl::eq(f["rebind_input_action"_v], a[0]))
    return f.ret(kfl::Value("PRESS ANY KEY"_s));
  kfl::Value side = kfl::truthy(f["is_gamepad"_v]) ? f.get(f["bindings"_v], "gp"_v)
                                                                   : f.get(f["bindings"_v], "kb"_v);
  // The name was worked out when the binding was built, so nothing is translated here. It also
  // works for action 6, whose struct has this field and nothing else.
  return f.ret(f.get(kfl::at(side, kfl::to_int(a[0])), "input_name"_v));
}

// get_last_input(): a new binding of what went down this step on the device in use, or noone
KFL_METHOD(InputManager, Input, get_last_input, 10) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_gamepad"_v])) {
    // With a pad in use, the keyboard and mouse are not looked at. If B is the one button that
    // went down, this test passes but gamepad_get_input finds nothing, and the result is a binding
    // whose button is noone; step filters that out.
    if (!kfl::truthy(f.call_on(self, "gamepad_any_input"_v))) return f.ret(kfl::enums::noone);
    return f.ret(f.make(kfl_Script_InputButtonGamepad_code, f.call_on(self, "gamepad_get_input"_v),
                              f["device_number"_v]));
  }
  // Keys are tried before mouse buttons, so a key wins when both are active in the same step.
  if (kfl::truthy(f.call_on(self, "keyboard_any_input"_v)))
    return f.ret(f.make(kfl_Script_InputButtonKeyboard_code, f.game_variable("keyboard_key"_v)));
  if (kfl::truthy(f.builtin("mouse_check_button"_b, -1.0)))
    return f.ret(f.make(kfl_Script_InputButtonMouse_code, f.game_variable("mouse_button"_v)));
  return f.ret(kfl::enums::noone);
}

// keyboard_any_input()
KFL_METHOD(InputManager, Input, keyboard_any_input, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("keyboard_check_pressed"_b, 1.0));
}

// gamepad_any_input(): the codes 32769 to 32787 in order
KFL_METHOD(InputManager, Input, gamepad_any_input, 12) {
  kfl::Frame f(code, self, other, result);
  // The scan covers more codes than the bindings file accepts, which ends at 32784. B counts here,
  // though gamepad_get_input skips it.
  for (kfl::Value button = 32769.0; kfl::le(button, 32787.0); ++button) {
    if (kfl::truthy(f.builtin("gamepad_button_check_pressed"_b, f["device_number"_v], button)))
      return f.ret(true);
  }
  return f.ret(false);
}

// gamepad_get_input(): the lowest code that went down, B excepted, or noone
KFL_METHOD(InputManager, Input, gamepad_get_input, 13) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value button = 32769.0; kfl::le(button, 32787.0); ++button) {
    // 32770 is B, the pad's default for back, and back is the action that cancels a rebinding in
    // step. Skipping it keeps B from being assigned to another action.
    if (kfl::eq(button, 32770.0)) continue;
    if (kfl::truthy(f.builtin("gamepad_button_check_pressed"_b, f["device_number"_v], button)))
      return f.ret(button);
  }
  return f.ret(kfl::enums::noone);
}

// check_for_input_device(): the first connected pad of at least 11 slots, else the keyboard
KFL_METHOD(InputManager, Input, check_for_input_device, 14) {
  kfl::Frame f(code, self, other, result);
  // At least 11 slots are tried even when the runner reports fewer. The lowest connected slot
  // wins, since the loop returns at the first hit.
  kfl::Value slots = f.builtin("max"_b, 11.0, f.builtin("gamepad_get_device_count"_b));
  for (kfl::Value slot = 0.0; kfl::lt(slot, slots); ++slot) {
    if (kfl::truthy(f.builtin("gamepad_is_connected"_b, slot))) {
      f.call_on(self, "set_gamepad"_v, slot);
      f["device_number"_v] = slot;
      return f.ret();
    }
  }
  // Reached when no slot is connected. device_number is not touched on this path, so it keeps the
  // value it had.
  f.call_on(self, "set_keyboard"_v);
  return f.ret();
}

// set_keyboard()
KFL_METHOD(InputManager, Input, set_keyboard, 15) {
  kfl::Frame f(code, self, other, result);
  f["is_gamepad"_v] = false;
  // Both members may hold a value left by the other device, so they are cleared to keep the switch
  // from being read as an ammunition change or a scroll.
  f["change_ammo"_v] = 0.0;
  f["mouse_scroll"_v] = 0.0;
  return f.ret();
}

// A game-pad binding, or both sides of a pair, moved to another pad slot.
// Serves: InputManager.set_gamepad.
static void InputManager_retarget(kfl::Frame& f, kfl::Ref binding, kfl::Ref slot) {
  // Skips slots that are still undefined, as all of them are when the constructor first looks for
  // a pad, and also the absent side of a pair.
  if (!kfl::truthy(f.builtin("is_struct"_b, binding))) return;
  kfl::Value kind = f.builtin("instanceof"_b, binding);
  if (kfl::eq(kind, "InputButtonGamepad"_s)) {
    f.set(binding, "device_number"_v, slot);
  } else if (kfl::eq(kind, "InputButtonPlusMinus"_s)) {
    // A pair holds no slot of its own; its two sides do the polling, so each must be moved
    // separately.
    InputManager_retarget(f, f.get(binding, "input_plus"_v), slot);
    InputManager_retarget(f, f.get(binding, "input_minus"_v), slot);
  }
}

// set_gamepad(slot = 0): every pad binding follows the pad to its slot
KFL_METHOD(InputManager, Input, set_gamepad, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  f["device_number"_v] = a[0];
  f["is_gamepad"_v] = true;
  // step writes number_key in its keyboard branch alone, so a digit from the keyboard would linger
  // for as long as the pad is used. -1 stands for no digit.
  f["number_key"_v] = -1.0;
  // The dead zone and threshold are set per slot, so they must be applied again whenever the pad's
  // slot changes.
  f.builtin("gamepad_set_axis_deadzone"_b, a[0], 0.3);
  f.builtin("gamepad_set_button_threshold"_b, a[0], 0.3);
  f["change_ammo"_v] = 0.0;
  f["mouse_scroll"_v] = 0.0;
  // ruling 27.2: every pad binding follows the pad to its slot
  kfl::Value gp = f.get(f["bindings"_v], "gp"_v);
  // Each pad binding polls its own device_number and not the manager's. Without this loop,
  // existing bindings would keep polling the earlier slot. Entry 6 has no device and is left out.
  for (kfl::Value i = 0.0; kfl::le(i, 5.0); ++i) {
    InputManager_retarget(f, kfl::at(gp, kfl::to_int(i)), a[0]);
  }
  return f.ret();
}

// set_scroll_enabled(state): by default on where the mouse wheel is the usual input
KFL_METHOD(InputManager, Input, set_scroll_enabled, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.script(kfl_Script_scr_is_one_of, f.game_variable("os_type"_v), 0.0, 6.0); });
  f.set(f["settings"_v], "mouse_scroll_enabled"_v, a[0]);
  // step writes mouse_scroll in its keyboard branch only while the setting is on, so the last
  // notch would stay in the member if it were not cleared here.
  if (!kfl::truthy(a[0])) f["mouse_scroll"_v] = 0.0;
  return f.ret(kfl::Value(a[0]));
}

// is_input_action_rebindable(action)
KFL_METHOD(InputManager, Input, is_input_action_rebindable, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The answer depends on the device in use: action 4 is rebindable with keyboard and mouse but
  // not with a pad.
  if (kfl::truthy(f["is_gamepad"_v]))
    return f.ret(f.get_elem(self, "rebindable_actions_map_gp"_v, kfl::to_int(a[0])));
  return f.ret(f.get_elem(self, "rebindable_actions_map_kb"_v, kfl::to_int(a[0])));
}

// step(): the devices read into the members, then a pending rebinding
KFL_METHOD(InputManager, Input, step, 19) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_input_disabled"_v])) return f.ret();
  // These hold the directions kept down, as opposed to the press checks stored in the members, and
  // feed the repeat logic further down. They stay false while movement is disabled, so nothing
  // repeats then.
  kfl::Value held_left = false, held_right = false, held_up = false, held_down = false;
  kfl::Value menu_open = true, aim_open = true;
  // Set to 3 near the end of step by a select or back. The next three steps count 3, 2, 1 down to
  // 0 with the menu closed, and the fourth accepts menu input again.
  if (kfl::gt(f["menu_input_cooldown"_v], 0.0)) {
    f["menu_input_cooldown"_v] -= 1.0;
    menu_open = false;
  }
  // Counts down the pause in aiming that follows a released fire button on a pad.
  if (kfl::gt(f["gp_fire_cooldown"_v], 0.0)) {
    f["gp_fire_cooldown"_v] -= 1.0;
    aim_open = false;
  }
  if (kfl::truthy(f["is_gamepad"_v])) {
    kfl::Value device = f["device_number"_v];
    kfl::Value gp = f.get(f["bindings"_v], "gp"_v);
    // When movement is disabled, the direction members and move_vector are skipped, not zeroed, so
    // they keep what the last enabled step put there.
    if (!kfl::truthy(f["is_disable_move"_v])) {
      f["left"_v] = f.builtin("gamepad_button_check_pressed"_b, device, 32783.0);
      f["right"_v] = f.builtin("gamepad_button_check_pressed"_b, device, 32784.0);
      f["up"_v] = f.builtin("gamepad_button_check_pressed"_b, device, 32781.0);
      f["down"_v] = f.builtin("gamepad_button_check_pressed"_b, device, 32782.0);
      kfl::Value lx = f.builtin("gamepad_axis_value"_b, device, 32785.0) *
                            f.get(f["settings"_v], "joystick_sensitivity"_v);
      kfl::Value ly = f.builtin("gamepad_axis_value"_b, device, 32786.0) *
                            f.get(f["settings"_v], "joystick_sensitivity"_v);
      // The dead zone set in set_gamepad brings a resting stick to 0, so any other value counts as
      // a held direction.
      held_left = kfl::lt(lx, 0.0);
      held_right = kfl::gt(lx, 0.0);
      held_up = kfl::lt(ly, 0.0);
      held_down = kfl::gt(ly, 0.0);
      f.call_on(f["move_vector"_v], "set_components"_v, lx, ly);
    }
    kfl::Value fire = kfl::at(gp, 3);
    kfl::Value fire_held = f.call_on(fire, "check"_v);
    kfl::Value rx = f.builtin("gamepad_axis_value"_b, device, 32787.0);
    kfl::Value ry = f.builtin("gamepad_axis_value"_b, device, 32788.0);
    // Snaps the stick to steps of 5 degrees: 47 gives 9.4, rounded to 9, hence 45, and 48 gives
    // 9.6, rounded to 10, hence 50. Small tremors of the stick thus do not change the aim.
    kfl::Value stick_dir = f.builtin("round"_b, f.builtin("point_direction"_b, 0.0, 0.0, rx, ry) * 0.2) * 5.0;
    kfl::Value stick_len = f.builtin("point_distance"_b, 0.0, 0.0, rx, ry);
    f["fire_press"_v] = f.call_on(fire, "check_pressed"_v);
    kfl::Value fire_released = f.call_on(fire, "check_released"_v);
    // On a pad this is true on the release and in every step in which the button is not held,
    // while the keyboard branch reports the release alone. The plain release is kept in
    // fire_released for the cooldown below.
    f["fire_release"_v] = kfl::truthy(fire_released) || !kfl::truthy(fire_held);
    f["nope"_v] = kfl::truthy(menu_open) ? f.call_on(kfl::at(gp, 2), "check_pressed"_v) : kfl::Value(false);
    f["interact"_v] = f.call_on(kfl::at(gp, 1), "check_pressed"_v);
    f["interact_held"_v] = f.call_on(kfl::at(gp, 1), "check"_v);
    f["jump"_v] = f.call_on(kfl::at(gp, 0), "check_pressed"_v);
    // Reads A directly and not through the table, so menus can still be confirmed with it after
    // jump or interact has been rebound.
    f["select"_v] = kfl::truthy(menu_open) ? f.builtin("gamepad_button_check_pressed"_b, device, 32769.0)
                                                         : kfl::Value(false);
    f["pause"_v] = f.call_on(kfl::at(gp, 5), "check_pressed"_v);
    f["change_ammo"_v] = f.call_on(kfl::at(gp, 4), "check_pressed"_v);
    f["mouse_scroll"_v] = 0.0;
    // Holds the aim for the step of the release and the five after it, so that letting the stick
    // spring back with the button does not swing the aim.
    if (kfl::truthy(fire_released)) {
      aim_open = false;
      f["gp_fire_cooldown"_v] = 5.0;
    }
    // The aim is also held while fire is down. For a pad, changes of direction therefore happen
    // between shots.
    if (kfl::truthy(aim_open) && !kfl::truthy(fire_held)) {
      if (kfl::gt(stick_len, 0.3) && kfl::ne(f["aim_dir"_v], stick_dir)) {
        f["aim_dir"_v] = stick_dir;
      } else if (kfl::gt(f["move_speed"_v], 0.00001) && kfl::le(stick_len, 0.00001)) {
        f["aim_dir"_v] = f.builtin("round"_b, f["move_direction"_v] * 0.2) * 5.0;
      }
      // Puts the aim point 200 from the window centre. In a window of 1280 by 720, direction 0
      // gives (840, 360) and direction 90 gives (640, 160), since y grows downwards.
      f.call_on(f["aim_position"_v], "set_components"_v,
                      f.builtin("window_get_width"_b) * 0.5 + f.builtin("lengthdir_x"_b, 200.0, f["aim_dir"_v]),
                      f.builtin("window_get_height"_b) * 0.5 + f.builtin("lengthdir_y"_b, 200.0, f["aim_dir"_v]));
    }
  } else {
    kfl::Value kb = f.get(f["bindings"_v], "kb"_v);
    if (!kfl::truthy(f["is_disable_move"_v])) {
      // The arrow codes are fixed, as movement has no binding to poll. W, A, S and D arrive as
      // these codes through the constructor's key maps.
      f["left"_v] = f.builtin("keyboard_check_pressed"_b, 37.0);
      f["right"_v] = f.builtin("keyboard_check_pressed"_b, 39.0);
      f["up"_v] = f.builtin("keyboard_check_pressed"_b, 38.0);
      f["down"_v] = f.builtin("keyboard_check_pressed"_b, 40.0);
      held_left = f.builtin("keyboard_check"_b, 37.0);
      held_right = f.builtin("keyboard_check"_b, 39.0);
      held_up = f.builtin("keyboard_check"_b, 38.0);
      held_down = f.builtin("keyboard_check"_b, 40.0);
      // Opposite keys cancel to 0. The vector is not shortened here: right and down together give
      // (1, 1), for which move_speed comes out at about 1.41.
      f.call_on(f["move_vector"_v], "set_components"_v, f.builtin("real"_b, held_right - held_left),
                      f.builtin("real"_b, held_down - held_up));
    }
    f["nope"_v] = kfl::truthy(menu_open) ? f.call_on(kfl::at(kb, 2), "check_pressed"_v) : kfl::Value(false);
    kfl::Value digits = f.builtin("string_digits"_b, f.game_variable("keyboard_lastchar"_v));
    f["interact"_v] = f.call_on(kfl::at(kb, 1), "check_pressed"_v);
    f["interact_held"_v] = f.call_on(kfl::at(kb, 1), "check"_v);
    // On the keyboard, jump stays true for as long as the key is held; on a pad it is true in the
    // step of the press alone. Code that reads jump has to cope with both.
    f["jump"_v] = f.call_on(kfl::at(kb, 0), "check"_v);
    // Back and pause both default to code 27, so one press raises both members in the same step.
    // The menu cooldown that follows then holds both back for three steps.
    f["pause"_v] = kfl::truthy(menu_open) ? f.call_on(kfl::at(kb, 5), "check_pressed"_v) : kfl::Value(false);
    f["fire_press"_v] = f.call_on(kfl::at(kb, 3), "check_pressed"_v);
    f["fire_release"_v] = f.call_on(kfl::at(kb, 3), "check_released"_v);
    // A digit counts only in a step in which a key went down, and a typed letter leaves digits
    // empty and gives -1. Clearing the last character keeps an earlier digit from being read again
    // when some other key is pressed.
    if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 1.0)) &&
              kfl::gt(f.builtin("string_length"_b, digits), 0.0)) {
      f["number_key"_v] = f.builtin("real"_b, digits);
      f.set_game_variable("keyboard_lastchar"_v, ""_s);
    } else {
      f["number_key"_v] = -1.0;
    }
    f["change_ammo"_v] = f.call_on(kfl::at(kb, 4), "check_pressed"_v);
    // Enter (13) and space (32) are fixed for menus and independent of the bindings, so a rebound
    // jump key does not take away the way to confirm.
    f["select"_v] =
                kfl::truthy(menu_open) ? kfl::Value(kfl::truthy(f.builtin("keyboard_check_pressed"_b, 13.0)) ||
                                                    kfl::truthy(f.builtin("keyboard_check_pressed"_b, 32.0)))
                                       : kfl::Value(false);
    f.call_on(f["aim_position"_v], "set_components"_v, f.builtin("window_mouse_get_x"_b),
                    f.builtin("window_mouse_get_y"_b));
    f["aim_dir"_v] = f.call_on(f["aim_position"_v], "get_angle"_v);
    if (kfl::truthy(f.get(f["settings"_v], "mouse_scroll_enabled"_v))) {
      // Only the step up is scaled: a notch down gives 1, a notch up -0.1.
      f["mouse_scroll"_v] =
                  f.builtin("mouse_wheel_down"_b) -
                      f.builtin("mouse_wheel_up"_b) * f.get(f["settings"_v], "mouse_scroll_sensitivity"_v);
    }
  }
  // ruling 33.2: F1 raises the debug action for the step it is pressed in; the debug object flips the mode.
  f["debug"_v] = f.builtin("keyboard_check_pressed"_b, 112.0);
  // Worked out after either branch has set move_vector, so both devices share one calculation.
  f["move_direction"_v] = f.call_on(f["move_vector"_v], "get_angle"_v);
  f["move_speed"_v] =
              f.builtin("abs"_b, f.builtin("point_distance"_b, 0.0, 0.0, f.get(f["move_vector"_v], "x"_v),
                                           f.get(f["move_vector"_v], "y"_v)));
  if (kfl::truthy(f["select"_v]) || kfl::truthy(f["nope"_v]))
    f["menu_input_cooldown"_v] = 3.0;
  kfl::Value any_held =
      kfl::truthy(held_left) || kfl::truthy(held_right) || kfl::truthy(held_up) || kfl::truthy(held_down);
  // Repeats a held direction for menus. The first step raises the members and sets 20, the next
  // twenty steps count down, and the one after raises them again, so one press gives steps 1, 22,
  // 43 and so on. Letting go of every direction resets the count to 0, so a new press acts at
  // once.
  if (kfl::le(f["menu_scroll_cooldown"_v], 0.0) || !kfl::truthy(any_held)) {
    f["menu_scroll_cooldown"_v] = kfl::truthy(any_held) ? 20.0 : 0.0;
    f["left"_v] = kfl::truthy(f["left"_v]) || kfl::truthy(held_left);
    f["right"_v] = kfl::truthy(f["right"_v]) || kfl::truthy(held_right);
    f["up"_v] = kfl::truthy(f["up"_v]) || kfl::truthy(held_up);
    f["down"_v] = kfl::truthy(f["down"_v]) || kfl::truthy(held_down);
  } else {
    // While the count runs, the members keep their press checks from above, so a second direction
    // pressed in the meantime still registers for its step.
    f["menu_scroll_cooldown"_v] -= 1.0;
  }
  if (kfl::truthy(f["is_rebinding"_v])) {
    // Back is tested before the new input is read, so the key or button bound to it cancels and is
    // not offered as the new binding.
    if (kfl::truthy(f["nope"_v])) {
      f["is_rebinding"_v] = false;
      f["is_disable_move"_v] = false;
      // The callback runs with is_rebinding already false but before the callbacks are cleared. It
      // must not start another listen_for_rebind itself, because the lines below would wipe the
      // functions that call has just stored.
      f.call(f["func_rebind_cancel"_v]);
      f["func_rebind_success"_v] = kfl::undefined();
      f["func_rebind_cancel"_v] = kfl::undefined();
      f["func_rebind_fail"_v] = kfl::undefined();
      // Uses up the press, so code that runs later in the step does not also take it as a back
      // command.
      f["nope"_v] = false;
    } else {
      kfl::Value last = f.call_on(self, "get_last_input"_v);
      // ruling 27.3: a pad binding of no button (B alone went down) is no input.
      if (kfl::ne(last, kfl::enums::noone) && kfl::ne(f.get(last, "button"_v), kfl::enums::noone)) {
        // Validation is on by default here, so the player's choice goes through the device,
        // rebindable, forbidden and in-use checks.
        if (kfl::truthy(f.call_on(self, "rebind_input"_v, f["rebind_input_action"_v], last))) {
          f["is_rebinding"_v] = false;
          f["is_disable_move"_v] = false;
          f.call(f["func_rebind_success"_v]);
          f["func_rebind_success"_v] = kfl::undefined();
          f["func_rebind_cancel"_v] = kfl::undefined();
          f["func_rebind_fail"_v] = kfl::undefined();
          f["rebind_input_action"_v] = kfl::undefined();
          // The input just assigned may also be a confirm button, such as space. Clearing select
          // keeps it from activating the menu entry as well.
          f["select"_v] = false;
        } else {
          // is_rebinding stays true and the callbacks are kept, so listening goes on until an
          // input is accepted or back is pressed. The fail callback may thus run several times for
          // one request.
          f.call(f["func_rebind_fail"_v]);
        }
      }
    }
  }
  return f.ret();
}

// listen_for_rebind(action, on_success, on_fail, on_cancel)
KFL_METHOD(InputManager, Input, listen_for_rebind, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref action = a[0];
  kfl::Ref on_success = a[1];
  kfl::Ref on_fail = a[2];
  kfl::Ref on_cancel = a[3];
  // Checked against the device in use, so an action refused on a pad may be accepted with the
  // keyboard.
  if (!kfl::truthy(f.call_on(self, "is_input_action_rebindable"_v, action))) {
    f.builtin("show_debug_message"_b,
                    "WARN InputManager.listen_for_rebind: Tried to start listening for rebind on non-rebindable action: "_s +
                        f.builtin("string"_b, action));
    return f.ret(false);
  }
  // A single request can be pending, as there is one set of callback members. Accepting a second
  // would drop the first one's callbacks without calling them.
  if (kfl::truthy(f["is_rebinding"_v])) {
    f.builtin(
        "show_debug_message"_b,
        "WARN InputManager.listen_for_rebind: Tried to start listening for rebind when already rebinding for action: "_s +
            f.builtin("string"_b, action));
    return f.ret(false);
  }
  f["is_rebinding"_v] = true;
  f["rebind_input_action"_v] = action;
  f["func_rebind_success"_v] = on_success;
  f["func_rebind_fail"_v] = on_fail;
  f["func_rebind_cancel"_v] = on_cancel;
  // Keeps the keys pressed during the rebinding from moving anything. step sets this to false when
  // the rebinding succeeds or is cancelled, whatever it was before the request.
  f["is_disable_move"_v] = true;
  return f.ret(true);
}

// camera_look(): the free-look offset from the window centre
KFL_METHOD(InputManager, Input, camera_look, 21) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_input_look"_v])) {
    f.builtin("window_set_cursor"_b, -22.0);
    // The offset is centre minus mouse, so it is positive when the pointer is left of or above the
    // centre: at x 540 in a window 1280 wide it is 100, before the sensitivity is applied.
    f.call_on(f["input_look"_v], "set_components"_v,
                    f.builtin("window_get_width"_b) * 0.5 - f.builtin("window_mouse_get_x"_b),
                    f.builtin("window_get_height"_b) * 0.5 - f.builtin("window_mouse_get_y"_b));
    f.call_on(f["input_look"_v], "multiply"_v,
                    f.get(f["settings"_v], "mouse_look_sensitivity"_v));
  } else {
    f.builtin("window_set_cursor"_b, -2.0);
    // Zeroed on each call while free look is off, so the last offset does not remain after the
    // look ends.
    f.call_on(f["input_look"_v], "set_components"_v, 0.0, 0.0);
  }
  return f.ret();
}

// The binding table { kb, gp } of the constructor.
KFL_CTOR_LITERAL(InputManager, Input, 3) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "kb"_v, "gp"_v);
  return f.ret();
}

// The input settings of the constructor.
KFL_CTOR_LITERAL(InputManager, Input, 4) {
  kfl::Frame f(code, self, other, result);
  // Values are matched to these names by position, so their order must stay the same as in the
  // constructor's literal: 0.01, 0.1, true and 1.0.
  f.fields(argc, argv, "mouse_look_sensitivity"_v, "mouse_scroll_sensitivity"_v, "mouse_scroll_enabled"_v,
                 "joystick_sensitivity"_v);
  return f.ret();
}

// InputManager(device_number = 0)
KFL_CONSTRUCTOR(InputManager, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  f.set_prototype_to_statics();
  // The lists below are statics and are filled on the first run alone, so every manager made later
  // reads the same arrays.
  const bool first = f.first_run();  // a C++ flag: the constructor's first run, which sets the statics
  f.bind_methods();
  if (first) {
    // Keeps keys with a fixed job out of the bindings: 27 for back and pause, the arrows with W,
    // A, S and D for movement, 112 for the debug action, and both digit rows for number_key.
    f.set_static("forbidden_buttons_kb"_v,
                       f.array(27.0, 37.0, 39.0, 38.0, 40.0, 87.0, 65.0, 83.0, 68.0, 44.0, 106.0, 111.0, 107.0, 109.0,
                               110.0, 36.0, 35.0, 33.0, 34.0, 19.0, 112.0, 113.0, 114.0, 115.0, 116.0, 117.0, 118.0,
                               119.0, 120.0, 96.0, 97.0, 98.0, 99.0, 100.0, 101.0, 102.0, 103.0, 104.0, 105.0, 48.0,
                               49.0, 50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 56.0, 57.0));
    f.set_static("forbidden_buttons_gp"_v, f.array(32778.0, 32777.0, 32781.0, 32782.0, 32783.0, 32784.0));
    // One flag per action, in table order. The maps are used by rebind_input and
    // is_input_action_rebindable, and they also decide which entries save_bindings_to_file leaves
    // out, so a change here changes the file too.
    f.set_static("rebindable_actions_map_kb"_v, f.array(true, true, false, true, true, false, false));
    f.set_static("rebindable_actions_map_gp"_v, f.array(true, true, false, true, false, false, false));
  }
  f["device_number"_v] = a[0];
  f["is_gamepad"_v] = false;
  f["move_vector"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["move_direction"_v] = 0.0;
  f["move_speed"_v] = 0.0;
  f["aim_position"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["aim_dir"_v] = 0.0;
  f["up"_v] = false;
  f["down"_v] = false;
  f["left"_v] = false;
  f["right"_v] = false;
  f["nope"_v] = false;
  f["jump"_v] = false;
  f["fire_press"_v] = false;
  f["fire_release"_v] = false;
  f["select"_v] = false;
  f["interact"_v] = false;
  f["interact_held"_v] = false;
  f["pause"_v] = false;
  f["debug"_v] = false;
  f["number_key"_v] = -1.0;
  f["change_ammo"_v] = 0.0;
  f["mouse_scroll"_v] = 0.0;
  f["is_disable_move"_v] = false;
  f["is_input_disabled"_v] = false;
  // The two arrays must be separate ones and full length from the start, as set_default_bindings
  // reads each slot to see whether it is undefined.
  f["bindings"_v] =
              f.literal(InputManager_literal_3_code, "___struct___3"_v, f.builtin("array_create"_b, 7.0, kfl::undefined()),
                        f.builtin("array_create"_b, 7.0, kfl::undefined()));
  f["used_buttons_kb"_v] = f.builtin("array_create"_b, 7.0, kfl::undefined());
  f["used_buttons_gp"_v] = f.builtin("array_create"_b, 7.0, kfl::undefined());
  f["is_rebinding"_v] = false;
  f["rebind_input_action"_v] = kfl::undefined();
  f["func_rebind_success"_v] = kfl::undefined();
  f["func_rebind_fail"_v] = kfl::undefined();
  f["func_rebind_cancel"_v] = kfl::undefined();
  // WASD act as the arrow keys, the numeric pad types digits, and each modifier reads as its
  // right-hand key.
  f.builtin("keyboard_set_map"_b, 87.0, 38.0);
  f.builtin("keyboard_set_map"_b, 65.0, 37.0);
  f.builtin("keyboard_set_map"_b, 83.0, 40.0);
  f.builtin("keyboard_set_map"_b, 68.0, 39.0);
  for (kfl::Value digit = 0.0; kfl::le(digit, 9.0); ++digit) {
    // For example, 101 becomes 53, so the 5 of the numeric pad counts as the 5 of the main row.
    f.builtin("keyboard_set_map"_b, 96.0 + digit, 48.0 + digit);
  }
  f.builtin("keyboard_set_map"_b, 164.0, 165.0);
  f.builtin("keyboard_set_map"_b, 160.0, 161.0);
  f.builtin("keyboard_set_map"_b, 162.0, 163.0);
  f["input_look"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["is_input_look"_v] = false;
  f["settings"_v] = f.literal(InputManager_literal_4_code, "___struct___4"_v, 0.01, 0.1, true, 1.0);
  f["gp_fire_cooldown"_v] = 0.0;
  f["menu_scroll_cooldown"_v] = 0.0;
  f["menu_input_cooldown"_v] = 0.0;
  // Needs the bindings table to exist, because set_gamepad walks through it. It runs before the
  // defaults so that those built with device_number receive the slot found here. A connected pad
  // replaces the slot passed to the constructor.
  f.call_on(self, "check_for_input_device"_v);
  f.call_on(self, "set_default_bindings"_v, false);
  return f.ret();
}

// ---------------------------------------------------------------- AbstractInput

// check_pressed(): abstract
KFL_METHOD(AbstractInput, Input, check_pressed, 1) {
  kfl::Frame f(code, self, other, result);
  // The key, mouse, pad and pair classes each bind their own version. A call that ends up here
  // comes from an object of a class that did not supply one, and the exception makes that visible
  // at once.
  kfl::throw_value("ERROR AbstractInput.check_pressed: InputButton should only be inherited!"_s);
}

// check_released(): abstract
KFL_METHOD(AbstractInput, Input, check_released, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR AbstractInput.check_released: InputButton should only be inherited!"_s);
}

// check(): abstract
KFL_METHOD(AbstractInput, Input, check, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR AbstractInput.check: InputButton should only be inherited!"_s);
}

// get_buttons(): abstract
KFL_METHOD(AbstractInput, Input, get_buttons, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR AbstractInput.get_buttons: InputButton should only be inherited!"_s);
}

// is_gamepad_input()
KFL_METHOD(AbstractInput, Input, is_gamepad_input, 5) {
  kfl::Frame f(code, self, other, result);
  // The answer rests on the type field, so a class that combines bindings must set type for the
  // question to make sense. rebind_input uses this to choose the side of the table.
  return f.ret(kfl::eq(f["type"_v], kfl::enums::InputType::GAMEPAD));
}

// is_keyboard_input()
KFL_METHOD(AbstractInput, Input, is_keyboard_input, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f["type"_v], kfl::enums::InputType::KEYBOARD));
}

// is_mouse_input()
KFL_METHOD(AbstractInput, Input, is_mouse_input, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f["type"_v], kfl::enums::InputType::MOUSE));
}

// AbstractInput(type = 0, input_name = "")
KFL_CONSTRUCTOR(AbstractInput, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(0, [&] { return kfl::int64(kfl::enums::InputType::NONE); });
  a.default_to(1, ""_s);
  // The defaults, NONE and an empty name, remain for a pair built without sides; the other
  // constructors here pass a type and set the name afterwards.
  f["type"_v] = a[0];
  f["input_name"_v] = a[1];
  return f.ret();
}

// ---------------------------------------------------------------- AbstractInputButton

// get_buttons(): a new array on every call
KFL_METHOD(AbstractInputButton, Input, get_buttons, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["button"_v]));
}

// AbstractInputButton(button, type) : AbstractInput(type)
KFL_CONSTRUCTOR(AbstractInputButton, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  // The parent runs first because it sets input_name to an empty string, which the line further
  // down replaces. bind_methods comes after inherit so that this class's get_buttons takes the
  // place of the one that throws.
  f.script(kfl_Script_AbstractInput, a[1]);
  f.inherit();
  f.bind_methods();
  f["button"_v] = a[0];
  f["input_name"_v] = f.script(kfl_Script_scr_translate_button_to_name, a[0]);
  return f.ret();
}

// ---------------------------------------------------------------- AbstractInputButtons

// get_buttons(): the binding's own array
KFL_METHOD(AbstractInputButtons, Input, get_buttons, 1) {
  kfl::Frame f(code, self, other, result);
  // Hands out the array itself and not a copy, so a caller that changes it changes the binding.
  return f.ret(f["buttons"_v]);
}

// AbstractInputButtons(buttons, type) : AbstractInput(type): the names joined by " / "
KFL_CONSTRUCTOR(AbstractInputButtons, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  f.script(kfl_Script_AbstractInput, a[1]);
  f.inherit();
  f.bind_methods();
  f["buttons"_v] = a[0];
  kfl::Value name = ""_s;
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  // The separator goes between names and not after the last: codes 37 and 39 give "LEFT / RIGHT",
  // and an empty array leaves the name empty.
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    name += f.script(kfl_Script_scr_translate_button_to_name, kfl::at(a[0], kfl::to_int(i)));
    if (kfl::lt(i, n - 1.0)) name += " / "_s;
  }
  f["input_name"_v] = name;
  return f.ret();
}

// ---------------------------------------------------------------- InputButtonKeyboard

// check_pressed()
KFL_METHOD(InputButtonKeyboard, Input, check_pressed, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("keyboard_check_pressed"_b, f["button"_v]));
}

// check_released()
KFL_METHOD(InputButtonKeyboard, Input, check_released, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("keyboard_check_released"_b, f["button"_v]));
}

// check()
KFL_METHOD(InputButtonKeyboard, Input, check, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("keyboard_check"_b, f["button"_v]));
}

// InputButtonKeyboard(button) : AbstractInputButton(button, 3)
KFL_CONSTRUCTOR(InputButtonKeyboard, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  // The type is what separates a key from a mouse button in the bindings file, where both are
  // stored on the kb side.
  f.script(kfl_Script_AbstractInputButton, a[0], kfl::int64(kfl::enums::InputType::KEYBOARD));
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- InputButtonMouse

// check_pressed()
KFL_METHOD(InputButtonMouse, Input, check_pressed, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("mouse_check_button_pressed"_b, f["button"_v]));
}

// check_released()
KFL_METHOD(InputButtonMouse, Input, check_released, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("mouse_check_button_released"_b, f["button"_v]));
}

// check()
KFL_METHOD(InputButtonMouse, Input, check, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("mouse_check_button"_b, f["button"_v]));
}

// InputButtonMouse(button) : AbstractInputButton(button, 2)
KFL_CONSTRUCTOR(InputButtonMouse, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  f.script(kfl_Script_AbstractInputButton, a[0], kfl::int64(kfl::enums::InputType::MOUSE));
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- InputButtonGamepad

// check_pressed()
KFL_METHOD(InputButtonGamepad, Input, check_pressed, 1) {
  kfl::Frame f(code, self, other, result);
  // The slot is the binding's own copy, which is why set_gamepad has to update each binding when
  // the pad changes slot.
  return f.ret(f.builtin("gamepad_button_check_pressed"_b, f["device_number"_v], f["button"_v]));
}

// check_released()
KFL_METHOD(InputButtonGamepad, Input, check_released, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("gamepad_button_check_released"_b, f["device_number"_v], f["button"_v]));
}

// check()
KFL_METHOD(InputButtonGamepad, Input, check, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("gamepad_button_check"_b, f["device_number"_v], f["button"_v]));
}

// InputButtonGamepad(button, device_number = 0) : AbstractInputButton(button, 1)
KFL_CONSTRUCTOR(InputButtonGamepad, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  f.script(kfl_Script_AbstractInputButton, a[0], kfl::int64(kfl::enums::InputType::GAMEPAD));
  f.inherit();
  f.bind_methods();
  // Left out for the two halves of the default ammunition pair, which therefore start on slot 0.
  a.default_to(1, 0.0);
  f["device_number"_v] = a[1];
  return f.ret();
}

// ---------------------------------------------------------------- InputButtonPlusMinus

// check_pressed_plus()
KFL_METHOD(InputButtonPlusMinus, Input, check_pressed_plus, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value plus = f["input_plus"_v];
  // The undefined test comes first so that an absent side counts as not pressed and no method is
  // called on it.
  return f.ret(!kfl::is_undefined(plus) && kfl::truthy(f.call_on(plus, "check_pressed"_v)));
}

// check_pressed_minus()
KFL_METHOD(InputButtonPlusMinus, Input, check_pressed_minus, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value minus = f["input_minus"_v];
  return f.ret(!kfl::is_undefined(minus) && kfl::truthy(f.call_on(minus, "check_pressed"_v)));
}

// get_buttons(): the binding's own array
KFL_METHOD(InputButtonPlusMinus, Input, get_buttons, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["buttons"_v]);
}

// A signed check of a pair: 1 for the plus side, else -1 for the minus side, else 0.
// Serves: InputButtonPlusMinus.check_released, InputButtonPlusMinus.check.
static double InputButtonPlusMinus_signed(kfl::Frame& f, const kfl::Var& check) {
  kfl::Value plus = f["input_plus"_v];
  // The plus side is asked first, so when both sides answer yes the result is 1 and minus is not
  // polled.
  if (!kfl::is_undefined(plus) && kfl::truthy(f.call_on(plus, check))) return 1;
  kfl::Value minus = f["input_minus"_v];
  if (!kfl::is_undefined(minus) && kfl::truthy(f.call_on(minus, check))) return -1;
  return 0;
}

// check_released()
KFL_METHOD(InputButtonPlusMinus, Input, check_released, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(InputButtonPlusMinus_signed(f, "check_released"_v));
}

// check()
KFL_METHOD(InputButtonPlusMinus, Input, check, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(InputButtonPlusMinus_signed(f, "check"_v));
}

// check_pressed()
KFL_METHOD(InputButtonPlusMinus, Input, check_pressed, 6) {
  kfl::Frame f(code, self, other, result);
  // Gives the same three answers as the signed helper, with plus again winning, but goes through
  // the two one-sided methods. The result is a direction and not a yes or no, which step stores as
  // it is in change_ammo.
  if (kfl::truthy(f.call_on(self, "check_pressed_plus"_v))) return f.ret(1.0);
  if (kfl::truthy(f.call_on(self, "check_pressed_minus"_v))) return f.ret(-1.0);
  return f.ret(0.0);
}

// InputButtonPlusMinus(input_plus = undefined, input_minus = undefined) : AbstractInput()
KFL_CONSTRUCTOR(InputButtonPlusMinus, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  // Called without arguments because the type is not known until the sides have been looked at.
  // With neither side given, the type stays NONE and the button list stays empty.
  f.script(kfl_Script_AbstractInput);
  f.inherit();
  f.bind_methods();
  f["input_plus"_v] = a[0];
  f["input_minus"_v] = a[1];
  f["buttons"_v] = f.builtin("array_create"_b, 0.0);
  if (!kfl::is_undefined(a[0]) && !kfl::is_undefined(a[1])) {
    // Each side needs a button field, which AbstractInputButton sets.
    f["input_name"_v] =
                f.script(kfl_Script_scr_translate_button_to_name, f.get(a[0], "button"_v)) + " / "_s +
                    f.script(kfl_Script_scr_translate_button_to_name, f.get(a[1], "button"_v));
    // A pair is stored on one side of the table and has one type, so both halves must agree on
    // being pad input. A key with a mouse button passes, and the pair then takes the type of the
    // plus side.
    if (kfl::ne(f.call_on(a[0], "is_gamepad_input"_v), f.call_on(a[1], "is_gamepad_input"_v)))
      kfl::throw_value("ERROR InputButtonPlusMinus: Attempting to mix gamepad with non-gamepad input!"_s);
    f["type"_v] = f.get(a[0], "type"_v);
    // Plus is pushed before minus. rebind_input compares these lists with the forbidden and used
    // buttons, so both halves take part in its checks.
    f.builtin("array_push"_b, f["buttons"_v], f.get(a[0], "button"_v));
    f.builtin("array_push"_b, f["buttons"_v], f.get(a[1], "button"_v));
  } else if (!kfl::is_undefined(a[0])) {
    f["input_name"_v] = f.script(kfl_Script_scr_translate_button_to_name, f.get(a[0], "button"_v));
    f["type"_v] = f.get(a[0], "type"_v);
    f.builtin("array_push"_b, f["buttons"_v], f.get(a[0], "button"_v));
  } else if (!kfl::is_undefined(a[1])) {
    f["input_name"_v] = f.script(kfl_Script_scr_translate_button_to_name, f.get(a[1], "button"_v));
    f["type"_v] = f.get(a[1], "type"_v);
    f.builtin("array_push"_b, f["buttons"_v], f.get(a[1], "button"_v));
  }
  return f.ret();
}

// ---------------------------------------------------------------- scr_translate_button_to_name

// The names of keys, mouse buttons and pad buttons, in the order they are searched.
struct ButtonName {
  double code;
  // A reference and not a copy, so the string it is bound to must live as long as the table.
  const kfl::Str& name;
};
// Mouse buttons use 1 to 5, keys 8 and above and pad buttons 32769 and above. The ranges do not
// overlap, so one table serves all three devices without asking for the type. No code is listed
// twice.
static const ButtonName kButtonNames[] = {
    {32, "SPACE"_s},       {16, "SHIFT"_s},      {160, "SHIFT"_s},     {161, "SHIFT"_s},
    {13, "ENTER"_s},       {9, "TAB"_s},         {38, "UP"_s},         {40, "DOWN"_s},
    {37, "LEFT"_s},        {39, "RIGHT"_s},      {17, "CONTROL"_s},    {162, "CONTROL"_s},
    {163, "CONTROL"_s},    {27, "ESC"_s},        {4, "MOUSE S1"_s},    {5, "MOUSE S2"_s},
    {1, "MOUSE L"_s},      {2, "MOUSE R"_s},     {3, "MOUSE M"_s},     {18, "ALT"_s},
    {164, "ALT"_s},        {165, "ALT"_s},       {8, "BACKSPACE"_s},   {46, "DELETE"_s},
    {45, "INSERT"_s},      {186, ";"_s},         {187, "="_s},         {24, "="_s},
    {188, ","_s},          {189, "-"_s},         {109, "-"_s},         {190, "."_s},
    {191, "/"_s},          {192, "~"_s},         {219, "["_s},         {221, "]"_s},
    {220, "\\"_s},         {222, "'"_s},         {92, "COMMAND"_s},    {20, "CAPS LOCK"_s},
    {32777, "SELECT"_s},   {32778, "START"_s},   {32769, "A"_s},       {32770, "B"_s},
    {32771, "X"_s},        {32772, "Y"_s},       {32773, "L SHOULDER"_s}, {32774, "R SHOULDER"_s},
    {32775, "L TRIGGER"_s}, {32776, "R TRIGGER"_s}, {32779, "L STICK"_s}, {32780, "R STICK"_s},
    {32781, "D-PAD UP"_s}, {32782, "D-PAD DOWN"_s}, {32783, "D-PAD L"_s}, {32784, "D-PAD R"_s},
};

// scr_translate_button_to_name(button): the table's name, else the character of the code
KFL_SCRIPT(scr_translate_button_to_name, Input) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (const ButtonName& entry : kButtonNames) {
    if (kfl::eq(a[0], entry.code)) return f.ret(kfl::Value(entry.name));
  }
  // Serves letters and digits, which have no entry because their code is the character: 69, the
  // default for interact, gives "E".
  return f.ret(f.builtin("chr"_b, a[0]));
}
