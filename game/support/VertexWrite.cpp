#include "game/support/VertexWrite.h"

#include "graphics/vertex/VertexBuffer.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValueSlots.h"

namespace kfl {

// The arguments side by side, as a built-in receives them, so that a conversion error names
// the argument's place as the built-in's would. Shallow copies: the caller owns the values.
// Raw slots: each is stored once, by its copy.
template <size_t N>
struct Row {
  RValueSlots<N> slots;
  const RValue* v;
  Row(std::initializer_list<const Arg*> args) : v(slots.Data()) {
    size_t i = 0;
    for (const Arg* a : args) slots.CopyIn(i++, *a->ptr());
  }
};

void vertex_begin(FrameBase& f, const Arg& buffer, const Arg& format, int32_t line) {
  f.at(line);
  const Row<2> r{&buffer, &format};
  VertexBuffer_Begin(ArgGetInt32(r.v, 0), ArgGetInt32(r.v, 1));
}

void vertex_position_3d(FrameBase& f, const Arg& buffer, const Arg& x, const Arg& y, const Arg& z, int32_t line) {
  f.at(line);
  const Row<4> r{&buffer, &x, &y, &z};
  const int32_t index = ArgGetInt32(r.v, 0);
  const float fx = ArgGetFloat(r.v, 1), fy = ArgGetFloat(r.v, 2), fz = ArgGetFloat(r.v, 3);
  VertexBuffer_WriteFloat3(index, fx, fy, fz);
}

void vertex_normal(FrameBase& f, const Arg& buffer, const Arg& x, const Arg& y, const Arg& z, int32_t line) {
  vertex_position_3d(f, buffer, x, y, z, line);  // the same three floats at the write position
}

void vertex_texcoord(FrameBase& f, const Arg& buffer, const Arg& u, const Arg& v, int32_t line) {
  f.at(line);
  const Row<3> r{&buffer, &u, &v};
  const int32_t index = ArgGetInt32(r.v, 0);
  const float fu = ArgGetFloat(r.v, 1), fv = ArgGetFloat(r.v, 2);
  VertexBuffer_WriteFloat2(index, fu, fv);
}

void vertex_colour(FrameBase& f, const Arg& buffer, const Arg& colour, const Arg& alpha, int32_t line) {
  f.at(line);
  const Row<3> r{&buffer, &colour, &alpha};
  const int32_t index = ArgGetInt32(r.v, 0);
  const uint32_t c = ArgGetUint32(r.v, 1);
  VertexBuffer_WriteColour(index, c, ArgGetFloat(r.v, 2));
}

}  // namespace kfl
