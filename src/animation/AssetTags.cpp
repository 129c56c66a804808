/*
 * Parses the tag and language chunks into two global tables and answers queries on them, with tags
 * also changeable at run time. Tag texts are interned: Tags_ResolveNames swaps a caller's strings
 * for canonical pointers, and the add, remove and query functions then compare addresses instead
 * of characters. Loaded texts are pointers into the file buffer, so that buffer must outlive the
 * tables. Each load resets its table first, so nothing from an earlier file survives.
 */
#include "animation/AssetTags.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/AssetLookup.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/Console.h"

namespace {

struct TagManager {
  // The key is a copy of the text, while the value is the one pointer that stands for that tag in
  // the asset lists.
  std::unordered_map<std::string, const char*> names;  // text -> canonical text
  std::unordered_map<int32_t, std::vector<const char*>> assets;
  // Holds just the copies made by Tags_ResolveNames; texts from the data file belong to the file
  // buffer and are not freed here.
  std::vector<char*> owned;  // run-time tag copies
};

TagManager g_tags;

// Bounds-checked reads of the data file: a bad offset gives 0 / null instead of a crash.
struct Reader {
  const uint8_t* file;
  size_t size;
  // Goes false at the first word outside the file and stays so, which lets a caller make several
  // reads and test once.
  bool ok = true;
  uint32_t Word(size_t at) {
    // Checking at > size first keeps size - at from wrapping. With size 20, at 16 passes and at 17
    // fails.
    if (at > size || size - at < 4) {
      ok = false;
      return 0;
    }
    return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
           static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
  }
  const char* Text(size_t at) {
    const uint32_t off = Word(at);
    if (!ok || off == 0 || off >= size) return nullptr;
    // The terminator must lie inside the file, so later string calls on the result cannot run past
    // its end.
    if (!std::memchr(file + off, 0, size - off)) return nullptr;
    return reinterpret_cast<const char*>(file + off);
  }
};

// Compares addresses, so tag has to be a canonical pointer; an equal text at another address does
// not match.
bool Holds(const std::vector<const char*>& list, const char* tag) {
  for (const char* t : list)
    if (t == tag) return true;
  return false;
}

// Null means the asset has no list at all, which callers treat differently from an empty list.
std::vector<const char*>* ListOf(int32_t index, int32_t kind) {
  auto it = g_tags.assets.find(Tags_AssetKey(index, kind));
  return it == g_tags.assets.end() ? nullptr : &it->second;
}

struct LanguageRecord {
  const char* header[2] = {nullptr, nullptr};
  std::vector<const char*> texts;
};

struct LanguageManager {
  std::vector<const char*> entries;
  std::vector<LanguageRecord> languages;
  int32_t current = -1;
};

LanguageManager g_lang;

}  // namespace

// Frees the run-time copies, so pointers obtained earlier from Tags_GetTags or Tags_ResolveNames
// must not be used afterwards.
void Tags_Reset() {
  for (char* t : g_tags.owned) MemFree(t);
  g_tags.owned.clear();
  g_tags.names.clear();
  g_tags.assets.clear();
}

// The payload is a version, n, n text offsets, m and m record offsets. Each record is an asset
// key, k and k text offsets. Records and texts are found by file offset and may lie beyond the
// payload.
bool Tags_Load(const uint8_t* file, size_t fileSize, size_t offset, size_t size) {
  Tags_Reset();
  if (!file || offset > fileSize || fileSize - offset < size) return false;
  Reader r{file, fileSize};
  const size_t end = offset + size;
  const uint32_t version = r.Word(offset);
  if (!r.ok) return false;
  if (version != 1) {
    OutputConsole_Printf("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
    return false;
  }
  const uint32_t n = r.Word(offset + 4);
  // Dividing the payload size avoids overflow in a multiplied count: a 24-byte payload allows n up
  // to 6.
  if (!r.ok || n > (end - offset) / 4) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const char* t = r.Text(offset + 8 + 4 * static_cast<size_t>(i));
    // emplace keeps the first pointer if a text occurs twice.
    if (t) g_tags.names.emplace(t, t);
  }
  const size_t recordsAt = offset + 8 + 4 * static_cast<size_t>(n);
  const uint32_t m = r.Word(recordsAt);
  if (!r.ok || m > (end - offset) / 4) {
    Tags_Reset();
    return false;
  }
  for (uint32_t j = 0; j < m; ++j) {
    const uint32_t rec = r.Word(recordsAt + 4 + 4 * static_cast<size_t>(j));
    // The key is stored already packed as Tags_AssetKey packs it, so it goes into the map
    // unchanged.
    const int32_t key = static_cast<int32_t>(r.Word(rec));
    const uint32_t k = r.Word(rec + 4);
    if (!r.ok || k > fileSize / 4) break;
    std::vector<const char*> list;
    list.reserve(k);
    for (uint32_t t = 0; t < k; ++t) {
      const char* text = r.Text(rec + 8 + 4 * static_cast<size_t>(t));
      if (text) list.push_back(text);
    }
    if (!r.ok) break;
    g_tags.assets[key] = std::move(list);
  }
  return r.ok;
}

