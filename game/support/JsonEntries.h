#pragma once
// json_parse of a file a player may edit or damage may cut, read a piece at a time: each member of
// the object on its own and, in a member that is an array, each element on its own.
#include <cstdint>
#include <initializer_list>

#include "game/support/kfl.h"

namespace kfl {

// The members of those names of the object the text holds, as json_parse gives them, except that:
// - a member or element whose text does not parse is kept as that text, a string, which no reader
//   takes for the object it wanted, instead of failing the whole;
// - an array member keeps its first `most` elements; the others are passed over, never parsed;
// - a text that ends early (a NUL ends every string) keeps what came before the end.
// Other members are passed over, never parsed. Undefined when the text is not an object.
Value json_parse_entries(FrameBase& f, Ref text, std::initializer_list<const char*> names, int32_t most);

}  // namespace kfl
