// The script file "scr_ds_queue_get_index": searches a copy, so the queue is never disturbed.
#include "game/support/kfl.h"

KFL_FILE(scr_ds_queue_get_index)

// scr_ds_queue_get_index(queue, value): the position from the head, or -1
KFL_SCRIPT(scr_ds_queue_get_index, scr_ds_queue_get_index) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value copy = f.builtin("ds_queue_create"_b);
  f.builtin("ds_queue_copy"_b, copy, a[0]);
  kfl::Value n = f.builtin("ds_queue_size"_b, copy);
  kfl::Value found = -1;
  for (kfl::Value i = 0; kfl::lt(i, n); ++i) {
    if (kfl::eq(f.builtin("ds_queue_dequeue"_b, copy), a[1])) {
      found = i;
      break;
    }
  }
  f.builtin("ds_queue_destroy"_b, copy);
  return f.ret(found);
}
