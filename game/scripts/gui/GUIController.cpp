// The script file "GUIController": the GUI framework. The alignment record, scenes and the
// backdrop scene, the controller (scene registry, states, frame cycle, drawing, conversions),
// the element base, the text and sprite elements, text with sprites, stats (plain, counting,
// hearts), the menu items (plain, value, toggles, select, bars), groups (plain, random, in a
// row, in a column) and the menu.
//
// Each constructor has a section, under a banner of its name. Sections, in order:
//   GUIAlignmentConfig            an element's alignment in its scene
//   GUIScene                      a scene: its elements, aligned, stepped and drawn
//   GUISceneBackdrop              a scene over a colour reaching past the edges
//   GUIController                 scene registry, states, frame cycle, drawing, conversions
//   AbstractGUIElement            the element base
//   GUIElementText                a line of text
//   GUIElementSprite              a sprite, its size following it
//   AbstractGUIElementTextSprite  the base of text drawn with sprites
//   GUIElementTextSprite          text and sprites, the parts holding the state
//   GUIElementTextSpriteCustom    text and sprite asked for again each step
//   GUIElementStat                a stat's line: its prefix and value
//   GUIElementIncrementalStat     a stat whose shown number counts towards its value
//   GUIElementHearts              health as hearts
//   GUIElementInteractable        a menu item: caption, action, disabled flag
//   GUIElementInteractableValue   a menu item with its value's label
//   GUIElementToggle              an item on or off
//   GUIElementToggleStruct        a toggle of a struct's property
//   GUIElementToggleFunction      a toggle through a getter and a function
//   GUIElementSelect              one of a fixed list of options
//   GUIElementSelectOption        an option of a select
//   GUIElementBars                a fraction as lit bars between two arrows
//   GUIElementGroup               elements stepped and drawn together
//   GUIElementGroupRandom         one element, picked anew on each activation
//   GUIElementGroupHorizontal     elements in a row
//   GUIElementGroupVertical       elements in a column
//   GUIMenu                       a column of items with one selected
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_sprite_aligned);
KFL_DECLARE(kfl_Script_scr_draw_sprite_with_text);
KFL_DECLARE(kfl_Script_scr_draw_sprite_with_text_double);
KFL_DECLARE(kfl_Script_scr_draw_text_with_sprite);
KFL_DECLARE(kfl_Script_scr_surface_init);
KFL_DECLARE(kfl_Script_scr_round_n);
KFL_DECLARE(kfl_Script_LinkedHashMap);
KFL_DECLARE(kfl_Script_ArrayList);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_TransitionController);
KFL_DECLARE(kfl_Script_Vector2);

KFL_FILE(GUIController)

// `value ?? ...`: undefined and the null pointer both count as missing.
// Serves: GUIController.world_to_gui_ortho, GUIController.screen_to_gui, GUIController.world_2d_to_gui,
// GUIElementText.draw_gui_element, AbstractGUIElementTextSprite.draw_gui_element,
// GUIElementHearts.draw_gui_element.
static bool GUIController_nullish(kfl::Frame& f, kfl::Ref value) {
  if (kfl::is_undefined(value)) return true;
  return kfl::truthy(f.builtin("is_ptr"_b, value)) && kfl::eq(value, f.game_variable("pointer_null"_v));
}

// ---------------------------------------------------------------- GUIAlignmentConfig

// GUIAlignmentConfig(halign = GUIAlign.NONE, valign = GUIAlign.NONE)
KFL_CONSTRUCTOR(GUIAlignmentConfig, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, kfl::int64(kfl::enums::GUIAlign::NONE));
  a.default_to(1, kfl::int64(kfl::enums::GUIAlign::NONE));
  f.set_prototype_to_statics();
  f.bind_methods();
  f["halign"_v] = a[0];
  f["valign"_v] = a[1];
  return f.ret();
}

// ---------------------------------------------------------------- GUIScene

// add_gui_element(name, element, halign = GUIAlign.NONE, valign = GUIAlign.NONE, disabled = false)
KFL_METHOD(GUIScene, GUIController, add_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& name = a[0];
  kfl::Value& element = a[1];
  kfl::Value& halign = a[2];
  kfl::Value& valign = a[3];
  kfl::Value& disabled = a[4];
  a.default_to(2, kfl::int64(kfl::enums::GUIAlign::NONE));
  a.default_to(3, kfl::int64(kfl::enums::GUIAlign::NONE));
  a.default_to(4, false);
  f.call_on(f["gui_elements"_v], "put"_v, name, element);
  f.builtin("variable_struct_set"_b, f["gui_elements_name_to_position"_v], name,
            f.make(kfl_Script_GUIAlignmentConfig_code, halign, valign));
  if (kfl::truthy(disabled)) f.call_on(self, "disable_gui_element"_v, name);
  return f.ret();
}

// get_gui_element(name, include_disabled = false)
KFL_METHOD(GUIScene, GUIController, get_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, false);
  if (kfl::truthy(f.call_on(f["gui_elements"_v], "exists"_v, a[0]))) {
    return f.ret(f.call_on(f["gui_elements"_v], "get"_v, a[0]));
  }
  if (kfl::truthy(a[1])) return f.ret(f.call_on(f["disabled_gui_elements"_v], "get"_v, a[0]));
  return f.ret();
}

// is_gui_element_disabled(name)
KFL_METHOD(GUIScene, GUIController, is_gui_element_disabled, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(f["disabled_gui_elements"_v], "exists"_v, a[0]));
}

// disable_gui_element(name): true when this call disabled it
KFL_METHOD(GUIScene, GUIController, disable_gui_element, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(f["disabled_gui_elements"_v], "exists"_v, a[0]))) return f.ret(false);
  kfl::Value index = f.call_on(f["gui_elements"_v], "get_index"_v, a[0]);
  if (kfl::eq(index, -1.0)) return f.ret(false);
  kfl::Value element = f.call_on(f["gui_elements"_v], "remove"_v, a[0]);
  if (kfl::eq(element, kfl::undefined())) return f.ret(false);
  f.call_on(element, "gui_element_event_disabled"_v);
  f.call_on(f["disabled_gui_elements"_v], "put"_v, a[0], element);
  f.builtin("variable_struct_set"_b, f["disabled_gui_elements_index"_v], a[0], index);
  return f.ret(true);
}

// enable_gui_element(name): back at the place it had, or last when that place is now past the
// end (an element before it is still disabled)
KFL_METHOD(GUIScene, GUIController, enable_gui_element, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.call_on(f["disabled_gui_elements"_v], "exists"_v, a[0]))) return f.ret(false);
  kfl::Value index = f.builtin("variable_struct_get"_b, f["disabled_gui_elements_index"_v], a[0]);
  if (kfl::eq(index, -1.0)) return f.ret(false);
  kfl::Value element = f.call_on(f["disabled_gui_elements"_v], "remove"_v, a[0]);
  if (kfl::eq(element, kfl::undefined())) return f.ret(false);
  f.call_on(element, "gui_element_event_enabled"_v);
  // ruling 26.1: re-enabled past the end, the element is appended
  if (kfl::gt(index, f.call_on(f["gui_elements"_v], "size"_v))) {
    f.call_on(f["gui_elements"_v], "put"_v, a[0], element);
  } else {
    f.call_on(f["gui_elements"_v], "insert_at"_v, index, a[0], element);
  }
  f.builtin("variable_struct_remove"_b, f["disabled_gui_elements_index"_v], a[0]);
  return f.ret(true);
}

// _draw_scene_elements(width, height, hspacing = 0, vspacing = 0, xscale = 1, yscale = 1): x and
// y carry over from one element to the next; only top-placed elements step y by their height
KFL_METHOD(GUIScene, GUIController, _draw_scene_elements, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& hspacing = a[2];
  kfl::Value& vspacing = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  kfl::Value x = 0.0;
  kfl::Value y = 0.0;
  for (kfl::Value entry = f.get(f["gui_elements"_v], "head"_v); !kfl::eq(entry, kfl::undefined());
       entry = f.get(entry, "next"_v)) {
    kfl::Value name = f.get(entry, "key"_v);
    kfl::Value element = f.get(entry, "value"_v);
    kfl::Value position = f.builtin("variable_struct_get"_b, f["gui_elements_name_to_position"_v], name);
    kfl::Value h = f.call_on(element, "get_height"_v, vspacing, yscale);
    kfl::Value step = 0.0;
    kfl::Value halign = f.get(position, "halign"_v);
    if (kfl::eq(halign, kfl::enums::GUIAlign::START)) {
      x = hspacing;
      f.builtin("draw_set_halign"_b, kfl::enums::fa_left);
    } else if (kfl::eq(halign, kfl::enums::GUIAlign::START_FOLLOW)) {
      x = x + hspacing;
      f.builtin("draw_set_halign"_b, kfl::enums::fa_left);
    } else if (kfl::eq(halign, kfl::enums::GUIAlign::END)) {
      x = width - hspacing;
      f.builtin("draw_set_halign"_b, kfl::enums::fa_right);
    } else if (kfl::eq(halign, kfl::enums::GUIAlign::END_FOLLOW)) {
      x = x - hspacing;
      f.builtin("draw_set_halign"_b, kfl::enums::fa_right);
    } else if (kfl::eq(halign, kfl::enums::GUIAlign::CENTER)) {
      x = width * 0.5;
      f.builtin("draw_set_halign"_b, kfl::enums::fa_center);
    } else if (kfl::eq(halign, kfl::enums::GUIAlign::NONE)) {
      x = 0.0;
    }
    kfl::Value valign = f.get(position, "valign"_v);
    if (kfl::eq(valign, kfl::enums::GUIAlign::START)) {
      y = vspacing;
      step = h;
      f.builtin("draw_set_valign"_b, kfl::enums::fa_top);
    } else if (kfl::eq(valign, kfl::enums::GUIAlign::START_FOLLOW)) {
      y = y + vspacing;
      step = h;
      f.builtin("draw_set_valign"_b, kfl::enums::fa_top);
    } else if (kfl::eq(valign, kfl::enums::GUIAlign::END)) {
      y = height - vspacing;
      f.builtin("draw_set_valign"_b, kfl::enums::fa_bottom);
    } else if (kfl::eq(valign, kfl::enums::GUIAlign::END_FOLLOW)) {
      y = y - vspacing;
      f.builtin("draw_set_valign"_b, kfl::enums::fa_bottom);
    } else if (kfl::eq(valign, kfl::enums::GUIAlign::CENTER)) {
      y = height * 0.5;
      f.builtin("draw_set_valign"_b, kfl::enums::fa_middle);
    } else if (kfl::eq(valign, kfl::enums::GUIAlign::NONE)) {
      y = 0.0;
    }
    kfl::Value text_halign = f.builtin("draw_get_halign"_b);
    kfl::Value text_valign = f.builtin("draw_get_valign"_b);
    f.call_on(element, "draw_gui_element"_v, x, y, xscale, yscale, kfl::undefined(), kfl::undefined(), kfl::undefined(),
              hspacing, vspacing, text_halign, text_valign);
    y += step;
  }
  return f.ret();
}

// gui_scene_event_scene_activated(): the enabled elements, in order
KFL_METHOD(GUIScene, GUIController, gui_scene_event_scene_activated, 7) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value entry = f.get(f["gui_elements"_v], "head"_v); !kfl::eq(entry, kfl::undefined());
       entry = f.get(entry, "next"_v)) {
    f.call_on(f.get(entry, "value"_v), "gui_element_event_scene_active"_v);
  }
  return f.ret();
}

// gui_scene_event_scene_deactivated()
KFL_METHOD(GUIScene, GUIController, gui_scene_event_scene_deactivated, 8) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value entry = f.get(f["gui_elements"_v], "head"_v); !kfl::eq(entry, kfl::undefined());
       entry = f.get(entry, "next"_v)) {
    f.call_on(f.get(entry, "value"_v), "gui_element_event_scene_deactive"_v);
  }
  return f.ret();
}

// The defaults of draw_scene: the display's GUI size, spacing 0, scale 1.
// Serves: GUIScene.draw_scene, GUISceneBackdrop.draw_scene.
static void GUIScene_draw_defaults(kfl::Frame& f, kfl::ArgFrame& a) {
  a.default_to(0, [&] { return f.builtin("display_get_gui_width"_b); });
  a.default_to(1, [&] { return f.builtin("display_get_gui_height"_b); });
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
}

