// The script file "GUIController": the GUI framework. For now its element base and the sprite
// element, which the day clock derives from.
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_sprite_aligned);

KFL_FILE(GUIController)

// ---------------------------------------------------------------- AbstractGUIElement

// The base's operations that do nothing (drawing, clean-up, step and the four element events)
KFL_METHOD(AbstractGUIElement, GUIController, draw_gui_element, 3120) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_width(spacing = 0, xscale = 1): the spacing does not enter
KFL_METHOD(AbstractGUIElement, GUIController, get_width, 3264) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, 1.0);
  KFL_L return f.ret(f.get(self, "width"_v) * a[1]);
}

// get_height(spacing = 0, yscale = 1)
KFL_METHOD(AbstractGUIElement, GUIController, get_height, 3402) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, 1.0);
  KFL_L return f.ret(f.get(self, "height"_v) * a[1]);
}

// cleanup() and step() do nothing either.
KFL_METHOD_SHARED(AbstractGUIElement, cleanup, AbstractGUIElement_draw_gui_element);
KFL_METHOD_SHARED(AbstractGUIElement, step, AbstractGUIElement_draw_gui_element);

// get_debug_text()
KFL_METHOD_COLD(AbstractGUIElement, GUIController, get_debug_text, 3611) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(""_s);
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
  KFL_L f.bind_methods();
  f.set(self, "width"_v, 0.0);
  f.set(self, "height"_v, 0.0);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementSprite

// set_sprite(sprite): the size follows, the animation does not
KFL_METHOD(GUIElementSprite, GUIController, set_sprite, 9876) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "width"_v, f.builtin("sprite_get_width"_b, a[0]));
  f.set(self, "height"_v, f.builtin("sprite_get_height"_b, a[0]));
  return f.ret();
}

// get_sprite()
KFL_METHOD(GUIElementSprite, GUIController, get_sprite, 10034) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.get(self, "sprite"_v));
}

// step(): the animation always wraps, fraction kept
KFL_METHOD(GUIElementSprite, GUIController, step, 10112) {
  kfl::Frame f(code, self, other, result);
  f.set(self, "animation_frame"_v,
        (f.get(self, "animation_frame"_v) + f.get(self, "animation_speed"_v)) %
            f.get(self, "animation_num_frames"_v));
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign)
KFL_METHOD(GUIElementSprite, GUIController, draw_gui_element, 10321) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  f.script(kfl_Script_scr_draw_sprite_aligned, f.get(self, "sprite"_v), a[0], a[1],
           f.get(self, "animation_frame"_v), a[2], a[3], a[4], a[5], a[6], a[9], a[10]);
  return f.ret();
}

// GUIElementSprite(sprite, frame = 0) : AbstractGUIElement()
KFL_CONSTRUCTOR(GUIElementSprite, GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, 0.0);
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  KFL_L f.bind_methods();
  f.set(self, "sprite"_v, a[0]);
  f.set(self, "width"_v, f.builtin("sprite_get_width"_b, a[0]));
  f.set(self, "height"_v, f.builtin("sprite_get_height"_b, a[0]));
  f.set(self, "animation_num_frames"_v, f.builtin("sprite_get_number"_b, a[0]));
  f.set(self, "animation_speed"_v,
        f.builtin("sprite_get_speed"_b, a[0]) *
            (kfl::eq(f.builtin("sprite_get_speed_type"_b, a[0]), 1.0) ? 1.0 : 0.01666666666));
  f.set(self, "animation_frame"_v, a[1]);
  return f.ret();
}
