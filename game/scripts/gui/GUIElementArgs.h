#pragma once
// The eleven arguments of every GUI element's draw_gui_element with the interface's defaults
// for those missing or undefined: x 0, y 0, x scale 1, y scale 1, angle 0, colour white,
// alpha 1, both spacings 0, both text alignments 0.
#include "game/support/kfl.h"

namespace gui_element {

struct DrawArgs {
  DrawArgs([[maybe_unused]] kfl::Frame& f, int argc, RValue** argv) : a(argc, argv, 11) {
    static const double defaults[] = {0, 0, 1, 1, 0, 16777215, 1, 0, 0, 0, 0};
    for (int i = 0; i < 11; ++i) {
      a.default_to(i, defaults[i]);
    }
  }
  kfl::ArgFrame a;
};

}  // namespace gui_element
