#include "game/support/ModelMemo.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/BufferTable.h"
#include "library/IBuffer.h"
#include "library/LoadSave.h"
#include "runner/CRoom.h"
#include "runtime/RValue.h"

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

// The file the reader opens: the save area's when it has it, else the bundle's ("" for none).
// Looked at, not opened: a model read before is handed out without its file being touched.
std::string FilePath(const char* name) {
  char path[4096];
  std::error_code e;
  if (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && std::filesystem::is_regular_file(path, e)) return path;
  if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && std::filesystem::is_regular_file(path, e)) return path;
  return {};
}

// The reader's arguments as text, or false when one is of a kind not kept by value.
bool KeyOf(int argc, RValue** argv, std::string& key) {
  for (int i = 0; i < argc; ++i) {
    const RValue* v = argv[i];
    const uint32_t kind = RValue_GetKind(v);
    key += char('a' + kind);
    if (kind == VALUE_STRING) {
      if (!v->m_pString || !v->m_pString->m_text) return false;
      key += v->m_pString->m_text;
      key += '\0';
    } else if (kind == VALUE_REAL) {
      key.append(reinterpret_cast<const char*>(&v->m_real), sizeof v->m_real);
    } else if (kind == VALUE_INT32 || kind == VALUE_BOOL) {
      key.append(reinterpret_cast<const char*>(&v->m_i32), sizeof v->m_i32);
    } else if (kind == VALUE_INT64) {
      key.append(reinterpret_cast<const char*>(&v->m_i64), sizeof v->m_i64);
    } else if (kind != VALUE_UNDEFINED) {
      return false;
    }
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

}  // namespace

RValue* model_memo_buffer(ModelReader read, Code& code, CInstance* self, CInstance* other, RValue* result, int argc,
                          RValue** argv) {
  Memo& memo = TheMemo();
  if (memo.room != Room_Ends()) {
    memo.kept.clear();
    memo.room = Room_Ends();
  }
  std::string key;
  const bool named = argc > 0 && RValue_GetKind(argv[0]) == VALUE_STRING && KeyOf(argc, argv, key);
  const std::string path = named ? FilePath(argv[0]->m_pString->m_text) : std::string();
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  const bool stamped = !path.empty() && Stamp(path, size, time);
  if (stamped) {
    auto it = memo.kept.find(key);
    if (it != memo.kept.end() && it->second.path == path && it->second.size == size && it->second.time == time) {
      const Kept& k = it->second;
      const int32_t index = Buffer_Create(int32_t(k.bytes.size()), k.kind, k.alignment);
      IBuffer* b = Buffer_Get(index);
      if (b && b->m_size == int32_t(k.bytes.size())) {
        if (!k.bytes.empty()) std::memcpy(b->Data(), k.bytes.data(), k.bytes.size());
        b->m_position = k.position;
        b->m_usedSize = k.used;
        RValue_ResultReal(*result, index);
        return result;
      }
      if (b) Buffer_Free(index);
    }
    memo.kept.erase(key);
  }
  ++memo.reads;
  RValue* out = read(code, self, other, result, argc, argv);
  // A room that ended inside the reader cleared what was kept: what it read is not kept either.
  if (!stamped || memo.room != Room_Ends()) return out;
  const uint32_t kind = RValue_GetKind(out);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return out;
  const IBuffer* b = Buffer_Get(int32_t(kind == VALUE_REAL ? out->m_real : kind == VALUE_INT32 ? out->m_i32 : out->m_i64));
  if (!b || b->m_size < 0) return out;
  Kept k{path, size, time, std::vector<uint8_t>(b->Data(), b->Data() + b->m_size), b->m_kind, b->m_alignment,
         b->m_position, b->m_usedSize};
  memo.kept.insert_or_assign(std::move(key), std::move(k));
  return out;
}

Value model_file_stamp(const Value& name) {
  Value stamp;
  if (name.kind() != VALUE_STRING || !name.raw()->m_pString || !name.raw()->m_pString->m_text) return stamp;
  const std::string path = FilePath(name.raw()->m_pString->m_text);
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  if (path.empty() || !Stamp(path, size, time)) return stamp;
  const std::string text =
      path + "|" + std::to_string(size) + "|" + std::to_string(time.time_since_epoch().count());
  RValue_SetString(stamp.raw(), text.c_str());
  return stamp;
}

uint64_t model_memo_reads() { return TheMemo().reads; }

void model_memo_clear() { TheMemo().kept.clear(); }

}  // namespace kfl
