#pragma once
// A small assembler for byte code, so descriptions and tests can write programs as text.
//
// One instruction per line; ';' starts a comment; "name:" defines a label.
//   <op>[.<t1>[.<t2>]] [operands]      types: d f i l b v s ds ~ u e
// Operators (add sub mul div rem mod and or xor shl shr neg not conv set) take the types
// and optional "ext=N" (extension nibble), "u" (unsigned shr); set takes lt le eq ne ge gt
// or "n=N". push.<t> VALUE pushes a constant (s: a string-table index; e: the immediate).
// Variables are SCOPE:ID with "?" for a scope taken from the stack, a trailing "[]" for an
// array index on the stack, "+" for an instance scope (100000 added) and "!" for a read
// for writing: push.v -1:100001, pop.v.d -7:0, push.v ?:100002[].
// pushloc / pushglb / pushbltn ID, pushi N, call.i INDEX ARGC, call.v ARGC, dup.<t> N,
// dup.<t> swap D E, b/bt/bf LABEL, pushenv LABEL [obj], popenv LABEL | popenv exit,
// ret.<t>, exit.<t>, popz.<t>, the extended family by name (chkindex pushaf popaf pushac
// setowner isstaticok setstatic savearef restorearef isnullish, pushref WORD, break N)
// and ".word X" for a raw word.
#include <cstdint>
#include <string>
#include <vector>

namespace DataFile {

// Assembles text into bytes; false with *error ("line N: ...") on a mistake.
bool Assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace DataFile