// Compacts in place: out never passes i, so no unread name is overwritten. With only "x" known and
// create false, {"q", "x"} gives count 1 and names[0] is the canonical "x". Repeated names are
// kept.
int32_t Tags_ResolveNames(const char** names, int32_t count, bool create) {
  int32_t out = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = names[i];
    if (!text) continue;
    auto it = g_tags.names.find(text);
    if (it != g_tags.names.end()) {
      names[out++] = it->second;
    } else if (create && *text) {
      // Run-time tags live as long as the process, like those of the data file.
      const size_t len = std::strlen(text) + 1;
      // Copied because the caller's text is only borrowed and may vanish after the call.
      char* copy = static_cast<char*>(KF_ALLOC(len));
      std::memcpy(copy, text, len);
      g_tags.names.emplace(copy, copy);
      g_tags.owned.push_back(copy);
      names[out++] = copy;
    }
  }
  return out;
}

bool Tags_AddTags(int32_t index, int32_t kind, const char** names, int32_t count) {
  if (index < 0) return false;
  // The reference stays valid through the next call, which touches names and owned but not assets.
  std::vector<const char*>& list = g_tags.assets[Tags_AssetKey(index, kind)];
  const int32_t n = Tags_ResolveNames(names, count, true);
  // Growth is the result: adding x, x, y to an empty list takes it from 0 to 2 and gives true, and
  // repeating the call gives false.
  const size_t before = list.size();
  for (int32_t i = 0; i < n; ++i)
    if (!Holds(list, names[i])) list.push_back(names[i]);
  return list.size() > before;
}

bool Tags_RemoveTags(int32_t index, int32_t kind, const char** names, int32_t count) {
  if (index < 0) return false;
  std::vector<const char*>* list = ListOf(index, kind);
  if (!list) return false;
  const int32_t n = Tags_ResolveNames(names, count, false);
  bool removed = false;
  for (int32_t i = 0; i < n; ++i) {
    // The last tag fills the gap, so removal needs no shifting but does not keep the order.
    for (size_t p = 0; p < list->size(); ++p) {
      if ((*list)[p] != names[i]) continue;
      (*list)[p] = list->back();
      list->pop_back();
      removed = true;
      break;
    }
  }
  return removed;
}

bool Tags_ClearTags(int32_t index, int32_t kind) {
  if (index < 0) return false;
  std::vector<const char*>* list = ListOf(index, kind);
  if (!list) return false;
  list->clear();
  return true;
}

// The result points into the list itself, so adding, removing or resetting tags can invalidate it.
const char* const* Tags_GetTags(int32_t index, int32_t kind, int32_t* count) {
  std::vector<const char*>* list = ListOf(index, kind);
  if (count) *count = list ? static_cast<int32_t>(list->size()) : 0;
  return list ? list->data() : nullptr;
}

bool Tags_HasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all) {
  std::vector<const char*>* list = ListOf(index, kind);
  if (!list) return false;
  const int32_t n = Tags_ResolveNames(names, count, false);
  // A name that did not resolve is on no asset, so the "all" question already fails; the "any"
  // question just ignores it.
  if (all && n < count) return false;
  // With no names to test, "all" holds and "any" does not.
  if (n == 0) return all;
  for (int32_t i = 0; i < n; ++i) {
    const bool has = Holds(*list, names[i]);
    if (all && !has) return false;
    if (!all && has) return true;
  }
  return all;
}

namespace {

template <typename T>
void Append(T*& array, int32_t& count, int32_t& capacity, T value) {
  // Capacity runs 0, 256, 512 and so on. Elements move by memcpy, so T must be trivially copyable.
  if (count == capacity) {
    const int32_t grown = capacity ? capacity * 2 : 256;
    T* bigger = static_cast<T*>(KF_ALLOC(sizeof(T) * static_cast<size_t>(grown)));
    if (array) std::memcpy(bigger, array, sizeof(T) * static_cast<size_t>(count));
    MemFree(array);
    array = bigger;
    capacity = grown;
  }
  array[count++] = value;
}

bool HoldsAny(const std::vector<const char*>& list, const char* const* tags, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (Holds(list, tags[i])) return true;
  return false;
}

}  // namespace

const char** Tags_GetAssetsWithTags(const char** names, int32_t count, int32_t* outCount) {
  *outCount = 0;
  const int32_t n = Tags_ResolveNames(names, count, false);
  if (n == 0) return nullptr;
  const char** out = nullptr;
  int32_t capacity = 0;
  // The map is unordered, so callers cannot rely on the order of the results.
  for (const auto& [key, list] : g_tags.assets) {
    if (!HoldsAny(list, names, n)) continue;
    // Key 0x01000002 splits into index 2 and kind 1. The unsigned cast keeps a set top bit from
    // being smeared into the kind by the shift.
    const char* name = GetAssetName(key & 0xFFFFFF, static_cast<int32_t>(static_cast<uint32_t>(key) >> 24));
    // Assets without a name are left out, so the result can be null even when tagged assets were
    // found.
    if (name) Append(out, *outCount, capacity, name);
  }
  return out;
}