// draw_scene(width = GUI width, height = GUI height, hspacing = 0, vspacing = 0, xscale = 1, yscale = 1)
KFL_METHOD(GUIScene, GUIController, draw_scene, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& hspacing = a[2];
  kfl::Value& vspacing = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  GUIScene_draw_defaults(f, a);
  f.call_on(self, "_draw_scene_elements"_v, width, height, hspacing, vspacing, xscale, yscale);
  return f.ret();
}

// step(): the elements enabled when the pass begins
KFL_METHOD(GUIScene, GUIController, step, 10) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::eq(f["func_step"_v], kfl::undefined())) f.call(f["func_step"_v], f.self_value());
  kfl::Value elements = f.call_on(f["gui_elements"_v], "values"_v);
  kfl::Value count = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    f.call_on(kfl::at(elements, kfl::to_int(i)), "step"_v);
  }
  return f.ret();
}

// cleanup(): every element, enabled and disabled, then both sets emptied
KFL_METHOD(GUIScene, GUIController, cleanup, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Value elements = f.call_on(f["gui_elements"_v], "values"_v);
  kfl::Value count = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value element = kfl::at(elements, kfl::to_int(i));
    if (kfl::eq(element, kfl::undefined()) || !kfl::truthy(f.builtin("is_struct"_b, element))) {
      f.builtin("show_debug_message"_b, "WARN GUIScene.cleanup: Found undefined element in GUI elements array"_s);
      continue;
    }
    f.call_on(element, "cleanup"_v);
  }
  kfl::Value disabled = f.call_on(f["disabled_gui_elements"_v], "values"_v);
  count = kfl::to_int(f.builtin("array_length"_b, disabled));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value element = kfl::at(disabled, kfl::to_int(i));
    if (!kfl::eq(element, kfl::undefined()) && kfl::truthy(f.builtin("is_struct"_b, element))) {
      f.call_on(element, "cleanup"_v);
    }
  }
  f.call_on(f["gui_elements"_v], "clear"_v);
  f.call_on(f["disabled_gui_elements"_v], "clear"_v);
  return f.ret();
}

// The empty struct literals {} of the constructor: the alignment and position records.
KFL_CTOR_LITERAL(GUIScene, GUIController, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
KFL_CTOR_LITERAL(GUIScene, GUIController, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// GUIScene(scene_name, func_step)
KFL_CONSTRUCTOR(GUIScene, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["scene_name"_v] = a[0];
  f["func_step"_v] = a[1];
  f["gui_elements"_v] = f.make(kfl_Script_LinkedHashMap_code);
  f["gui_elements_name_to_position"_v] = f.literal(GUIScene_literal_1_code, "___struct___1"_v);
  f["disabled_gui_elements"_v] = f.make(kfl_Script_LinkedHashMap_code);
  f["disabled_gui_elements_index"_v] = f.literal(GUIScene_literal_2_code, "___struct___2"_v);
  return f.ret();
}

// ---------------------------------------------------------------- GUISceneBackdrop

// draw_scene(...): the colour reaches a fifth of the GUI size past each edge; the alpha stays 1
KFL_METHOD(GUISceneBackdrop, GUIController, draw_scene, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& hspacing = a[2];
  kfl::Value& vspacing = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  GUIScene_draw_defaults(f, a);
  f.builtin("draw_set_alpha"_b, 1.0);
  kfl::Value margin_x = f.builtin("ceil"_b, width * 0.2);
  kfl::Value margin_y = f.builtin("ceil"_b, height * 0.2);
  kfl::Value colour = f["backdrop_colour"_v];
  f.builtin("draw_rectangle_colour"_b, -margin_x, -margin_y, width + margin_x, height + margin_y, colour, colour, colour,
                  colour, false);
  f.call_on(self, "_draw_scene_elements"_v, width, height, hspacing, vspacing, xscale, yscale);
  return f.ret();
}

// GUISceneBackdrop(scene_name, backdrop_colour = c_white, func_step) : GUIScene(scene_name, func_step)
KFL_CONSTRUCTOR(GUISceneBackdrop, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& scene_name = a[0];
  kfl::Value& backdrop_colour = a[1];
  kfl::Value& func_step = a[2];
  a.default_to(1, 16777215.0);
  f.script(kfl_Script_GUIScene, scene_name, func_step);
  f.inherit();
  f.bind_methods();
  f["backdrop_colour"_v] = backdrop_colour;
  return f.ret();
}

// ---------------------------------------------------------------- GUIController
// States: 0 no scene shown, 1 bars sliding in (or held), 2 bars sliding out, 3 the active scene
// shown, 4 a transition playing.

// add_scene(scene, activate = false): a scene of the same name is replaced without notice
KFL_METHOD(GUIController, GUIController, add_scene, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, false);
  f.builtin("variable_struct_set"_b, f["scenes"_v], f.get(a[0], "scene_name"_v), a[0]);
  if (kfl::truthy(a[1])) f.call_on(self, "set_scene_active"_v, f.get(a[0], "scene_name"_v));
  return f.ret();
}

// set_scene_previous(): back to the scene active before the last switch, without events
KFL_METHOD(GUIController, GUIController, set_scene_previous, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::eq(f["previous_scene_name"_v], kfl::undefined())) return f.ret(false);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], f["previous_scene_name"_v]);
  if (kfl::eq(scene, f["active_scene"_v])) return f.ret(false);
  f["active_scene"_v] = scene;
  f["previous_scene_name"_v] = kfl::undefined();
  if (kfl::eq(f["state"_v], kfl::enums::GUIState::NO_SCENE)) f["state"_v] = kfl::int64(kfl::enums::GUIState::SCENE);
  return f.ret(true);
}

// set_scene_active(scene_name): the old scene's elements hear of it before the new one's; a name
// not registered is refused before anything changes
KFL_METHOD(GUIController, GUIController, set_scene_active, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], a[0]);
  // ruling 26.1: an unknown scene is refused with a WARN before anything changes
  if (!kfl::truthy(f.builtin("is_struct"_b, scene))) {
    f.builtin("show_debug_message"_b,
              f.builtin("string"_b, "WARN GUIController.set_scene_active: Scene with name '{0}' does not exist"_s, a[0]));
    return f.ret(false);
  }
  if (kfl::eq(scene, f["active_scene"_v])) return f.ret(false);
  if (kfl::eq(f["active_scene"_v], kfl::undefined())) {
    f["previous_scene_name"_v] = kfl::undefined();
  } else {
    f.call_on(f["active_scene"_v], "gui_scene_event_scene_deactivated"_v);
    f["previous_scene_name"_v] = f.get(f["active_scene"_v], "scene_name"_v);
  }
  f["active_scene"_v] = scene;
  if (kfl::eq(f["state"_v], kfl::enums::GUIState::NO_SCENE)) f["state"_v] = kfl::int64(kfl::enums::GUIState::SCENE);
  f.call_on(f["active_scene"_v], "gui_scene_event_scene_activated"_v);
  return f.ret(true);
}

// remove_scene(scene_name): cleaned up; its registry entry stays until replaced
KFL_METHOD(GUIController, GUIController, remove_scene, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], a[0]);
  if (!kfl::truthy(f.builtin("is_struct"_b, scene))) {
    f.builtin("show_debug_message"_b,
              f.builtin("string"_b, "WARN GUIController.remove_scene: Scene with name '{0}' does not exist"_s, a[0]));
    return f.ret();
  }
  if (kfl::eq(scene, f["active_scene"_v])) {
    if (kfl::eq(f["previous_scene_name"_v], f.get(f["active_scene"_v], "scene_name"_v))) {
      f["previous_scene_name"_v] = kfl::undefined();
    }
    f["active_scene"_v] = kfl::undefined();
    if (kfl::eq(f["state"_v], kfl::enums::GUIState::SCENE)) f["state"_v] = kfl::int64(kfl::enums::GUIState::NO_SCENE);
  }
  f.call_on(scene, "cleanup"_v);
  return f.ret();
}

// get_active_scene_name()
KFL_METHOD(GUIController, GUIController, get_active_scene_name, 5) {
  kfl::Frame f(code, self, other, result);
  if (kfl::eq(f["active_scene"_v], kfl::undefined())) return f.ret();
  return f.ret(f.get(f["active_scene"_v], "scene_name"_v));
}

// disable_scene_element(scene_name, element_name)
KFL_METHOD(GUIController, GUIController, disable_scene_element, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], a[0]);
  if (kfl::eq(scene, kfl::undefined())) return f.ret(false);
  return f.ret(f.call_on(scene, "disable_gui_element"_v, a[1]));
}

// enable_scene_element(scene_name, element_name)
KFL_METHOD(GUIController, GUIController, enable_scene_element, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], a[0]);
  if (kfl::eq(scene, kfl::undefined())) return f.ret(false);
  return f.ret(f.call_on(scene, "enable_gui_element"_v, a[1]));
}

// get_scene_element(scene_name, element_name, include_disabled = false)
KFL_METHOD(GUIController, GUIController, get_scene_element, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& scene_name = a[0];
  kfl::Value& element_name = a[1];
  kfl::Value& include_disabled = a[2];
  a.default_to(2, false);
  kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], scene_name);
  if (kfl::eq(scene, kfl::undefined())) {
    f.builtin("show_debug_message"_b,
              f.builtin("string"_b, "WARN GUIController.get_scene_element: Scene with name '{0}' does not exist"_s, scene_name));
    return f.ret();
  }
  return f.ret(f.call_on(scene, "get_gui_element"_v, element_name, include_disabled));
}

// set_cinematic_state(show = true): from any state
KFL_METHOD(GUIController, GUIController, set_cinematic_state, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  f["state"_v] = kfl::truthy(a[0]) ? kfl::int64(kfl::enums::GUIState::BARS_IN) : kfl::int64(kfl::enums::GUIState::BARS_OUT);
  return f.ret();
}

// update_gui_size(): the size of the window the game has over the GUI scale (in full screen the
// window is the display's size; a full screen asked for but not yet applied, or not granted,
// leaves the window's own). The scale is chosen for that size: the whole number of 640 x 360
// layers the window holds, 1 to 4 (the constructor's range), so every window pixel count a GUI
// pixel covers is whole and the pixel font keeps every pixel. The layer is enlarged by it once:
// the scenes are drawn at scale 1 inside it (draw_gui), and every layout has at least 640 x 360
// GUI pixels.
KFL_METHOD(GUIController, GUIController, update_gui_size, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value width = f.builtin("window_get_width"_b);
  kfl::Value height = f.builtin("window_get_height"_b);
  kfl::Value fit = f.builtin("min"_b, width / 640.0, height / 360.0);
  f["gui_scale"_v] = f.builtin("clamp"_b, f.builtin("floor"_b, fit), 1.0, 4.0);
  f.builtin("display_set_gui_size"_b, f.builtin("round"_b, width / f["gui_scale"_v]),
                  f.builtin("round"_b, height / f["gui_scale"_v]));
  f.builtin("display_set_gui_maximise"_b, f["gui_scale"_v], f["gui_scale"_v], 0.0, 0.0);
  return f.ret();
}

// The camera argument of the conversions: view_camera[0] when missing (the read of the built-in
// array without an index is its first entry).
// Serves: GUIController.world_to_gui_ortho, GUIController.screen_to_gui, GUIController.world_2d_to_gui.
static void GUIController_default_camera(kfl::Frame& f, kfl::Value& camera) {
  if (GUIController_nullish(f, camera)) camera = f.game_variable("view_camera"_v);
}

