#pragma once
// The vertex writers compiled scripts call straight into the runner: vertex_begin and the four
// element writers of the game's vertex layout go to its direct entry points, converted as the
// built-ins convert their arguments (buffer and colour truncated to whole numbers, coordinates
// and alpha narrowed to 32-bit floats). A buffer begun here is written only through these, never
// through the element-checking built-ins, whose vertex count would not follow.
//   kfl::vertex_position_3d(f, vbuff, x, y, z);
#include "game/support/kfl.h"

namespace kfl {

void vertex_begin(FrameBase& f, const Arg& buffer, const Arg& format, int32_t line = __builtin_LINE());
void vertex_position_3d(FrameBase& f, const Arg& buffer, const Arg& x, const Arg& y, const Arg& z,
                        int32_t line = __builtin_LINE());
void vertex_normal(FrameBase& f, const Arg& buffer, const Arg& x, const Arg& y, const Arg& z,
                   int32_t line = __builtin_LINE());
void vertex_texcoord(FrameBase& f, const Arg& buffer, const Arg& u, const Arg& v, int32_t line = __builtin_LINE());
void vertex_colour(FrameBase& f, const Arg& buffer, const Arg& colour, const Arg& alpha,
                   int32_t line = __builtin_LINE());

}  // namespace kfl
