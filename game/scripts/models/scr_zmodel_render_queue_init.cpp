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
  if (kfl::is_undefined(f["zmodel"_v])) {
    f["zmodel"_v] =
          f.make(kfl_Script_ZModelBufferShell_code, f["sprite_index"_v], f["image_index"_v]);
    kfl::Value key =
        f.call_on(renderer, "create_vbuff_lookup_key"_v, f["sprite_index"_v], f["image_index"_v]);
    kfl::Value vbuff;
    if (kfl::truthy(f.call_on(renderer, "vbuff_exists"_v, key))) {
      vbuff = f.call_on(renderer, "get_vbuff"_v, key);
    } else {
      vbuff = f.script(kfl_Script_vertex_buffer_create_sprite, f["sprite_index"_v], f["image_index"_v],
                       a[1], kfl::undefined(), a[0]);
      f.call_on(renderer, "add_vbuff"_v, vbuff, key);
    }
    f.call_on(f["zmodel"_v], "set_vertex_buffer"_v, vbuff, true);
    f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v], f["z"_v],
              f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
              f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
  }
  f.call_on(renderer, "model_add"_v, f["zmodel"_v]);
  return f.ret();
}