int32_t* Tags_GetAssetIdsWithTags(const char** names, int32_t count, int32_t kind, int32_t* outCount) {
  *outCount = 0;
  const int32_t n = Tags_ResolveNames(names, count, false);
  if (n == 0) return nullptr;
  int32_t* out = nullptr;
  int32_t capacity = 0;
  for (const auto& [key, list] : g_tags.assets) {
    const int32_t keyKind = static_cast<int32_t>(static_cast<uint32_t>(key) >> 24);
    // Kind -1 accepts every kind. Existence is not checked, and the returned indices no longer
    // carry their kind.
    if (kind != -1 && kind != keyKind) continue;
    if (HoldsAny(list, names, n)) Append(out, *outCount, capacity, key & 0xFFFFFF);
  }
  return out;
}

// A non-null result with a count of 0 means an array without strings, which differs from null for
// a bad argument and still has to be freed.
const char** Tags_ParseNames(const RValue* args, int32_t i, const char* builtinName, int32_t* outCount) {
  *outCount = 0;
  const RValue& a = args[i];
  const uint32_t kind = RValue_GetKind(&a);
  if (kind == VALUE_STRING) {
    const char** out = static_cast<const char**>(KF_ALLOC(sizeof(const char*)));
    out[0] = a.m_pString ? a.m_pString->Text() : "";
    *outCount = 1;
    return out;
  }
  if (kind == VALUE_ARRAY) {
    const RefArray* arr = a.m_pArray;
    if (!arr || !arr->m_pElements) {
      OutputConsole_Printf("%s: array parameter %d invalid\n", builtinName, i + 1);
      return nullptr;
    }
    // Sized for every element although non-strings are skipped, with at least one slot for an
    // empty array.
    const char** out =
        static_cast<const char**>(KF_ALLOC(sizeof(const char*) * static_cast<size_t>(arr->m_length > 0 ? arr->m_length : 1)));
    for (int32_t e = 0; e < arr->m_length; ++e) {
      const RValue* el = arr->At(e);
      if (RValue_GetKind(el) == VALUE_STRING && el->m_pString) out[(*outCount)++] = el->m_pString->Text();
    }
    return out;
  }
  OutputConsole_Printf("%s: parameter %d should be string or array of strings\n", builtinName, i + 1);
  return nullptr;
}

void Language_Reset() { g_lang = LanguageManager{}; }

// After three header words come the entry names, then per language two header texts and one text
// per entry.
void Language_Load(const uint8_t* file, size_t fileSize, size_t offset, size_t size) {
  Language_Reset();
  if (!file || offset > fileSize || fileSize - offset < size) return;
  Reader r{file, fileSize};
  const int32_t languages = static_cast<int32_t>(r.Word(offset + 4));
  const int32_t entries = static_cast<int32_t>(r.Word(offset + 8));
  if (!r.ok || languages <= 0 || entries <= 0) return;
  // Every offset must lie inside the chunk; a count that cannot fit is refused.
  const uint64_t words = 3 + static_cast<uint64_t>(entries) + static_cast<uint64_t>(languages) * (static_cast<uint64_t>(entries) + 2);
  // Two languages with one entry need 3 + 1 + 2 * 3 = 10 words, so at least 40 bytes.
  if (words * 4 > size) return;
  size_t at = offset + 12;
  // Unreadable texts are stored as null rather than skipped, so position e means the same entry in
  // every language.
  for (int32_t e = 0; e < entries; ++e, at += 4) g_lang.entries.push_back(r.Text(at));
  g_lang.languages.resize(static_cast<size_t>(languages));
  for (LanguageRecord& l : g_lang.languages) {
    l.header[0] = r.Text(at);
    l.header[1] = r.Text(at + 4);
    at += 8;
    for (int32_t e = 0; e < entries; ++e, at += 4) l.texts.push_back(r.Text(at));
  }
  g_lang.current = 0;
}

int32_t Language_Count() { return static_cast<int32_t>(g_lang.languages.size()); }
int32_t Language_EntryCount() { return static_cast<int32_t>(g_lang.entries.size()); }
int32_t Language_Current() { return g_lang.current; }

const char* Language_EntryName(int32_t entry) {
  return entry >= 0 && entry < Language_EntryCount() ? g_lang.entries[static_cast<size_t>(entry)] : nullptr;
}

const char* Language_Header(int32_t language, int32_t which) {
  if (language < 0 || language >= Language_Count() || which < 0 || which > 1) return nullptr;
  return g_lang.languages[static_cast<size_t>(language)].header[which];
}

// Checking against the entry count is enough, because loading gives each language exactly that
// many texts. Null can also mean that the text itself is absent.
const char* Language_Text(int32_t language, int32_t entry) {
  if (language < 0 || language >= Language_Count() || entry < 0 || entry >= Language_EntryCount()) return nullptr;
  return g_lang.languages[static_cast<size_t>(language)].texts[static_cast<size_t>(entry)];
}