// world_to_gui_ortho(x, y, z, camera = view_camera[0]): orthographic projections only (w is 1);
// normalised y grows upwards
KFL_METHOD(GUIController, GUIController, world_to_gui_ortho, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& camera = a[3];
  GUIController_default_camera(f, camera);
  kfl::Value proj = f.builtin("camera_get_proj_mat"_b, camera);
  kfl::Value view = f.builtin("camera_get_view_mat"_b, camera);
  kfl::Value nx = kfl::at(proj, 0) * (((kfl::at(view, 0) * x + kfl::at(view, 4) * y) + kfl::at(view, 8) * z) + kfl::at(view, 12)) +
                        kfl::at(proj, 12);
  kfl::Value ny = kfl::at(proj, 5) * (((kfl::at(view, 1) * x + kfl::at(view, 5) * y) + kfl::at(view, 9) * z) + kfl::at(view, 13)) +
                        kfl::at(proj, 13);
  kfl::Value w = f.builtin("display_get_gui_width"_b);
  kfl::Value h = f.builtin("display_get_gui_height"_b);
  kfl::Value gui_x = (nx * 0.5 + 0.5) * w - f.builtin("camera_get_view_x"_b, camera);
  kfl::Value gui_y = h - (ny * 0.5 + 0.5) * h + f.builtin("camera_get_view_y"_b, camera);
  return f.ret(f.make(kfl_Script_Vector2_code, gui_x, gui_y));
}

// screen_to_gui(x, y, camera = view_camera[0]): relative to the view, over the GUI scale
KFL_METHOD(GUIController, GUIController, screen_to_gui, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& camera = a[2];
  GUIController_default_camera(f, camera);
  kfl::Value s = 1.0 / f["gui_scale"_v];
  return f.ret(f.make(kfl_Script_Vector2_code, (x - f.builtin("camera_get_view_x"_b, camera)) * s,
                            (y - f.builtin("camera_get_view_y"_b, camera)) * s));
}

// world_2d_to_gui(x, y, camera = view_camera[0]): the view mapped onto the GUI size
KFL_METHOD(GUIController, GUIController, world_2d_to_gui, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& camera = a[2];
  GUIController_default_camera(f, camera);
  kfl::Value gui_x = (x - f.builtin("camera_get_view_x"_b, camera)) / f.builtin("camera_get_view_width"_b, camera) *
                           f.builtin("display_get_gui_width"_b);
  kfl::Value gui_y = (y - f.builtin("camera_get_view_y"_b, camera)) / f.builtin("camera_get_view_height"_b, camera) *
                           f.builtin("display_get_gui_height"_b);
  return f.ret(f.make(kfl_Script_Vector2_code, gui_x, gui_y));
}

// The empty struct literal {} of reset: the new registry.
KFL_METHOD_LITERAL(GUIController, GUIController, 14, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// reset(): every registered scene cleaned once, the surface freed, the registry emptied; the
// active scene and the state stay
KFL_METHOD(GUIController, GUIController, reset, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["scenes"_v]);
  kfl::Value count = f.builtin("array_length"_b, names);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value scene = f.builtin("variable_struct_get"_b, f["scenes"_v], kfl::at(names, kfl::to_int(i)));
    if (!kfl::eq(scene, kfl::undefined()) && kfl::truthy(f.builtin("is_struct"_b, scene))) {
      f.call_on(scene, "cleanup"_v);
    } else {
      f.builtin("show_debug_message"_b, f.builtin("string"_b, "GUIController.cleanup: Found undefined scene at index {0}"_s, i));
    }
  }
  if (kfl::truthy(f.builtin("surface_exists"_b, f["gui_surface"_v]))) {
    f.builtin("surface_free"_b, f["gui_surface"_v]);
  }
  f["gui_surface"_v] = -1.0;
  f["previous_scene_name"_v] = kfl::undefined();
  f["cinematic_bar_height_max"_v] = -1.0;
  f["cinematic_bar_height"_v] = -1.0;
  f["scenes"_v] = f.literal(GUIController_literal_1_code, "___struct___1"_v);
  return f.ret();
}

// cleanup()
KFL_METHOD(GUIController, GUIController, cleanup, 15) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "reset"_v);
  f.call_on(f["transition"_v], "cleanup"_v);
  return f.ret();
}

// predraw(): this frame's sizes, one pixel larger than the GUI layer; the spacing floors are 360
// for the width and 640 for the height
KFL_METHOD(GUIController, GUIController, predraw, 16) {
  kfl::Frame f(code, self, other, result);
  f["gui_width"_v] = f.builtin("display_get_gui_width"_b) + 1.0;
  f["gui_height"_v] = f.builtin("display_get_gui_height"_b) + 1.0;
  f["gui_space_h"_v] = f.builtin("round"_b, f.builtin("max"_b, f["gui_width"_v], 360.0) * 0.015625);
  f["gui_space_v"_v] = f.builtin("round"_b, f.builtin("max"_b, f["gui_height"_v], 640.0) * 0.03125);
  f["cinematic_bar_height_max"_v] = f.builtin("max"_b, 10.0, f.builtin("round"_b, f["gui_space_v"_v] * 2.0));
  f["gui_asp"_v] = f["gui_height"_v] / f["gui_width"_v];
  if (kfl::lt(f["gui_asp"_v], 1.0) && kfl::gt(f["gui_asp"_v], 0.0)) {
    f["gui_asp"_v] = 1.0 / f["gui_asp"_v];
  }
  return f.ret();
}

// play_transition(type = TransitionState.CLOSE, callback, delay = 0): the transition state only
// when the transition takes it
KFL_METHOD(GUIController, GUIController, play_transition, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& type = a[0];
  kfl::Value& callback = a[1];
  kfl::Value& delay = a[2];
  a.default_to(0, kfl::int64(kfl::enums::TransitionState::CLOSE));
  a.default_to(2, 0.0);
  if (kfl::truthy(f.call_on(f["transition"_v], "play_transition"_v, type, callback, delay))) {
    f["state"_v] = kfl::int64(kfl::enums::GUIState::TRANSITION);
    return f.ret(true);
  }
  return f.ret(false);
}

// step(): by the state
KFL_METHOD(GUIController, GUIController, step, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::GUIState::NO_SCENE)) {
  } else if (kfl::eq(state, kfl::enums::GUIState::SCENE)) {
    f.call_on(f["active_scene"_v], "step"_v);
  } else if (kfl::eq(state, kfl::enums::GUIState::TRANSITION)) {
    if (kfl::truthy(f.call_on(f["transition"_v], "update_until_done"_v))) {
      f["state"_v] = kfl::eq(f["active_scene"_v], kfl::undefined()) ? kfl::int64(kfl::enums::GUIState::NO_SCENE) : kfl::int64(kfl::enums::GUIState::SCENE);
    }
  } else if (kfl::eq(state, kfl::enums::GUIState::BARS_IN)) {
    if (kfl::lt(f["cinematic_bar_height"_v], f["cinematic_bar_height_max"_v])) {
      f["cinematic_bar_height"_v] += 1.0;
    }
  } else if (kfl::eq(state, kfl::enums::GUIState::BARS_OUT)) {
    if (kfl::gt(f["cinematic_bar_height"_v], -1.0)) {
      f["cinematic_bar_height"_v] -= 1.0;
    } else {
      f["state"_v] = kfl::eq(f["active_scene"_v], kfl::undefined()) ? kfl::int64(kfl::enums::GUIState::NO_SCENE) : kfl::int64(kfl::enums::GUIState::SCENE);
      f["cinematic_bar_height"_v] = -1.0;
    }
  }
  return f.ret();
}

// draw_gui(use_shader = true): the GUI surface lives only while a scene is shown; the scene is
// drawn at scale 1, as the layer is already enlarged by the GUI scale (update_gui_size). The
// surface holds its colours already multiplied by their alpha (drawn over its clear), so it is
// drawn with the source taken whole: blended again, a faded menu row over the world would show
// at the cube of its alpha.
KFL_METHOD(GUIController, GUIController, draw_gui, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  if (kfl::eq(f["state"_v], kfl::enums::GUIState::SCENE)) {
    f["gui_surface"_v] = f.script(kfl_Script_scr_surface_init, f["gui_surface"_v], f["gui_width"_v],
                                          f["gui_height"_v], kfl::undefined());
  } else if (kfl::truthy(f.builtin("surface_exists"_b, f["gui_surface"_v]))) {
    f.builtin("surface_free"_b, f["gui_surface"_v]);
    f["gui_surface"_v] = -1.0;
  }
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::GUIState::NO_SCENE)) {
  } else if (kfl::eq(state, kfl::enums::GUIState::BARS_IN) || kfl::eq(state, kfl::enums::GUIState::BARS_OUT)) {
    f.builtin("draw_rectangle_colour"_b, 0.0, 0.0, f["gui_width"_v], f["cinematic_bar_height"_v], 1381653.0,
              1381653.0, 1381653.0, 1381653.0, false);
    f.builtin("draw_rectangle_colour"_b, 0.0, f["gui_height"_v] - f["cinematic_bar_height"_v],
                    f["gui_width"_v], f["gui_height"_v], 1381653.0, 1381653.0, 1381653.0, 1381653.0, false);
  } else if (kfl::eq(state, kfl::enums::GUIState::SCENE)) {
    f.call_on(f["active_scene"_v], "draw_scene"_v, f["gui_width"_v], f["gui_height"_v],
              f["gui_space_h"_v], f["gui_space_v"_v], 1.0, 1.0);
    f.builtin("surface_reset_target"_b);
    f.builtin("gpu_set_blendmode_ext"_b, kfl::enums::bm_one, kfl::enums::bm_inv_src_alpha);
    if (kfl::truthy(a[0])) {
      f.builtin("shader_set"_b, kfl::asset::sh_gui_wavy);
      f.builtin("shader_set_uniform_f"_b, f["u_width"_v], f["gui_width"_v]);
      f.builtin("shader_set_uniform_f"_b, f["u_height"_v], f["gui_height"_v]);
      f.builtin("shader_set_uniform_f"_b, f["u_cam_x"_v], f.game_variable("current_time"_v) * 0.01);
      f.builtin("shader_set_uniform_f"_b, f["u_cam_y"_v], f["gui_height"_v] * 0.5);
      f.builtin("shader_set_uniform_f"_b, f["u_pixel_scale"_v], 1.0);
      f.builtin("shader_set_uniform_f"_b, f["u_water_y"_v], -f["gui_height"_v] * 0.5);
      f.builtin("shader_set_uniform_f"_b, f["u_aspect"_v], f["gui_asp"_v]);
      f.builtin("shader_set_uniform_f"_b, f["u_radius"_v], f["gui_asp"_v]);
      f.builtin("shader_set_uniform_f"_b, f["u_mid_x"_v], 0.3);
      f.builtin("shader_set_uniform_f"_b, f["u_mid_y"_v], 0.3);
      f.builtin("draw_surface_ext"_b, f["gui_surface"_v], 0.0, 0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
      f.builtin("shader_reset"_b);
    } else {
      f.builtin("draw_surface_ext"_b, f["gui_surface"_v], 0.0, 0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
    }
    f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);
  } else if (kfl::eq(state, kfl::enums::GUIState::TRANSITION)) {
    f.call_on(f["transition"_v], "draw_gui"_v, f["gui_width"_v], f["gui_height"_v]);
  } else {
    kfl::throw_value("ERROR GUIController.draw_gui: Invalid state found: "_s + f.builtin("string"_b, state));
  }
  return f.ret();
}

// get_debug_text(): the display's GUI size, not the enlarged one
KFL_METHOD_COLD(GUIController, GUIController, get_debug_text, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  kfl::Value w = f.builtin("display_get_gui_width"_b);
  kfl::Value h = f.builtin("display_get_gui_height"_b);
  text += f.builtin("string"_b, "\nGUI scale: {0}"_s, f["gui_scale"_v]);
  text += f.builtin("string"_b, "\nGUI size: {0}x{1} ({2})"_s, w, h, f.script(kfl_Script_scr_round_n, w / h, 2.0));
  return f.ret(text);
}

// draw_debug(colour = c_red): the centre cross, faint centre lines and the frame
KFL_METHOD_COLD(GUIController, GUIController, draw_debug, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 255.0);
  f.builtin("draw_set_colour"_b, a[0]);
  f.builtin("draw_set_alpha"_b, 1.0);
  kfl::Value w = f.builtin("display_get_gui_width"_b);
  kfl::Value h = f.builtin("display_get_gui_height"_b);
  kfl::Value cx = w * 0.5;
  kfl::Value cy = h * 0.5;
  kfl::Value arm = 10.0;
  f.builtin("draw_line"_b, cx, cy - arm, cx, cy + arm);
  f.builtin("draw_line"_b, cx - arm, cy, cx + arm, cy);
  f.builtin("draw_set_alpha"_b, 0.1);
  f.builtin("draw_line"_b, w * 0.5, 0.0, w * 0.5, h);
  f.builtin("draw_line"_b, 0.0, h * 0.5, w, h * 0.5);
  f.builtin("draw_set_alpha"_b, 1.0);
  f.builtin("draw_rectangle"_b, 0.5, 0.5, w - 1.5, h - 1.5, true);
  return f.ret();
}

