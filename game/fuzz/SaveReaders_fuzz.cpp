// libFuzzer target: the readers of what a game keeps in its save area, through the built-ins a
// script calls them with. The input's first byte picks the reader, the rest is the text:
// - ds_list, ds_map, ds_grid, ds_queue, ds_stack and ds_priority read (the legacy flag from the
//   first byte too) and written;
// - the INI service opened from the text, and from the text as the save area's "save.ini", read,
//   written and closed;
// - json_parse, and string() and json_stringify of what it gives;
// - the game's bindings reader (the file's entries, each parsed on its own).
// Whatever the bytes, no reader crashes, hangs or lets an error out, and what it read is written
// as a text that, read and written again, gives the same text byte for byte: an INI text after
// two more rounds (each writes the sections and keys in the reverse of the order it read), a
// JSON one as the same values (a struct writes its members in its own order), a map from the old
// form after it is read back once (the old form keeps repeated keys). The built-ins run
// under the script harness without a data file. The seeds are small texts of each kind and the
// game's own save files as its writers make them; scripts/run-fuzz adds the files the game wrote
// at the end of its recorded run. Build with clang (the fuzz preset).
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/fuzz/FuzzGame.h"
#include "game/support/JsonEntries.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "library/file/FileTestSupport.h"
#include "library/json/Json.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "testing/FuzzSeeds.h"
#include "testing/ScriptTestSupport.h"

