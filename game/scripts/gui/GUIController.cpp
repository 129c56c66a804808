// The script file "GUIController": the GUI framework. For now its element base and the sprite
// element, which the day clock derives from.
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_sprite_aligned);

// ---------------------------------------------------------------- AbstractGUIElement

// The base's operations that do nothing (drawing, clean-up, step and the four element events)
KFL_FN(kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// get_width(spacing = 0, xscale = 1): the spacing does not enter
KFL_FN(kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3264_AbstractGUIElement_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = 1.0;
  KFL_L return f.ret(f.get(self, "width"_v) * a[1]);
}

// get_height(spacing = 0, yscale = 1)
KFL_FN(kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3402_AbstractGUIElement_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = 1.0;
  KFL_L return f.ret(f.get(self, "height"_v) * a[1]);
}

// get_debug_text()
KFL_FN(kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3611_AbstractGUIElement_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(""_s);
}

// AbstractGUIElement()
KFL_CTOR(kfl_Script_AbstractGUIElement) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {
      {"draw_gui_element"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"get_width"_v,
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3264_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"get_height"_v,
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3402_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"cleanup"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"step"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"get_debug_text"_v,
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3611_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"gui_element_event_enabled"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"gui_element_event_disabled"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"gui_element_event_scene_active"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
      {"gui_element_event_scene_deactive"_v, 
       kfl_Script_anon_AbstractGUIElement_kfl_GlobalScript_GUIController_3120_AbstractGUIElement_kfl_GlobalScript_GUIController},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "width"_v, 0.0);
  KFL_L f.set(self, "height"_v, 0.0);
  return f.ret();
}

// ---------------------------------------------------------------- GUIElementSprite

// set_sprite(sprite): the size follows, the animation does not
KFL_FN(kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_9876_GUIElementSprite_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "sprite"_v, a[0]);
  KFL_L f.set(self, "width"_v, f.builtin("sprite_get_width"_b, a[0]));
  KFL_L f.set(self, "height"_v, f.builtin("sprite_get_height"_b, a[0]));
  return f.ret();
}

// get_sprite()
KFL_FN(kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10034_GUIElementSprite_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "sprite"_v));
}

// step(): the animation always wraps, fraction kept
KFL_FN(kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10112_GUIElementSprite_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "animation_frame"_v,
              (f.get(self, "animation_frame"_v) + f.get(self, "animation_speed"_v)) %
                  f.get(self, "animation_num_frames"_v));
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign, valign)
KFL_FN(kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10321_GUIElementSprite_kfl_GlobalScript_GUIController) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  KFL_L f.script(kfl_Script_scr_draw_sprite_aligned, f.get(self, "sprite"_v), a[0], a[1],
                 f.get(self, "animation_frame"_v), a[2], a[3], a[4], a[5], a[6], a[9], a[10]);
  return f.ret();
}

// GUIElementSprite(sprite, frame = 0) : AbstractGUIElement()
KFL_CTOR(kfl_Script_GUIElementSprite) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  static const kfl::Method methods[] = {
      {"set_sprite"_v,
       kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_9876_GUIElementSprite_kfl_GlobalScript_GUIController},
      {"get_sprite"_v,
       kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10034_GUIElementSprite_kfl_GlobalScript_GUIController},
      {"step"_v,
       kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10112_GUIElementSprite_kfl_GlobalScript_GUIController},
      {"draw_gui_element"_v,
       kfl_Script_anon_GUIElementSprite_kfl_GlobalScript_GUIController_10321_GUIElementSprite_kfl_GlobalScript_GUIController},
  };
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = 0.0;
  KFL_L f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "sprite"_v, a[0]);
  KFL_L f.set(self, "width"_v, f.builtin("sprite_get_width"_b, a[0]));
  KFL_L f.set(self, "height"_v, f.builtin("sprite_get_height"_b, a[0]));
  KFL_L f.set(self, "animation_num_frames"_v, f.builtin("sprite_get_number"_b, a[0]));
  KFL_L f.set(self, "animation_speed"_v,
              f.builtin("sprite_get_speed"_b, a[0]) *
                  (kfl::eq(f.builtin("sprite_get_speed_type"_b, a[0]), 1.0) ? 1.0 : 0.01666666666));
  KFL_L f.set(self, "animation_frame"_v, a[1]);
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_GUIController) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("AbstractGUIElement"_v, kfl_Script_AbstractGUIElement, kfl::BodyFrame::Unbound);
  KFL_L f.bind_global("GUIElementSprite"_v, kfl_Script_GUIElementSprite, kfl::BodyFrame::Unbound);
  return f.ret();
}
