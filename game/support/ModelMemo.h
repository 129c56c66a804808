#pragma once
// Model files read once per level start. Many instances build their geometry from the same
// OBJ file (every wedge of the island's blocks, for one); the reader's byte buffer is kept
// under its file and arguments, and each later caller gets a buffer of its own with the same
// bytes, kind, alignment and position, without the file being opened or parsed again. What is
// kept goes when a room ends, and an entry is read anew when its file's size or time changed
// (a file written in the last two seconds is read each time).
// A reader that fails keeps nothing, so its error comes again on the next call.
#include <cstdint>

#include "game/support/kfl.h"

namespace kfl {

using ModelReader = RValue* (*)(Code& code, CInstance* self, CInstance* other, RValue* result, int argc,
                                RValue** argv);

// Serves: buffer_create_obj. Runs `read` unless the same file was read with the same
// arguments since the room began.
RValue* model_memo_buffer(ModelReader read, Code& code, CInstance* self, CInstance* other, RValue* result, int argc,
                          RValue** argv);

// Serves: vertex_buffer_create_obj. The file the game reads under that name, with its size and
// time, as text, found without opening it; undefined when there is none or it was written too
// lately for its time to tell a change.
Value model_file_stamp(const Value& name);

// How many times a reader ran on its file (for tests: once per model and level start).
uint64_t model_memo_reads();
// Forgets every model kept.
void model_memo_clear();

}  // namespace kfl