// The empty struct literal {} of the constructor: the registry.
KFL_CTOR_LITERAL(GUIController, GUIController, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// GUIController(gui_scale = 1): the ten uniform handles looked up once, with the methods
KFL_CONSTRUCTOR(GUIController, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    const kfl::Value shader = kfl::asset::sh_gui_wavy;
    f.set_static("u_width"_v, f.builtin("shader_get_uniform"_b, shader, "width"_s));
    f.set_static("u_height"_v, f.builtin("shader_get_uniform"_b, shader, "height"_s));
    f.set_static("u_cam_x"_v, f.builtin("shader_get_uniform"_b, shader, "cam_x"_s));
    f.set_static("u_cam_y"_v, f.builtin("shader_get_uniform"_b, shader, "cam_y"_s));
    f.set_static("u_water_y"_v, f.builtin("shader_get_uniform"_b, shader, "water_y"_s));
    f.set_static("u_pixel_scale"_v, f.builtin("shader_get_uniform"_b, shader, "pixel_scale"_s));
    f.set_static("u_aspect"_v, f.builtin("shader_get_uniform"_b, shader, "aspect"_s));
    f.set_static("u_radius"_v, f.builtin("shader_get_uniform"_b, shader, "radius"_s));
    f.set_static("u_mid_x"_v, f.builtin("shader_get_uniform"_b, shader, "mid_x"_s));
    f.set_static("u_mid_y"_v, f.builtin("shader_get_uniform"_b, shader, "mid_y"_s));
  }
  f.bind_methods();
  f["gui_scale"_v] = f.builtin("clamp"_b, a[0], 1.0, 4.0);
  f["gui_width"_v] = -1.0;
  f["gui_height"_v] = -1.0;
  f["gui_space_h"_v] = -1.0;
  f["gui_space_v"_v] = -1.0;
  f["gui_asp"_v] = 1.0;
  f["gui_surface"_v] = -1.0;
  f["scenes"_v] = f.literal(GUIController_literal_2_code, "___struct___2"_v);
  f["active_scene"_v] = kfl::undefined();
  f["previous_scene_name"_v] = kfl::undefined();
  f["state"_v] = kfl::int64(kfl::enums::GUIState::NO_SCENE);
  f["transition"_v] = f.make(kfl_Script_TransitionController_code);
  f["cinematic_bar_height_max"_v] = -1.0;
  f["cinematic_bar_height"_v] = -1.0;
  return f.ret();
}

// ---------------------------------------------------------------- AbstractGUIElement

// The base's operations that do nothing (drawing, clean-up, step and the four element events)
KFL_METHOD(AbstractGUIElement, GUIController, draw_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_width(spacing = 0, xscale = 1): the spacing does not enter
KFL_METHOD(AbstractGUIElement, GUIController, get_width, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  return f.ret(f["width"_v] * a[1]);
}

// get_height(spacing = 0, yscale = 1)
KFL_METHOD(AbstractGUIElement, GUIController, get_height, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  return f.ret(f["height"_v] * a[1]);
}

// cleanup() and step() do nothing either.
KFL_METHOD_SHARED(AbstractGUIElement, cleanup, AbstractGUIElement_draw_gui_element);
KFL_METHOD_SHARED(AbstractGUIElement, step, AbstractGUIElement_draw_gui_element);

// get_debug_text()
KFL_METHOD_COLD(AbstractGUIElement, GUIController, get_debug_text, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s);
}

// Nor do the four element events.
KFL_METHOD_SHARED(AbstractGUIElement, gui_element_event_enabled, AbstractGUIElement_draw_gui_element);
KFL_METHOD_SHARED(AbstractGUIElement, gui_element_event_disabled, AbstractGUIElement_draw_gui_element);
KFL_METHOD_SHARED(AbstractGUIElement, gui_element_event_scene_active, AbstractGUIElement_draw_gui_element);
KFL_METHOD_SHARED(AbstractGUIElement, gui_element_event_scene_deactive, AbstractGUIElement_draw_gui_element);

// AbstractGUIElement()
KFL_CONSTRUCTOR(AbstractGUIElement, GUIController) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["width"_v] = 0.0;
  f["height"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementText

// get_text()
KFL_METHOD(GUIElementText, GUIController, get_text, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["text"_v]);
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the element's own colour, else the one passed; placed by the current draw alignment
KFL_METHOD(GUIElementText, GUIController, draw_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour_ = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value colour = f["colour"_v];
  if (GUIController_nullish(f, colour)) colour = colour_;
  f.builtin("draw_text_transformed_colour"_b, x, y, f["text"_v], xscale, yscale, angle, colour, colour, colour,
            colour, alpha);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(GUIElementText, GUIController, get_debug_text, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nText: '{0}'"_s, f.call_on(self, "get_text"_v));
  text += f.builtin("string"_b, "\nWidth: {0}"_s, f["width"_v]);
  text += f.builtin("string"_b, "\nHeight: {0}"_s, f["height"_v]);
  return f.ret(text);
}

// GUIElementText(text, colour) : AbstractGUIElement(): measured once, in the current font
KFL_CONSTRUCTOR(GUIElementText, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  f.bind_methods();
  f["text"_v] = a[0];
  f["colour"_v] = a[1];
  f["width"_v] = f.builtin("string_width"_b, a[0]);
  f["height"_v] = f.builtin("string_height"_b, a[0]);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementSprite

// set_sprite(sprite): the size follows, the animation does not
KFL_METHOD(GUIElementSprite, GUIController, set_sprite, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["sprite"_v] = a[0];
  f["width"_v] = f.builtin("sprite_get_width"_b, a[0]);
  f["height"_v] = f.builtin("sprite_get_height"_b, a[0]);
  return f.ret();
}

// get_sprite()
KFL_METHOD(GUIElementSprite, GUIController, get_sprite, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["sprite"_v]);
}

// step(): the animation always wraps, fraction kept
KFL_METHOD(GUIElementSprite, GUIController, step, 3) {
  kfl::Frame f(code, self, other, result);
  f["animation_frame"_v] =
        (f["animation_frame"_v] + f["animation_speed"_v]) %
            f["animation_num_frames"_v];
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign)
KFL_METHOD(GUIElementSprite, GUIController, draw_gui_element, 4) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  f.script(kfl_Script_scr_draw_sprite_aligned, f["sprite"_v], x, y,
           f["animation_frame"_v], xscale, yscale, angle, colour, alpha, halign, valign);
  return f.ret();
}

// GUIElementSprite(sprite, frame = 0) : AbstractGUIElement()
KFL_CONSTRUCTOR(GUIElementSprite, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  f.bind_methods();
  f["sprite"_v] = a[0];
  f["width"_v] = f.builtin("sprite_get_width"_b, a[0]);
  f["height"_v] = f.builtin("sprite_get_height"_b, a[0]);
  f["animation_num_frames"_v] = f.builtin("sprite_get_number"_b, a[0]);
  f["animation_speed"_v] =
        f.builtin("sprite_get_speed"_b, a[0]) *
            (kfl::eq(f.builtin("sprite_get_speed_type"_b, a[0]), 1.0) ? 1.0 : 0.01666666666);
  f["animation_frame"_v] = a[1];
  return f.ret();
}

// ---------------------------------------------------------------- AbstractGUIElementTextSprite

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the pair placed by the draw alignment in force; the angle is not used
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, draw_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour_ = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value colour = f["colour"_v];
  if (GUIController_nullish(f, colour)) colour = colour_;
  f.script(kfl_Script_scr_draw_sprite_with_text, f["sprite"_v], f["text"_v], x, y,
           f["animation_frame"_v], xscale, yscale, colour, alpha, kfl::undefined(), kfl::undefined());
  return f.ret();
}

// update_dimensions(): side by side, no gap counted
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, update_dimensions, 2) {
  kfl::Frame f(code, self, other, result);
  f["width"_v] =
              f.builtin("string_width"_b, f["text"_v]) + f.builtin("sprite_get_width"_b, f["sprite"_v]);
  f["height"_v] =
        f.builtin("max"_b, f.builtin("string_height"_b, f["text"_v]),
                  f.builtin("sprite_get_height"_b, f["sprite"_v]));
  return f.ret();
}

// get_colour()
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, get_colour, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["colour"_v]);
}

// get_animation_frame()
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, get_animation_frame, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["animation_frame"_v]);
}

// get_text()
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, get_text, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["text"_v]);
}

// set_text(text): not measured again
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, set_text, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["text"_v] = a[0];
  return f.ret();
}

// get_sprite()
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, get_sprite, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["sprite"_v]);
}

