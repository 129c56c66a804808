#pragma once
// Model files read once per level start. Many instances build their geometry from the same
// OBJ file (every wedge of the island's blocks, for one); the reader's byte buffer is kept
// under its file and arguments, and each later caller gets a buffer of its own with the same
// bytes, kind, alignment and position, without the file being opened or parsed again. What is
// kept goes when a room ends, and an entry is read anew when its file's size or time changed
// (a file written in the last two seconds is read each time).
// A read that fails keeps nothing, so its error comes again on the next call.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "game/support/kfl.h"

namespace kfl {

// Serves: buffer_create_obj. One call's look-up: made with the file name and the other
// arguments (after their defaults), it finds the file without opening it.
class ModelMemo {
 public:
  ModelMemo(const Value& file_name, std::initializer_list<Value> options);
  // A new buffer holding the bytes kept for this file and these arguments, or -1 when none
  // is kept (the caller reads the file, and that read is counted).
  Value copy();
  // Keeps what the caller read into `buffer` (a buffer index), unless the room ended since.
  void keep(const Value& buffer);

 private:
  std::string key_, path_;
  uintmax_t size_ = 0;
  std::filesystem::file_time_type time_{};
  bool stamped_ = false;
  uint64_t room_ = 0;
};

// Serves: vertex_buffer_create_obj. The file the game reads under that name, with its size and
// time, as text, found without opening it; undefined when there is none or it was written too
// lately for its time to tell a change.
Value model_file_stamp(const Value& name);

// How many times a model file was read through buffer_create_obj (for tests and the level
// start's benchmark: once per model and level start).
uint64_t model_memo_reads();
// Forgets every model kept.
void model_memo_clear();

}  // namespace kfl