namespace {

using kfl::Value;

// The readers, by the input's first byte (modulo their count).
enum Reader : uint8_t { kList, kMap, kGrid, kQueue, kStack, kPriority, kIniText, kIniFile, kJson, kBindings, kReaders };
// The data structures' built-ins, in the order of the readers above.
struct DsKind {
  const char* create;
  const char* read;
  const char* write;
  const char* destroy;
};
constexpr DsKind kDs[] = {
    {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy"},
    {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy"},
    {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy"},
};

using fuzzgame::Folder;
using fuzzgame::Text;

std::string Bytes(const Value& v) {
  const RValue* r = v.raw();
  if (RValue_GetKind(r) != VALUE_STRING || !r->m_pString) return "<not a string>";
  return std::string(r->m_pString->Text(), static_cast<size_t>(r->m_pString->Length()));
}

// t_save_readers_bindings(text): the bindings file's entries as the game's reader takes them.
KFL_FN(t_save_readers_bindings) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::json_parse_entries(f, a[0], {"kb", "gp"}, 7));
}

// The built-ins registered once, with a save area of their own.
class Readers {
 public:
  Readers() {
    fuzzgame::StartGame("kf_save_readers_fuzz");
    Builtins_Register_Types();
    Builtins_Register_Strings();
    Builtins_Register_Arrays();
    Builtins_Register_Math();
    Builtins_Register_DataStructures();
    Builtins_Register_Misc(2);
    Builtins_Register_Json();
    Builtins_Register_Files();
    kfl::Code_ResetBound();
    if (!h_.Prepare()) std::abort();
    h_.SetErrorsThrow(true);
  }

  Value Builtin(const char* name, std::vector<Value> args = {}) { return fuzzgame::Builtin(h_, name, std::move(args)); }
  // The built-in's answer, or nothing when it raised an error (a script would have caught it).
  bool Try(Value* out, const char* name, std::vector<Value> args) {
    try {
      *out = Builtin(name, std::move(args));
      return true;
    } catch (const ZQKFLException&) {
      return false;
    }
  }
  // A method value made for each call: the collector sees no value the driver keeps.
  Value Bindings(const Value& text) {
    Value method, arg = text, out;
    MakeMethodValue(method.raw(), t_save_readers_bindings, nullptr);
    RValue* args[] = {arg.raw()};
    CallMethodValue(h_.GlobalInstance(), h_.GlobalInstance(), out.raw(), 1, method.raw(), args);
    return out;
  }

  // A new structure of the kind, empty.
  Value NewDs(Reader kind) {
    return kind == kGrid ? Builtin(kDs[kind].create, {0.0, 0.0}) : Builtin(kDs[kind].create);
  }
  // The text read into a new structure of the kind and written (the map's reader has no legacy
  // flag).
  std::string DsRoundTrip(Reader kind, const std::string& text, bool legacy) {
    const DsKind& k = kDs[kind];
    const Value ds = NewDs(kind);
    Value ignored;
    if (kind == kMap)
      Try(&ignored, k.read, {ds, Text(text)});
    else
      Try(&ignored, k.read, {ds, Text(text), legacy ? 1.0 : 0.0});
    const std::string written = Bytes(Builtin(k.write, {ds}));
    Builtin(k.destroy, {ds});
    return written;
  }

  // The INI service over the text (from the save area's file when `file`): what it read, with a
  // key the game writes set, as its close gives it.
  std::string IniRoundTrip(const std::string& text, bool file) {
    if (file) {
      const std::string path = Folder() + "/save/save.ini";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
      std::fclose(f);
      Builtin("ini_open", {Text("save.ini")});
    } else {
      Builtin("ini_open_from_string", {Text(text)});
    }
    for (const char* section : {"stats", "settings"})
      for (const char* key : {"high_score", "games", "master_volume"}) {
        Builtin("ini_read_real", {Text(section), Text(key), -1.0});
        Builtin("ini_read_string", {Text(section), Text(key), Text("")});
        Builtin("ini_key_exists", {Text(section), Text(key)});
      }
    Builtin("ini_write_real", {Text("stats"), Text("games"), 6.0});
    const std::string written = Bytes(Builtin("ini_close"));
    if (file && filetest::GameFolders::Read(Folder() + "/save/save.ini") != written) std::abort();
    return written;
  }

  // JSON's text of what json_parse gave, "" when the text does not parse.
  std::string JsonRoundTrip(const std::string& text) {
    Value v;
    if (!Try(&v, "json_parse", {Text(text)})) return "";
    Builtin("string", {v});
    return Bytes(Builtin("json_stringify", {v}));
  }

  std::string BindingsRoundTrip(const std::string& text) {
    const Value v = Bindings(Text(text));
    if (kfl::is_undefined(v)) return "";
    Builtin("string", {v});
    return Bytes(Builtin("json_stringify", {v}));
  }

  std::string Written(uint8_t first, const std::string& text) {
    const Reader reader = static_cast<Reader>(first % kReaders);
    const bool legacy = (first / kReaders) & 1;
    switch (reader) {
      case kIniText: return IniRoundTrip(text, false);
      case kIniFile: return IniRoundTrip(text, true);
      case kJson: return JsonRoundTrip(text);
      case kBindings: return BindingsRoundTrip(text);
      default: return DsRoundTrip(reader, text, legacy);
    }
  }

  // A struct's members are written in its own order, not the text's: JSON texts are the same
  // when they hold the same values, their members in any order.
  static bool SameJson(const std::string& a, const std::string& b) {
    if (a == b) return true;
    bool okA = false, okB = false;
    json_object* ja = Json_Parse(a.c_str(), &okA);
    json_object* jb = Json_Parse(b.c_str(), &okB);
    const bool same = okA && okB && json_object_equal(ja, jb);
    json_object_put(ja);
    json_object_put(jb);
    return same;
  }

  // The INI text read and written, untouched: the service writes its sections, and each
  // section's keys, in the reverse of the order it read them in.
  std::string IniReversed(const std::string& text) {
    Builtin("ini_open_from_string", {Text(text)});
    return Bytes(Builtin("ini_close"));
  }

  void Check(const uint8_t* data, size_t size) {
    fuzzseed::Reader in(data, size);
    const uint8_t first = in.Byte();
    const Reader reader = static_cast<Reader>(first % kReaders);
    const std::string text = in.Take(in.Left());
    std::string once = Written(first, text);
    // A map read from the old form keeps each repeat of a key, which the current form's reader
    // takes once: the check starts from the map that text reads back as.
    if (reader == kMap && text.size() > 1 && text[1] == ':') once = Written(reader, once);
    // What was written reads back as itself (the legacy flag off: the text is the current form);
    // an INI text after its second reversal.
    const bool ini = reader == kIniText || reader == kIniFile;
    const std::string again = ini ? IniReversed(IniReversed(once)) : Written(reader, once);
    const bool json = reader == kJson || reader == kBindings;
    if (json ? !SameJson(once, again) : again != once) {
      std::fprintf(stderr, "written:\n%s\nread and written again:\n%s\n", once.c_str(), again.c_str());
      std::abort();
    }
    if (++inputs_ % 256 == 0) GC_CollectAll();
  }

 private:
  CScriptHarness h_{16, 1024};
  unsigned inputs_ = 0;
};

Readers& The() {
  static Readers* readers = new Readers();  // lives to the process's end
  return *readers;
}

std::string Seed(Reader reader, const std::string& text) { return std::string(1, static_cast<char>(reader)) + text; }

}  // namespace

std::vector<std::string> FuzzSeeds() {
  Readers& r = The();
  std::vector<std::string> seeds;
  // Each structure with a real, a string and a nested list, as its writer makes it.
  for (uint8_t k = kList; k <= kPriority; ++k) {
    const Value ds = k == kGrid ? r.Builtin("ds_grid_create", {2.0, 2.0}) : r.NewDs(static_cast<Reader>(k));
    switch (k) {
      case kList: r.Builtin("ds_list_add", {ds, 1.5, Text("two"), -0.0}); break;
      case kMap:
        r.Builtin("ds_map_add", {ds, Text("high_score"), 100.0});
        r.Builtin("ds_map_add", {ds, 3.0, Text("three")});
        break;
      case kGrid:
        r.Builtin("ds_grid_set", {ds, 0.0, 0.0, 7.0});
        r.Builtin("ds_grid_set", {ds, 1.0, 1.0, Text("cell")});
        break;
      case kQueue: r.Builtin("ds_queue_enqueue", {ds, 1.0, Text("b")}); break;
      case kStack: r.Builtin("ds_stack_push", {ds, 1.0, Text("b")}); break;
      default:
        r.Builtin("ds_priority_add", {ds, Text("low"), 1.0});
        r.Builtin("ds_priority_add", {ds, Text("high"), 9.0});
        break;
    }
    seeds.push_back(Seed(static_cast<Reader>(k), Bytes(r.Builtin(kDs[k].write, {ds}))));
    r.Builtin(kDs[k].destroy, {ds});
  }
  seeds.push_back(Seed(kMap, "3:41:42,0:3FF0000000000000:4000000000000000"));
  // The settings file as the game's Game End writes it on a first run (its keys and defaults).
  r.Builtin("ini_open_from_string", {Text("")});
  const struct {
    const char* section;
    const char* key;
    double value;
  } keys[] = {{"settings", "master_volume", 0.5}, {"settings", "music_volume", 0.6}, {"settings", "sound_volume", 1},
              {"settings", "zoom", 1},            {"settings", "allow_scroll_input", 1}, {"settings", "hud", 1},
              {"settings", "wavy_menu", 1},       {"settings", "screen_shake", 1},   {"settings", "fullscreen", 0},
              {"stats", "games", 5},              {"stats", "high_score", 100}};
  for (const auto& k : keys) r.Builtin("ini_write_real", {Text(k.section), Text(k.key), k.value});
  const std::string ini = Bytes(r.Builtin("ini_close"));
  seeds.push_back(Seed(kIniText, ini));
  seeds.push_back(Seed(kIniFile, ini));
  seeds.push_back(Seed(kIniText, "; a comment\r\n[stats]\r\nhigh_score=100\r\n[broken\r\ngames=\"5\"\r\n"));
  // The bindings file's form: two sides of seven entries, a key, a mouse button and pad buttons.
  const std::string bindings =
      "{\"kb\":[{\"type\":0,\"button\":32},{\"type\":0,\"button\":69},{\"type\":0,\"button\":27},"
      "{\"type\":2,\"button\":1},{\"type\":0,\"button\":81},{\"type\":0,\"button\":27},null],"
      "\"gp\":[{\"button\":32769},{\"button\":32770},{\"button\":32770},{\"button\":32774},"
      "{\"button\":32773},{\"button\":32778},null]}";
  seeds.push_back(Seed(kBindings, bindings));
  seeds.push_back(Seed(kJson, bindings));
  seeds.push_back(Seed(kJson, "{\"a\":[1,2.5,-3e5,\"\\u00e9\",true,null,{}]}"));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  The().Check(data, size);
  return 0;
}