// set_sprite(sprite): not measured again
KFL_METHOD(AbstractGUIElementTextSprite, GUIController, set_sprite, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["sprite"_v] = a[0];
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(AbstractGUIElementTextSprite, GUIController, get_debug_text, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nText: '{0}'"_s, f["text"_v]);
  text += f.builtin("string"_b, "\nSprite: '{0}'"_s, f.builtin("sprite_get_name"_b, f["sprite"_v]));
  return f.ret(text);
}

// AbstractGUIElementTextSprite(text, sprite, colour) : AbstractGUIElement(): not measured here
KFL_CONSTRUCTOR(AbstractGUIElementTextSprite, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Ref sprite = a[1];
  kfl::Ref colour = a[2];
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  f.bind_methods();
  f["text"_v] = text;
  f["sprite"_v] = sprite;
  f["colour"_v] = colour;
  f["animation_frame"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementTextSprite
// The parts hold the state; each step copies it into the element's own fields.

// step(): the parts stepped, then their text, sprite, colour and frame copied
KFL_METHOD(GUIElementTextSprite, GUIController, step, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["text_elem"_v], "step"_v);
  f.call_on(f["sprite_elem"_v], "step"_v);
  f["text"_v] = f.call_on(f["text_elem"_v], "get_text"_v);
  f["sprite"_v] = f.call_on(f["sprite_elem"_v], "get_sprite"_v);
  f["colour"_v] = f.get(f["text_elem"_v], "colour"_v);
  f["animation_frame"_v] = f.get(f["sprite_elem"_v], "animation_frame"_v);
  return f.ret();
}

// update_dimensions(): the parts' measured sizes side by side
KFL_METHOD(GUIElementTextSprite, GUIController, update_dimensions, 2) {
  kfl::Frame f(code, self, other, result);
  f["width"_v] =
              f.get(f["text_elem"_v], "width"_v) + f.get(f["sprite_elem"_v], "width"_v);
  f["height"_v] =
        f.builtin("max"_b, f.get(f["text_elem"_v], "height"_v), f.get(f["sprite_elem"_v], "height"_v));
  return f.ret();
}

// set_text(text): the text part has no set_text of its own, so its text is written and measured
// here as its constructor measures it; then the element measures again
KFL_METHOD(GUIElementTextSprite, GUIController, set_text, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value part = f["text_elem"_v];
  // ruling 26.1: the text part's text is set and measured again
  f.set(part, "text"_v, a[0]);
  f.set(part, "width"_v, f.builtin("string_width"_b, a[0]));
  f.set(part, "height"_v, f.builtin("string_height"_b, a[0]));
  f["text"_v] = a[0];
  f.call_on(self, "update_dimensions"_v);
  return f.ret();
}

// set_sprite(sprite): the sprite part keeps its animation
KFL_METHOD(GUIElementTextSprite, GUIController, set_sprite, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["sprite_elem"_v], "set_sprite"_v, a[0]);
  f["sprite"_v] = a[0];
  f.call_on(self, "update_dimensions"_v);
  return f.ret();
}

// GUIElementTextSprite(text, sprite, colour) : AbstractGUIElementTextSprite(text, sprite, colour):
// measured by this class's own update_dimensions
KFL_CONSTRUCTOR(GUIElementTextSprite, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Ref sprite = a[1];
  kfl::Ref colour = a[2];
  f.script(kfl_Script_AbstractGUIElementTextSprite, text, sprite, colour);
  f.inherit();
  f.bind_methods();
  f["text_elem"_v] = f.make(kfl_Script_GUIElementText_code, text, colour);
  f["sprite_elem"_v] = f.make(kfl_Script_GUIElementSprite_code, sprite);
  f.script(GUIElementTextSprite_update_dimensions);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementTextSpriteCustom

// step(): the text and the sprite asked again; not measured
KFL_METHOD(GUIElementTextSpriteCustom, GUIController, step, 1) {
  kfl::Frame f(code, self, other, result);
  f["text"_v] = f.call(f["func_text"_v]);
  f["sprite"_v] = f.call(f["func_sprite"_v]);
  return f.ret();
}

// GUIElementTextSpriteCustom(func_text, func_sprite, colour) : AbstractGUIElementTextSprite("", noone,
// colour): measured once, from the first answers
KFL_CONSTRUCTOR(GUIElementTextSpriteCustom, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref func_text = a[0];
  kfl::Ref func_sprite = a[1];
  kfl::Ref colour = a[2];
  f.script(kfl_Script_AbstractGUIElementTextSprite, ""_s, kfl::enums::noone, colour);
  f.inherit();
  f.bind_methods();
  f["func_text"_v] = func_text;
  f["func_sprite"_v] = func_sprite;
  f["text"_v] = f.call(func_text);
  f["sprite"_v] = f.call(func_sprite);
  f.call_on(self, "update_dimensions"_v);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementStat
// The prefix is the text part's text; `text` is the whole line, rebuilt every step.

// The parts stepped, then the sprite, the colour and the frame copied from them.
// Serves: GUIElementStat.step, GUIElementIncrementalStat.step.
static void GUIElementStat_step_parts(kfl::Frame& f) {
  f.call_on(f["text_elem"_v], "step"_v);
  f.call_on(f["sprite_elem"_v], "step"_v);
  f["sprite"_v] = f.call_on(f["sprite_elem"_v], "get_sprite"_v);
  f["colour"_v] = f.get(f["text_elem"_v], "colour"_v);
  f["animation_frame"_v] = f.get(f["sprite_elem"_v], "animation_frame"_v);
}

// step(): the prefix and the stat's value, or the infinity sign; not measured
KFL_METHOD(GUIElementStat, GUIController, step, 1) {
  kfl::Frame f(code, self, other, result);
  GUIElementStat_step_parts(f);
  kfl::Value v = f.call_on(f["stat"_v], "get"_v);
  kfl::Value prefix = f.call_on(f["text_elem"_v], "get_text"_v);
  if (kfl::truthy(f.builtin("is_infinity"_b, v))) {
    f["text"_v] = prefix + "∞"_s;
  } else {
    f["text"_v] = prefix + f.builtin("string"_b, v);
  }
  return f.ret();
}

// update_dimensions(): measured for the widest line expected, "$", the prefix and the maximum
KFL_METHOD(GUIElementStat, GUIController, update_dimensions, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value m = f.call_on(f["stat"_v], "get_max"_v);
  kfl::Value s = f.builtin("string"_b, "${0}{1}"_s, f.call_on(f["text_elem"_v], "get_text"_v),
                           f.builtin("string"_b, m));
  f["width"_v] = f.builtin("string_width"_b, s) + f.get(f["sprite_elem"_v], "width"_v);
  f["height"_v] = f.builtin("max"_b, f.builtin("string_height"_b, s), f.get(f["sprite_elem"_v], "height"_v));
  return f.ret();
}

// set_stat(stat): measured again through the element; the text follows at the next step
KFL_METHOD(GUIElementStat, GUIController, set_stat, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["stat"_v] = a[0];
  f.call_on(self, "update_dimensions"_v);
  return f.ret();
}

// GUIElementStat(sprite, stat, text = "", colour) : GUIElementTextSprite(text, sprite, colour):
// measured last by this class's own update_dimensions
KFL_CONSTRUCTOR(GUIElementStat, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& sprite = a[0];
  kfl::Value& stat = a[1];
  kfl::Value& text = a[2];
  kfl::Value& colour = a[3];
  a.default_to(2, ""_s);
  f.script(kfl_Script_GUIElementTextSprite, text, sprite, colour);
  f.inherit();
  f.bind_methods();
  f["stat"_v] = stat;
  f.script(GUIElementStat_update_dimensions);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementIncrementalStat
// The shown number counts towards the stat's value at a speed fixed when a change is seen:
// a fifth of the difference a second, at least 2.

// set_stat(stat): shown at once, idle
KFL_METHOD(GUIElementIncrementalStat, GUIController, set_stat, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["stat"_v] = a[0];
  f["show_stat_value"_v] = f.call_on(a[0], "get"_v);
  f["previous_target_value"_v] = f["show_stat_value"_v];
  f["stat_dir"_v] = 1.0;
  f["increment_amount"_v] = 0.0;
  f.call_on(self, "update_dimensions"_v);
  return f.ret();
}

// step(): an infinite value suspends the count; a shown number still infinite (the stat was
// infinite when bound) jumps to a finite value, which it could never count to
KFL_METHOD(GUIElementIncrementalStat, GUIController, step, 2) {
  kfl::Frame f(code, self, other, result);
  GUIElementStat_step_parts(f);
  kfl::Value target = f.call_on(f["stat"_v], "get"_v);
  kfl::Value prefix = f.call_on(f["text_elem"_v], "get_text"_v);
  if (kfl::truthy(f.builtin("is_infinity"_b, target))) {
    f["text"_v] = f.builtin("string"_b, "{0}∞"_s, prefix);
    return f.ret();
  }
  // ruling 26.1: an infinite count turning finite jumps to the value
  if (kfl::truthy(f.builtin("is_infinity"_b, f["show_stat_value"_v]))) {
    f["show_stat_value"_v] = target;
    f["previous_target_value"_v] = target;
  }
  if (kfl::ne(target, f["previous_target_value"_v])) {
    kfl::Value diff = target - f["show_stat_value"_v];
    f["increment_amount"_v] = f.builtin("max"_b, f.builtin("abs"_b, diff) * 0.2, 2.0);
    f["stat_dir"_v] = f.builtin("sign"_b, diff);
    f["previous_target_value"_v] = target;
  }
  kfl::Value amount = f["increment_amount"_v] * f.game_variable("delta_time"_v) * 0.000001;
  if (kfl::gt(f["stat_dir"_v], 0.0)) {
    f["show_stat_value"_v] = f.builtin("min"_b, f["show_stat_value"_v] + amount, target);
  } else if (kfl::lt(f["stat_dir"_v], 0.0)) {
    f["show_stat_value"_v] = f.builtin("max"_b, f["show_stat_value"_v] - amount, target);
  }
  f["text"_v] = f.builtin("string"_b, "{0}{1}"_s, prefix, f.builtin("round"_b, f["show_stat_value"_v]));
  return f.ret();
}

// GUIElementIncrementalStat(sprite, stat, text = "", colour) : GUIElementStat(sprite, stat, text, colour)
KFL_CONSTRUCTOR(GUIElementIncrementalStat, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& sprite = a[0];
  kfl::Value& stat = a[1];
  kfl::Value& text = a[2];
  kfl::Value& colour = a[3];
  a.default_to(2, ""_s);
  f.script(kfl_Script_GUIElementStat, sprite, stat, text, colour);
  f.inherit();
  f.bind_methods();
  f["show_stat_value"_v] = f.call_on(stat, "get"_v);
  f["previous_target_value"_v] = f["show_stat_value"_v];
  f["stat_dir"_v] = 1.0;
  f["increment_amount"_v] = 0.0;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementHearts

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// a full heart per unit of the value, then an empty one per unit missing, a full heart's width
// apart; no text. An infinite count is not drawn (its row would never end).
KFL_METHOD(GUIElementHearts, GUIController, draw_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value value = f.call_on(f["stat"_v], "get"_v);
  kfl::Value w = f.builtin("sprite_get_width"_b, f["sprite"_v]);
  kfl::Value missing = f.call_on(f["stat"_v], "get_max"_v) - value;
  kfl::Value c = f["colour"_v];
  if (GUIController_nullish(f, c)) c = colour;
  if (kfl::truthy(f.builtin("is_infinity"_b, value)) || kfl::truthy(f.builtin("is_infinity"_b, missing))) {
    return f.ret();
  }
  for (kfl::Value i = 0.0; kfl::lt(i, value); i += 1.0) {
    f.script(kfl_Script_scr_draw_sprite_aligned, f["sprite"_v], x + w * i * xscale, y,
                   f["animation_frame"_v], xscale, yscale, angle, c, alpha, halign, valign);
  }
  for (kfl::Value j = 0.0; kfl::lt(j, missing); j += 1.0) {
    f.script(kfl_Script_scr_draw_sprite_aligned, f["heart_empty_sprite"_v], x + w * (value + j) * xscale,
                   y, 0.0, xscale, yscale, angle, c, alpha, halign, valign);
  }
  return f.ret();
}

// update_dimensions(): the stat's measure for the height, the row for the width, so that a new
// stat or sprite leaves the element as wide as the row it draws
KFL_METHOD(GUIElementHearts, GUIController, update_dimensions, 2) {
  kfl::Frame f(code, self, other, result);
  f.script(GUIElementStat_update_dimensions);
  f["width"_v] =
              f.builtin("sprite_get_width"_b, f["heart_empty_sprite"_v]) *
                  f.call_on(f["stat"_v], "get_max"_v);
  return f.ret();
}

// GUIElementHearts(sprite, heart_empty_sprite, stat) : GUIElementStat(sprite, stat, undefined, undefined)
KFL_CONSTRUCTOR(GUIElementHearts, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref sprite = a[0];
  kfl::Ref heart_empty_sprite = a[1];
  kfl::Ref stat = a[2];
  f.script(kfl_Script_GUIElementStat, sprite, stat, kfl::undefined(), kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["heart_empty_sprite"_v] = heart_empty_sprite;
  f["width"_v] = f.builtin("sprite_get_width"_b, heart_empty_sprite) * f.call_on(stat, "get_max"_v);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementInteractable
// A menu item: a caption, an action (noone for none) called with the item, and a disabled flag that
// blocks the action and shows the marker sprite after the caption. Both sprites are measured
// in whether or not they are ever drawn.

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// unrotated, in the colour passed, placed by the current draw alignment
KFL_METHOD(GUIElementInteractable, GUIController, draw_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  if (kfl::truthy(f["is_disabled"_v])) {
    f.script(kfl_Script_scr_draw_text_with_sprite, kfl::asset::spr_disabled_marker,
             f["text"_v], x, y, 0.0, xscale, yscale, colour, alpha, kfl::undefined(), kfl::undefined());
  } else {
    f.builtin("draw_text_transformed_colour"_b, x, y, f["text"_v], xscale, yscale, 0.0, colour, colour, colour,
              colour, alpha);
  }
  return f.ret();
}

// set_is_disabled(disabled): stored as given
KFL_METHOD(GUIElementInteractable, GUIController, set_is_disabled, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["is_disabled"_v] = a[0];
  return f.ret();
}

// get_is_disabled()
KFL_METHOD(GUIElementInteractable, GUIController, get_is_disabled, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["is_disabled"_v]);
}

// interact(): the action with the item, unless disabled or none
KFL_METHOD(GUIElementInteractable, GUIController, interact, 4) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::eq(f["func"_v], kfl::enums::noone)) return f.ret(false);
  f.call(f["func"_v], f.self_value());
  return f.ret(true);
}

// interact_left(), interact_right() and has_value(): false
KFL_METHOD(GUIElementInteractable, GUIController, interact_left, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}
KFL_METHOD_SHARED(GUIElementInteractable, interact_right, GUIElementInteractable_interact_left);
KFL_METHOD_SHARED(GUIElementInteractable, has_value, GUIElementInteractable_interact_left);

// get_width_before(spacing = 0, xscale = 1), get_width_after(spacing = 0, xscale = 1): how far the
// item reaches left and right of the x it is drawn at when drawn centred, so that a menu can
// centre a column of them; half the caption each side, the marker's pair when disabled
KFL_METHOD(GUIElementInteractable, GUIController, get_width_before, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  kfl::Value w = f.builtin("string_width"_b, f["text"_v]);
  if (kfl::truthy(f["is_disabled"_v])) {
    w += f.builtin("string_width"_b, " "_s) + f.builtin("sprite_get_width"_b, kfl::asset::spr_disabled_marker);
  }
  return f.ret(w * a[1] * 0.5);
}
KFL_METHOD_SHARED(GUIElementInteractable, get_width_after, GUIElementInteractable_get_width_before);

// GUIElementInteractable(text, func = noone) : GUIElementText(text, undefined)
KFL_CONSTRUCTOR(GUIElementInteractable, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, kfl::enums::noone);
  f.script(kfl_Script_GUIElementText, a[0], kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["func"_v] = a[1];
  f["is_disabled"_v] = false;
  const kfl::Value marker = kfl::asset::spr_disabled_marker;
  f["width"_v] += f.builtin("string_width"_b, " "_s) + f.builtin("sprite_get_width"_b, marker);
  f["height"_v] = f.builtin("max"_b, f["height"_v], f.builtin("sprite_get_height"_b, marker));
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementInteractableValue
// The caption ends two spacings left of x, the value's label starts two spacings right of it.

// get_width(spacing = 0, xscale = 1): the gap around x unscaled
KFL_METHOD(GUIElementInteractableValue, GUIController, get_width, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(f["width"_v] * a[1] + a[0] * 4.0);
}

// The caption right-aligned before x and the label left-aligned after it, the marker after the
// label when disabled; the alignment is left at left.
// Serves: GUIElementInteractableValue.draw_gui_element, GUIElementToggle.draw_gui_element.
static void GUIElementInteractableValue_draw_pair(kfl::Frame& f, kfl::ArgFrame& a, kfl::Ref label) {
  kfl::Value gap = a[7] * 2.0;
  kfl::Value caption_x = a[0] - gap;
  kfl::Value label_x = a[0] + gap;
  f.builtin("draw_set_halign"_b, kfl::enums::fa_right);
  f.builtin("draw_text_transformed_colour"_b, caption_x, a[1], f["text"_v], a[2], a[3], 0.0, a[5], a[5], a[5],
            a[5], a[6]);
  f.builtin("draw_set_halign"_b, kfl::enums::fa_left);
  if (kfl::truthy(f["is_disabled"_v])) {
    f.script(kfl_Script_scr_draw_text_with_sprite, kfl::asset::spr_disabled_marker, label, label_x,
             a[1], 0.0, a[2], a[3], a[5], a[6], kfl::undefined(), kfl::undefined());
  } else {
    f.builtin("draw_text_transformed_colour"_b, label_x, a[1], label, a[2], a[3], 0.0, a[5], a[5], a[5], a[5], a[6]);
  }
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign)
KFL_METHOD(GUIElementInteractableValue, GUIController, draw_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  GUIElementInteractableValue_draw_pair(f, draw.a, f["value_label"_v]);
  return f.ret();
}

// How far the label (and the marker after it when disabled) reaches right of x, as the pair is
// drawn. Serves: GUIElementInteractableValue.get_width_after, GUIElementToggle.get_width_after.
static kfl::Value GUIElementInteractableValue_label_reach(kfl::Frame& f, kfl::ArgFrame& a, kfl::Ref label) {
  kfl::Value w = kfl::is_undefined(label) ? kfl::Value(0.0) : f.builtin("string_width"_b, label);
  if (kfl::truthy(f["is_disabled"_v])) {
    w += f.builtin("string_width"_b, " "_s) + f.builtin("sprite_get_width"_b, kfl::asset::spr_disabled_marker);
  }
  return a[0] * 2.0 + w * a[1];
}

// get_width_before(spacing = 0, xscale = 1): the caption and the gap before x
KFL_METHOD(GUIElementInteractableValue, GUIController, get_width_before, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(a[0] * 2.0 + f.builtin("string_width"_b, f["text"_v]) * a[1]);
}

// get_width_after(spacing = 0, xscale = 1): the gap and the label after x
KFL_METHOD(GUIElementInteractableValue, GUIController, get_width_after, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(GUIElementInteractableValue_label_reach(f, a, f["value_label"_v]));
}

// has_value(): true
KFL_METHOD(GUIElementInteractableValue, GUIController, has_value, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(true);
}

// get_gui_element_value()
KFL_METHOD(GUIElementInteractableValue, GUIController, get_gui_element_value, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["value"_v]);
}

// set_gui_element_value(value)
KFL_METHOD(GUIElementInteractableValue, GUIController, set_gui_element_value, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["value"_v] = a[0];
  return f.ret();
}

// GUIElementInteractableValue(text, value, value_label, func = noone) : GUIElementInteractable(text, func):
// the label measured in when given
KFL_CONSTRUCTOR(GUIElementInteractableValue, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& text = a[0];
  kfl::Value& value = a[1];
  kfl::Value& value_label = a[2];
  kfl::Value& func = a[3];
  a.default_to(3, kfl::enums::noone);
  f.script(kfl_Script_GUIElementInteractable, text, func);
  f.inherit();
  f.bind_methods();
  f["value"_v] = value;
  f["value_label"_v] = value_label;
  f["width"_v] += kfl::is_undefined(value_label) ? kfl::Value(0.0) : f.builtin("string_width"_b, value_label);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementToggle
// On or off: the label worked out from the value on every draw; a flip writes the value, then
// hands it to the callback.

// interact(): the opposite of the value's truth, written, then the callback with it
KFL_METHOD(GUIElementToggle, GUIController, interact, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  kfl::Value value = !kfl::truthy(f.call_on(self, "get_gui_element_value"_v));
  f.call_on(self, "set_gui_element_value"_v, value);
  if (kfl::ne(f["func"_v], kfl::enums::noone)) f.call(f["func"_v], value);
  return f.ret(true);
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign)
KFL_METHOD(GUIElementToggle, GUIController, draw_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  GUIElementInteractableValue_draw_pair(f, draw.a, f.call_on(self, "get_value_label"_v));
  return f.ret();
}

// get_value_label(): asked afresh every time
KFL_METHOD(GUIElementToggle, GUIController, get_value_label, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::truthy(f.call_on(self, "get_gui_element_value"_v)) ? kfl::Value("ON"_s) : kfl::Value("OFF"_s));
}

// get_width_after(spacing = 0, xscale = 1): the gap and the label it shows now
KFL_METHOD(GUIElementToggle, GUIController, get_width_after, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(GUIElementInteractableValue_label_reach(f, a, f.call_on(self, "get_value_label"_v)));
}

// GUIElementToggle(text, value, func = noone) : GUIElementInteractableValue(text, value, undefined, func)
KFL_CONSTRUCTOR(GUIElementToggle, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& text = a[0];
  kfl::Value& value = a[1];
  kfl::Value& func = a[2];
  a.default_to(2, kfl::enums::noone);
  f.script(kfl_Script_GUIElementInteractableValue, text, value, kfl::undefined(), func);
  f.inherit();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementToggleStruct

// get_gui_element_value(): the bound property, undefined when missing
KFL_METHOD(GUIElementToggleStruct, GUIController, get_gui_element_value, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("variable_struct_get"_b, f["bind_struct"_v], f["bind_property_name"_v]));
}

// set_gui_element_value(value): the bound property, made when missing
KFL_METHOD(GUIElementToggleStruct, GUIController, set_gui_element_value, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("variable_struct_set"_b, f["bind_struct"_v], f["bind_property_name"_v], a[0]);
  return f.ret();
}

// GUIElementToggleStruct(text, bind_struct, bind_property_name, func = noone) : GUIElementToggle(text, undefined, func)
KFL_CONSTRUCTOR(GUIElementToggleStruct, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& text = a[0];
  kfl::Value& bind_struct = a[1];
  kfl::Value& bind_property_name = a[2];
  kfl::Value& func = a[3];
  a.default_to(3, kfl::enums::noone);
  f.script(kfl_Script_GUIElementToggle, text, kfl::undefined(), func);
  f.inherit();
  f.bind_methods();
  f["current_option_index"_v] = 0.0;
  f["bind_struct"_v] = bind_struct;
  f["bind_property_name"_v] = bind_property_name;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementToggleFunction

// get_gui_element_value(): the getter's answer; a flip reaches the outside only through func
KFL_METHOD(GUIElementToggleFunction, GUIController, get_gui_element_value, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call(f["func_get_value"_v]));
}

// GUIElementToggleFunction(text, func_get_value, func = noone) : GUIElementToggle(text, undefined, func)
KFL_CONSTRUCTOR(GUIElementToggleFunction, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& text = a[0];
  kfl::Value& func_get_value = a[1];
  kfl::Value& func = a[2];
  a.default_to(2, kfl::enums::noone);
  f.script(kfl_Script_GUIElementToggle, text, kfl::undefined(), func);
  f.inherit();
  f.bind_methods();
  f["func_get_value"_v] = func_get_value;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementSelect
// One of a fixed list of options for a struct's property, read once when built: left and right
// stop at the ends, confirm wraps. Each step writes the option's value, then calls the action.

// The current option's value written, then the action without arguments.
// Serves: GUIElementSelect.interact, GUIElementSelect.interact_left, GUIElementSelect.interact_right.
static void GUIElementSelect_choose(kfl::Frame& f, CInstance* self) {
  kfl::Value option = f.call_on(f["options"_v], "get"_v, f["current_option_index"_v]);
  f.call_on(self, "set_gui_element_value"_v, f.call_on(option, "get_value"_v));
  if (kfl::ne(f["func"_v], kfl::enums::noone)) f.call(f["func"_v]);
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the label between the arrows, grey where no step is possible, opaque; with no option current the
// row shows no label, and with no options nothing is drawn
KFL_METHOD(GUIElementSelect, GUIController, draw_gui_element, 1) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour = a[5];
  kfl::Value index = f["current_option_index"_v];
  kfl::Value num = f["num_options"_v];
  // ruling 26.1: an empty select draws nothing
  if (kfl::le(num, 0.0)) return f.ret();
  kfl::Value label = ""_s;
  if (kfl::ge(index, 0.0) && kfl::lt(index, num)) {
    label = f.call_on(f.call_on(f["options"_v], "get"_v, index), "get_label"_v);
  }
  kfl::Value left_colour = kfl::gt(index, 0.0) ? kfl::Value(colour) : kfl::Value(4210752.0);
  kfl::Value right_colour = kfl::lt(index, num - 1.0) ? kfl::Value(colour) : kfl::Value(4210752.0);
  f.script(kfl_Script_scr_draw_sprite_with_text_double, kfl::asset::spr_option_arrow, label, x,
           y, 0.0, xscale, yscale, colour, left_colour, right_colour, kfl::undefined(), kfl::undefined(), kfl::undefined());
  return f.ret();
}

// interact(): the next option, from the last back to the first
KFL_METHOD(GUIElementSelect, GUIController, interact, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::lt(f["num_options"_v], 2.0)) return f.ret(false);
  f["current_option_index"_v] = (f["current_option_index"_v] + 1.0) % f["num_options"_v];
  GUIElementSelect_choose(f, self);
  return f.ret(true);
}

// interact_left(): the previous option; none before the first
KFL_METHOD(GUIElementSelect, GUIController, interact_left, 3) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::le(f["current_option_index"_v], 0.0)) return f.ret(false);
  f["current_option_index"_v] -= 1.0;
  GUIElementSelect_choose(f, self);
  return f.ret(true);
}

// interact_right(): the next option; none after the last
KFL_METHOD(GUIElementSelect, GUIController, interact_right, 4) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::ge(f["current_option_index"_v], f["num_options"_v] - 1.0)) return f.ret(false);
  f["current_option_index"_v] += 1.0;
  GUIElementSelect_choose(f, self);
  return f.ret(true);
}

