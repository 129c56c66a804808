// The script file "scr_ds_queue_get_index": searches a copy, so the queue is never disturbed.
#include "game/support/kfl.h"

// scr_ds_queue_get_index(queue, value): the position from the head, or -1
KFL_FN(kfl_Script_scr_ds_queue_get_index) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value copy = f.builtin("ds_queue_create"_b);
  KFL_L f.builtin("ds_queue_copy"_b, copy, a[0]);
  KFL_L kfl::Value n = f.builtin("ds_queue_size"_b, copy);
  KFL_L kfl::Value found = -1;
  KFL_L for (kfl::Value i = 0; kfl::lt(i, n); ++i) {
    KFL_L if (kfl::eq(f.builtin("ds_queue_dequeue"_b, copy), a[1])) {
      KFL_L found = i;
      break;
    }
  }
  KFL_L f.builtin("ds_queue_destroy"_b, copy);
  KFL_L return f.ret(found);
}

KFL_BODY(kfl_GlobalScript_scr_ds_queue_get_index) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_ds_queue_get_index"_v, kfl_Script_scr_ds_queue_get_index, kfl::BodyFrame::Bound);
  return f.ret();
}
