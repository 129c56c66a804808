#include "game/support/kfl.h"

KFL_FILE(frame_helper)

// Takes the frame but names no script function it serves.
static RValue* twice(kfl::Frame& f, kfl::Ref v) { return f.ret(v + v); }

KFL_SCRIPT(scr_twice, frame_helper) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return twice(f, a[0]);
}