// function(option): whether the option's value is the bound property's, read afresh
KFL_ANON(GUIElementSelect, GUIController, matches_bound_value, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::eq(f.get(a[0], "value"_v), f.builtin("variable_struct_get"_b, f["bind_struct"_v],
                                                                f["bind_property_name"_v])));
}

// get_width_before(spacing = 0, xscale = 1), get_width_after(spacing = 0, xscale = 1): the
// arrows and the current label centred on x, as drawn; the spacing does not enter
KFL_METHOD(GUIElementSelect, GUIController, get_width_before, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  kfl::Value index = f["current_option_index"_v];
  if (kfl::le(f["num_options"_v], 0.0)) return f.ret(0.0);
  kfl::Value tw = 0.0;
  if (kfl::ge(index, 0.0) && kfl::lt(index, f["num_options"_v])) {
    tw = f.builtin("string_width"_b, f.call_on(f.call_on(f["options"_v], "get"_v, index), "get_label"_v));
  }
  return f.ret((tw * 0.5 + f.builtin("string_width"_b, " "_s) + f.builtin("sprite_get_width"_b, kfl::asset::spr_option_arrow)) *
               a[1]);
}
KFL_METHOD_SHARED(GUIElementSelect, get_width_after, GUIElementSelect_get_width_before);

