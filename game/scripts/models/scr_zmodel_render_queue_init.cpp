// The script file "scr_zmodel_render_queue_init": an instance that shows only its sprite frame
// gets a shell model on the frame's shared vertex buffer, placed as the instance, and queued.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ZModelBufferShell);
KFL_DECLARE(kfl_Script_vertex_buffer_create_sprite);

KFL_FILE(scr_zmodel_render_queue_init)

// scr_zmodel_render_queue_init(transform, colour): both reach the buffer only when the frame
// has none cached yet
KFL_SCRIPT(scr_zmodel_render_queue_init, scr_zmodel_render_queue_init) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value renderer = f.global("renderer"_v);
  KFL_L if (kfl::truthy(f.builtin("is_undefined"_b, f.get(self, "zmodel"_v)))) {
    f.set(self, "zmodel"_v,
          f.make(kfl_Script_ZModelBufferShell_code, f.get(self, "sprite_index"_v), f.get(self, "image_index"_v)));
    kfl::Value key =
        f.call_on(renderer, "create_vbuff_lookup_key"_v, f.get(self, "sprite_index"_v), f.get(self, "image_index"_v));
    kfl::Value vbuff;
    KFL_L if (kfl::truthy(f.call_on(renderer, "vbuff_exists"_v, key))) {
      vbuff = f.call_on(renderer, "get_vbuff"_v, key);
    } else {
      vbuff = f.script(kfl_Script_vertex_buffer_create_sprite, f.get(self, "sprite_index"_v), f.get(self, "image_index"_v),
                       a[1], kfl::undefined(), a[0]);
      f.call_on(renderer, "add_vbuff"_v, vbuff, key);
    }
    f.call_on(f.get(self, "zmodel"_v), "set_vertex_buffer"_v, vbuff, true);
    f.call_on(f.get(self, "zmodel"_v), "set"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v),
              f.get(self, "xrotation"_v), f.get(self, "yrotation"_v), f.get(self, "image_angle"_v),
              f.get(self, "image_xscale"_v), f.get(self, "image_yscale"_v), f.get(self, "image_zscale"_v));
  }
  f.call_on(renderer, "model_add"_v, f.get(self, "zmodel"_v));
  return f.ret();
}
