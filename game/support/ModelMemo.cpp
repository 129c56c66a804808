#include "game/support/ModelMemo.h"

#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/file/LoadSave.h"
#include "runner/rooms/CRoom.h"
#include "runtime/values/RValue.h"

namespace kfl {
namespace {

struct Kept {
  std::string path;
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  std::vector<uint8_t> bytes;
  int32_t kind = 0, alignment = 1, position = 0, used = 0;
};

struct Memo {
  uint64_t room = 0;
  uint64_t reads = 0;
  std::unordered_map<std::string, Kept> kept;
};

Memo& TheMemo() {
  static Memo memo;
  return memo;
}

// What was kept for an earlier room goes.
Memo& CurrentMemo() {
  Memo& memo = TheMemo();
  if (memo.room != Room_Ends()) {
    memo.kept.clear();
    memo.room = Room_Ends();
  }
  return memo;
}

// The file the reader opens: the save area's when it has it, else the bundle's ("" for none).
// Looked at, not opened: a model read before is handed out without its file being touched.
std::string FilePath(const char* name) {
  char path[4096];
  std::error_code e;
  if (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && std::filesystem::is_regular_file(path, e)) return path;
  if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && std::filesystem::is_regular_file(path, e)) return path;
  return {};
}

const char* TextOf(const Value& v) {
  const RValue* r = v.raw();
  return v.kind() == VALUE_STRING && r->m_pString && r->m_pString->m_text ? r->m_pString->m_text : nullptr;
}

// A value as key text, or false when it is of a kind not kept by value.
bool AddToKey(const Value& value, std::string& key) {
  const RValue* v = value.raw();
  const uint32_t kind = value.kind();
  key += char('a' + kind);
  if (kind == VALUE_STRING) {
    const char* text = TextOf(value);
    if (!text) return false;
    key += text;
    key += '\0';
  } else if (kind == VALUE_REAL || kind == VALUE_BOOL) {  // a bool is held as a real
    key.append(reinterpret_cast<const char*>(&v->m_real), sizeof v->m_real);
  } else if (kind == VALUE_INT32) {
    key.append(reinterpret_cast<const char*>(&v->m_i32), sizeof v->m_i32);
  } else if (kind == VALUE_INT64) {
    key.append(reinterpret_cast<const char*>(&v->m_i64), sizeof v->m_i64);
  } else if (kind != VALUE_UNDEFINED) {
    return false;
  }
  return true;
}

// The file's size and time; false when they cannot be told or the file was written in the last
// two seconds, since a file's time moves in coarse steps: written again within one step, it
// could change without its stamp changing. Such a file is read each time.
bool Stamp(const std::string& path, uintmax_t& size, std::filesystem::file_time_type& time) {
  std::error_code e1, e2;
  size = std::filesystem::file_size(path, e1);
  time = std::filesystem::last_write_time(path, e2);
  return !e1 && !e2 && time < std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
}

int32_t BufferIndex(const Value& v) {
  switch (v.kind()) {
    case VALUE_REAL: return int32_t(v.raw()->m_real);
    case VALUE_INT32: return v.raw()->m_i32;
    case VALUE_INT64: return int32_t(v.raw()->m_i64);
    default: return -1;
  }
}

}  // namespace

ModelMemo::ModelMemo(const Value& file_name, std::initializer_list<Value> options) {
  room_ = CurrentMemo().room;
  const char* name = TextOf(file_name);
  if (!name || !AddToKey(file_name, key_)) return;
  for (const Value& o : options)
    if (!AddToKey(o, key_)) return;
  path_ = FilePath(name);
  stamped_ = !path_.empty() && Stamp(path_, size_, time_);
}

Value ModelMemo::copy() {
  Memo& memo = CurrentMemo();
  if (stamped_ && room_ == memo.room) {
    auto it = memo.kept.find(key_);
    if (it != memo.kept.end() && it->second.path == path_ && it->second.size == size_ && it->second.time == time_) {
      const Kept& k = it->second;
      const int32_t index = Buffer_Create(int32_t(k.bytes.size()), k.kind, k.alignment);
      IBuffer* b = Buffer_Get(index);
      if (b && b->m_size == int32_t(k.bytes.size())) {
        if (!k.bytes.empty()) std::memcpy(b->Data(), k.bytes.data(), k.bytes.size());
        b->m_position = k.position;
        b->m_usedSize = k.used;
        return Value(double(index));
      }
      if (b) Buffer_Free(index);
    }
    memo.kept.erase(key_);
  }
  ++memo.reads;
  return Value(-1.0);
}

void ModelMemo::keep(const Value& buffer) {
  Memo& memo = CurrentMemo();
  // A room that ended during the read cleared what was kept: what it read is not kept either.
  if (!stamped_ || room_ != memo.room) return;
  const IBuffer* b = Buffer_Get(BufferIndex(buffer));
  if (!b || b->m_size < 0) return;
  Kept k{path_, size_, time_, std::vector<uint8_t>(b->Data(), b->Data() + b->m_size), b->m_kind, b->m_alignment,
         b->m_position, b->m_usedSize};
  memo.kept.insert_or_assign(key_, std::move(k));
}

Value model_file_stamp(const Value& name) {
  Value stamp;
  const char* text = TextOf(name);
  if (!text) return stamp;
  const std::string path = FilePath(text);
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  if (path.empty() || !Stamp(path, size, time)) return stamp;
  const std::string line = path + "|" + std::to_string(size) + "|" + std::to_string(time.time_since_epoch().count());
  RValue_SetString(stamp.raw(), line.c_str());
  return stamp;
}

uint64_t model_memo_reads() { return TheMemo().reads; }

void model_memo_clear() { TheMemo().kept.clear(); }

}  // namespace kfl