// GUIElementSelect(text, bind_struct, bind_property_name, options, func = noone) :
// GUIElementToggleStruct(text, bind_struct, bind_property_name, func): the options a plain array
KFL_CONSTRUCTOR(GUIElementSelect, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& text = a[0];
  kfl::Value& bind_struct = a[1];
  kfl::Value& bind_property_name = a[2];
  kfl::Value& options = a[3];
  kfl::Value& func = a[4];
  a.default_to(4, kfl::enums::noone);
  f.script(kfl_Script_GUIElementToggleStruct, text, bind_struct, bind_property_name, func);
  f.inherit();
  f.bind_methods();
  kfl::Value widest = 0.0;
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, options));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value w = f.call_on(kfl::at(options, kfl::to_int(i)), "get_width"_v);
    if (kfl::gt(w, widest)) widest = w;
  }
  f["height"_v] =
        f.builtin("max"_b, f["height"_v], f.builtin("sprite_get_height"_b, kfl::asset::spr_option_arrow));
  f["width"_v] =
              f.builtin("string_width"_b, text) + widest + 2.0 * f.builtin("string_width"_b, " "_s) +
                  2.0 * f.builtin("sprite_get_width"_b, kfl::asset::spr_disabled_marker);
  f["options"_v] = f.make(kfl_Script_ArrayList_code);
  f.call_on(f["options"_v], "add_array"_v, options);
  f["num_options"_v] = f.call_on(f["options"_v], "size"_v);
  f["current_option_index"_v] =
        f.call_on(f["options"_v], "find_where_index"_v, f.local_function(GUIElementSelect_matches_bound_value));
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementSelectOption

// get_value()
KFL_METHOD(GUIElementSelectOption, GUIController, get_value, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["value"_v]);
}

// get_width(spacing = 0, xscale = 1): the spacing does not enter
KFL_METHOD(GUIElementSelectOption, GUIController, get_width, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(f["width"_v] * a[1]);
}

// get_label()
KFL_METHOD(GUIElementSelectOption, GUIController, get_label, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["text"_v]);
}

// GUIElementSelectOption(text, value)
KFL_CONSTRUCTOR(GUIElementSelectOption, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["text"_v] = a[0];
  f["value"_v] = a[1];
  f["width"_v] = f.builtin("string_width"_b, a[0]);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementBars
// A fraction of a struct's property as lit bars between two arrows, read once when built. A
// step adds or takes one bar, writes bars_num / bars_max, then calls the action.

// The new fraction written, then the action without arguments.
// Serves: GUIElementBars.interact_left, GUIElementBars.interact_right.
static void GUIElementBars_write(kfl::Frame& f, CInstance* self) {
  f.call_on(self, "set_gui_element_value"_v, f["bars_num"_v] / f["bars_max"_v]);
  if (kfl::ne(f["func"_v], kfl::enums::noone)) f.call(f["func"_v]);
}

// interact(): as the right input
KFL_METHOD(GUIElementBars, GUIController, interact, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  return f.ret(kfl::truthy(f.call_on(self, "interact_right"_v)));
}

// interact_left(): one bar fewer, down to none
KFL_METHOD(GUIElementBars, GUIController, interact_left, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::lt(f["bars_num"_v] - 1.0, 0.0)) return f.ret(false);
  f["bars_num"_v] -= 1.0;
  GUIElementBars_write(f, self);
  return f.ret(true);
}

// interact_right(): one bar more, up to all
KFL_METHOD(GUIElementBars, GUIController, interact_right, 3) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_disabled"_v])) return f.ret(false);
  if (kfl::gt(f["bars_num"_v] + 1.0, f["bars_max"_v])) return f.ret(false);
  f["bars_num"_v] += 1.0;
  GUIElementBars_write(f, self);
  return f.ret(true);
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the caption before x, then from two spacings after it the left arrow, the bars a bar width apart
// centred on y, and the mirrored right arrow; the draw alpha comes back
KFL_METHOD(GUIElementBars, GUIController, draw_gui_element, 4) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& hspacing = a[7];
  kfl::Value gap = hspacing * 2.0;
  f.builtin("draw_set_halign"_b, kfl::enums::fa_right);
  f.builtin("draw_text_transformed_colour"_b, x - gap, y, f["text"_v], xscale, yscale, 0.0, colour, colour,
                  colour, colour, alpha);
  f.builtin("draw_set_halign"_b, kfl::enums::fa_left);
  kfl::Value bar_w = f["bar_width"_v] * xscale;
  kfl::Value bar_h = f["bar_height"_v] * yscale;
  kfl::Value half_w = bar_w * 0.5;
  kfl::Value half_h = bar_h * 0.5;
  kfl::Value arrow_gap = 2.0 * xscale;
  kfl::Value cursor = x + gap;
  const kfl::Value arrow = kfl::asset::spr_option_arrow;
  kfl::Value left_colour = kfl::gt(f["bars_num"_v], 0.0) ? kfl::Value(colour) : kfl::Value(4210752.0);
  f.builtin("draw_sprite_ext"_b, arrow, 0.0, cursor - arrow_gap, y, xscale, yscale, 0.0, left_colour, alpha);
  kfl::Value alpha_before = f.builtin("draw_get_alpha"_b);
  f.builtin("draw_set_alpha"_b, alpha);
  for (kfl::Value i = 1.0; kfl::le(i, f["bars_max"_v]); i += 1.0) {
    kfl::Value bar_colour = kfl::le(i, f["bars_num"_v]) ? kfl::Value(colour) : kfl::Value(4210752.0);
    cursor += bar_w;
    f.builtin("draw_rectangle_colour"_b, cursor - half_w, y - half_h, cursor + half_w, y + half_h, bar_colour,
                    bar_colour, bar_colour, bar_colour, false);
    cursor += bar_w;
  }
  kfl::Value right_colour =
      kfl::lt(f["bars_num"_v], f["bars_max"_v]) ? kfl::Value(colour) : kfl::Value(4210752.0);
  f.builtin("draw_sprite_ext"_b, arrow, 0.0, cursor + arrow_gap, y, -xscale, yscale, 0.0, right_colour, alpha);
  f.builtin("draw_set_alpha"_b, alpha_before);
  return f.ret();
}

// get_width_after(spacing = 0, xscale = 1): the gap, the bars, the arrow's gap and the mirrored
// right arrow, which reaches its origin's offset past where it is drawn
KFL_METHOD(GUIElementBars, GUIController, get_width_after, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  return f.ret(a[0] * 2.0 + (2.0 * f["bars_max"_v] * f["bar_width"_v] + 2.0 +
                             f.builtin("sprite_get_xoffset"_b, kfl::asset::spr_option_arrow)) *
                                a[1]);
}

// GUIElementBars(text, bind_struct, bind_property_name, func = noone, bars_max = 5, bar_width = 2,
// bar_height = 6) : GUIElementToggleStruct(text, bind_struct, bind_property_name, func)
KFL_CONSTRUCTOR(GUIElementBars, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& text = a[0];
  kfl::Value& bind_struct = a[1];
  kfl::Value& bind_property_name = a[2];
  kfl::Value& func = a[3];
  kfl::Value& bars_max = a[4];
  kfl::Value& bar_width = a[5];
  kfl::Value& bar_height = a[6];
  a.default_to(3, kfl::enums::noone);
  a.default_to(4, 5.0);
  a.default_to(5, 2.0);
  a.default_to(6, 6.0);
  f.script(kfl_Script_GUIElementToggleStruct, text, bind_struct, bind_property_name, func);
  f.inherit();
  f.bind_methods();
  f["bars_max"_v] = bars_max;
  f["bar_width"_v] = bar_width;
  f["bar_height"_v] = bar_height;
  f["bars_num"_v] = bars_max * f.call_on(self, "get_gui_element_value"_v);
  f["width"_v] =
              f.builtin("string_width"_b, text) + (bars_max + f.builtin("max"_b, 0.0, bars_max - 2.0)) * bar_width +
                  2.0 * f.builtin("string_width"_b, " "_s) +
                  2.0 * f.builtin("sprite_get_width"_b, kfl::asset::spr_option_arrow);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementGroup

// step(): every element, in array order
KFL_METHOD(GUIElementGroup, GUIController, step, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.call_on(kfl::at(elements, kfl::to_int(i)), "step"_v);
  }
  return f.ret();
}

// GUIElementGroup(elements) : AbstractGUIElement(): draws and measures nothing itself
KFL_CONSTRUCTOR(GUIElementGroup, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  f.bind_methods();
  f["elements"_v] = a[0];
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementGroupRandom
// One element, picked anew on each activation of the scene, is stepped and drawn; with none
// picked (an empty array) the group does nothing. The group measures its pick, so that what the
// scene places after it starts below it, not beside its text.

// The group's size: its pick's, at scale 1 (0 x 0 with none).
// Serves: GUIElementGroupRandom.gui_element_event_scene_active, GUIElementGroupRandom().
static void GUIElementGroupRandom_measure(kfl::Frame& f) {
  kfl::Value selected = f["selected_element"_v];
  const bool none = kfl::is_undefined(selected);
  f["width"_v] = none ? kfl::Value(0.0) : f.call_on(selected, "get_width"_v);
  f["height"_v] = none ? kfl::Value(0.0) : f.call_on(selected, "get_height"_v);
}

// step(): the selected element only
KFL_METHOD(GUIElementGroupRandom, GUIController, step, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value selected = f["selected_element"_v];
  // ruling 26.1: an empty random group does nothing
  if (kfl::is_undefined(selected)) return f.ret();
  f.call_on(selected, "step"_v);
  return f.ret();
}

// gui_element_event_scene_active(): a new pick, the same one possibly
KFL_METHOD(GUIElementGroupRandom, GUIController, gui_element_event_scene_active, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value elements = f["elements"_v];
  kfl::Value n = f.builtin("array_length"_b, elements);
  // ruling 26.1: an empty random group picks nothing
  if (kfl::gt(n, 0.0)) {
    f["selected_element"_v] = kfl::at(elements, kfl::to_int(f.builtin("irandom"_b, n - 1.0)));
  }
  GUIElementGroupRandom_measure(f);
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the selected element with the eleven values after their defaults
KFL_METHOD(GUIElementGroupRandom, GUIController, draw_gui_element, 3) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& hspacing = a[7];
  kfl::Value& vspacing = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value selected = f["selected_element"_v];
  // ruling 26.1: an empty random group draws nothing
  if (kfl::is_undefined(selected)) return f.ret();
  f.call_on(selected, "draw_gui_element"_v, x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign);
  return f.ret();
}

// GUIElementGroupRandom(elements) : GUIElementGroup(elements): its size its pick's
KFL_CONSTRUCTOR(GUIElementGroupRandom, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementGroup, a[0]);
  f.inherit();
  f.bind_methods();
  kfl::Value n = f.builtin("array_length"_b, a[0]);
  if (kfl::gt(n, 0.0)) {
    f["selected_element"_v] = kfl::at(a[0], kfl::to_int(f.builtin("irandom"_b, n - 1.0)));
  } else {
    f["selected_element"_v] = kfl::undefined();
  }
  GUIElementGroupRandom_measure(f);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementGroupHorizontal
// Measured once when built; drawn from the elements' current sizes.

// get_width(spacing = 0, xscale = 1): a spacing between neighbours
KFL_METHOD(GUIElementGroupHorizontal, GUIController, get_width, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  kfl::Value n = f.builtin("array_length"_b, f["elements"_v]);
  return f.ret(f["width"_v] * a[1] + f.builtin("max"_b, 0.0, a[0] * (n - 1.0)));
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// a row from x, towards the left when the draw state aligns right
KFL_METHOD(GUIElementGroupHorizontal, GUIController, draw_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& hspacing = a[7];
  kfl::Value& vspacing = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value dir = kfl::eq(f.builtin("draw_get_halign"_b), 2.0) ? -1.0 : 1.0;
  kfl::Value cursor = x;
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value e = kfl::at(elements, kfl::to_int(i));
    f.call_on(e, "draw_gui_element"_v, cursor, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign);
    kfl::Value w = f.call_on(e, "get_width"_v, hspacing, xscale);
    cursor += (w + hspacing) * dir;
  }
  return f.ret();
}

// GUIElementGroupHorizontal(elements) : GUIElementGroup(elements): the widths summed, the
// tallest height kept
KFL_CONSTRUCTOR(GUIElementGroupHorizontal, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementGroup, a[0]);
  f.inherit();
  f.bind_methods();
  kfl::Value tallest = 0.0;
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value e = kfl::at(a[0], kfl::to_int(i));
    kfl::Value w = f.call_on(e, "get_width"_v);
    kfl::Value h = f.call_on(e, "get_height"_v);
    f["width"_v] += w;
    if (kfl::gt(h, tallest)) tallest = h;
  }
  f["height"_v] = tallest;
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementGroupVertical

// get_height(spacing = 0, yscale = 1): a spacing between neighbours
KFL_METHOD(GUIElementGroupVertical, GUIController, get_height, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  kfl::Value n = f.builtin("array_length"_b, f["elements"_v]);
  return f.ret(f["height"_v] * a[1] + f.builtin("max"_b, 0.0, a[0] * (n - 1.0)));
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// a column from y, moved up by its height for a middle or bottom alignment; half the vertical
// spacing between elements, never less than the y scale
KFL_METHOD(GUIElementGroupVertical, GUIController, draw_gui_element, 2) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y_ = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& hspacing = a[7];
  kfl::Value& vspacing = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value gap = f.builtin("max"_b, yscale, f.builtin("floor"_b, vspacing * 0.5));
  kfl::Value y = y_;
  if (kfl::eq(valign, 1.0)) {
    y -= f.call_on(self, "get_height"_v, gap, yscale) * 0.5;
  } else if (kfl::eq(valign, 2.0)) {
    y -= f.call_on(self, "get_height"_v, gap, yscale);
  }
  kfl::Value cursor = y;
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value e = kfl::at(elements, kfl::to_int(i));
    f.call_on(e, "draw_gui_element"_v, x, cursor, xscale, yscale, angle, colour, alpha, hspacing, gap, halign, valign);
    kfl::Value h = f.call_on(e, "get_height"_v, gap, yscale);
    cursor += h + gap;
  }
  return f.ret();
}

// GUIElementGroupVertical(elements) : GUIElementGroup(elements): the heights summed, the widest
// width kept
KFL_CONSTRUCTOR(GUIElementGroupVertical, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementGroup, a[0]);
  f.inherit();
  f.bind_methods();
  kfl::Value widest = 0.0;
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value e = kfl::at(a[0], kfl::to_int(i));
    kfl::Value w = f.call_on(e, "get_width"_v);
    kfl::Value h = f.call_on(e, "get_height"_v);
    f["height"_v] += h;
    if (kfl::gt(w, widest)) widest = w;
  }
  f["width"_v] = widest;
  return f.ret();
}

// ---------------------------------------------------------------- GUIMenu
// A column of items with one selected: the moves skip disabled (and undefined) items and wrap,
// the inputs go to the selected item, and the scaler pops on a move and squishes on an accepted
// input. An empty menu draws nothing and refuses every move and input.

// move_selection_up(): the nearest selectable item above, wrapping to the last
KFL_METHOD(GUIMenu, GUIController, move_selection_up, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value found = false;
  kfl::Value elements = f["elements"_v];
  kfl::Value n = f.builtin("array_length"_b, elements);
  if (kfl::eq(n, 0.0)) return f.ret(false);  // ruling 26.1: an empty menu refuses the move
  kfl::Value tries = 0.0;
  kfl::Value index = f["curr_select_index"_v];
  do {
    index = kfl::ge(index - 1.0, 0.0) ? index - 1.0 : n - 1.0;
    kfl::Value item = kfl::at(elements, kfl::to_int(index));
    if (!kfl::is_undefined(item) && !kfl::truthy(f.call_on(item, "get_is_disabled"_v))) found = true;
    tries += 1.0;
  } while (!kfl::truthy(found) && kfl::lt(tries, n));
  f["curr_select_index"_v] = index;
  if (kfl::truthy(found)) f.call_on(f["scaler"_v], "pop"_v);
  return f.ret(found);
}

// move_selection_down(): the nearest selectable item below, wrapping to the first
KFL_METHOD(GUIMenu, GUIController, move_selection_down, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value found = false;
  kfl::Value elements = f["elements"_v];
  kfl::Value n = f.builtin("array_length"_b, elements);
  if (kfl::eq(n, 0.0)) return f.ret(false);  // ruling 26.1: an empty menu refuses the move
  kfl::Value tries = 0.0;
  kfl::Value index = f["curr_select_index"_v];
  do {
    index = kfl::lt(index + 1.0, n) ? index + 1.0 : kfl::Value(0.0);
    kfl::Value item = kfl::at(elements, kfl::to_int(index));
    if (!kfl::is_undefined(item) && !kfl::truthy(f.call_on(item, "get_is_disabled"_v))) found = true;
    tries += 1.0;
  } while (!kfl::truthy(found) && kfl::lt(tries, n));
  f["curr_select_index"_v] = index;
  if (kfl::truthy(found)) f.call_on(f["scaler"_v], "pop"_v);
  return f.ret(found);
}

// The selected item's answer to one input; a true one squishes.
// Serves: GUIMenu.interact, GUIMenu.interact_left, GUIMenu.interact_right.
static bool GUIMenu_forward(kfl::Frame& f, const kfl::Var& input) {
  kfl::Value elements = f["elements"_v];
  if (kfl::eq(f.builtin("array_length"_b, elements), 0.0)) return false;  // ruling 26.1: an empty menu refuses input
  kfl::Value item = kfl::at(elements, kfl::to_int(f["curr_select_index"_v]));
  if (!kfl::truthy(f.call_on(item, input))) return false;
  f.call_on(f["scaler"_v], "squish"_v);
  return true;
}

// interact(), interact_left(), interact_right(): to the selected item
KFL_METHOD(GUIMenu, GUIController, interact, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(GUIMenu_forward(f, "interact"_v));
}
KFL_METHOD(GUIMenu, GUIController, interact_left, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(GUIMenu_forward(f, "interact_left"_v));
}
KFL_METHOD(GUIMenu, GUIController, interact_right, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(GUIMenu_forward(f, "interact_right"_v));
}

// get_current_item(): undefined for an empty menu
KFL_METHOD(GUIMenu, GUIController, get_current_item, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Value elements = f["elements"_v];
  if (kfl::eq(f.builtin("array_length"_b, elements), 0.0)) return f.ret();  // ruling 26.1: an empty menu has no item
  return f.ret(kfl::at(elements, kfl::to_int(f["curr_select_index"_v])));
}

// get_item(text): the first item of that text, or undefined
KFL_METHOD(GUIMenu, GUIController, get_item, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value item = kfl::at(elements, kfl::to_int(i));
    if (kfl::eq(f.get(item, "text"_v), a[0])) return f.ret(item);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(GUIMenu, GUIController, get_debug_text, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nMenu selected index: "_s + f.builtin("string"_b, f["curr_select_index"_v]);
  text += "\nNum items: "_s + f.builtin("string"_b, f.builtin("array_length"_b, f["elements"_v]));
  return f.ret(text);
}

// step(): the scaler, the step function (none: not called), then every item
KFL_METHOD(GUIMenu, GUIController, step, 9) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "step"_v);
  if (!kfl::is_undefined(f["func_step"_v])) f.call(f["func_step"_v], f.self_value());  // left open: no step function, no step
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.call_on(kfl::at(elements, kfl::to_int(i)), "step"_v);
  }
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign):
// the selected item scaled and indented, the other enabled ones grey and fading with their
// distance; a gap of the y scale between items, however big the selected one
KFL_METHOD(GUIMenu, GUIController, draw_gui_element, 10) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y_ = a[1];
  kfl::Value& xscale_ = a[2];
  kfl::Value& yscale_ = a[3];
  kfl::Value& angle = a[4];
  kfl::Value& colour_ = a[5];
  kfl::Value& alpha_ = a[6];
  kfl::Value& hspacing = a[7];
  kfl::Value& vspacing = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value y = y_;
  if (kfl::eq(valign, 1.0)) {
    y -= f.call_on(self, "get_height"_v, yscale_, yscale_) * 0.5;
  } else if (kfl::eq(valign, 2.0)) {
    y -= f.call_on(self, "get_height"_v, yscale_, yscale_);
  }
  kfl::Value elements = f["elements"_v];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, elements));
  kfl::Value cursor = y;
  kfl::Value selected_index = f["curr_select_index"_v];
  // Centred, the column's line moves until the widest reach left of it and the widest right of
  // it are equal (the selected item at the scaler's rest, so its animation does not shake the
  // column): value items put their captions on one side and their values on the other, and the
  // column as a whole sits in the middle. The line lands on a whole pixel, the one left of a half
  // (a scene's middle lies half a pixel right of its layer's, and a half-pixel line fills the
  // pixel right of it).
  kfl::Value line_x = x;
  if (kfl::eq(halign, 1.0)) {
    kfl::Value before = 0.0, after = 0.0;
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value item = kfl::at(elements, kfl::to_int(i));
      kfl::Value xscale = xscale_;
      if (!kfl::truthy(f.call_on(item, "get_is_disabled"_v)) && kfl::eq(selected_index, i)) {
        xscale *= f.get(f["scaler"_v], "basexscale"_v);
      }
      before = f.builtin("max"_b, before, f.call_on(item, "get_width_before"_v, hspacing, xscale));
      after = f.builtin("max"_b, after, f.call_on(item, "get_width_after"_v, hspacing, xscale));
    }
    line_x = f.builtin("floor"_b, x + (before - after) * 0.5);
  }
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value colour = colour_, alpha = alpha_, xscale = xscale_, yscale = yscale_;
    kfl::Value indent = 0.0;
    kfl::Value item = kfl::at(elements, kfl::to_int(i));
    kfl::Value disabled = kfl::truthy(f.call_on(item, "get_is_disabled"_v));
    if (!kfl::truthy(disabled) && kfl::eq(selected_index, i)) {
      kfl::Value scaler = f["scaler"_v];
      xscale *= f.get(scaler, "xscale"_v);
      yscale *= f.get(scaler, "yscale"_v);
      indent = hspacing * 0.1;
    } else if (!kfl::truthy(disabled)) {
      colour = 12632256.0;
      alpha = f.builtin("max"_b, alpha_ - f.builtin("abs"_b, selected_index - i) * 0.12, alpha_ * 0.67);
    }
    f.call_on(item, "draw_gui_element"_v, line_x + indent, cursor, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign,
                    valign);
    cursor += f.call_on(item, "get_height"_v, vspacing, yscale_) + yscale_;
  }
  return f.ret();
}

// GUIMenu(elements, func_step) : GUIElementGroupVertical(elements): the first item selected,
// whether or not it can be
KFL_CONSTRUCTOR(GUIMenu, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementGroupVertical, a[0]);
  f.inherit();
  f.bind_methods();
  f["func_step"_v] = a[1];
  f["curr_select_index"_v] = 0.0;
  f["scaler"_v] = f.make(kfl_Script_Scaler_code, 1.2, 1.2);
  return f.ret();
}
