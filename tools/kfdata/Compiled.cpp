#include "Compiled.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "datafile/Description.h"

namespace {

struct Compiled {
  std::string kind;
  bool named = false;
};

// A code name of the description: the function must exist and be of one of the kinds.
void Use(std::map<std::string, Compiled>& compiled, const std::string& name, const std::string& where,
         std::initializer_list<const char*> kinds) {
  if (name.empty()) return;
  auto it = compiled.find(name);
  if (it == compiled.end()) throw CCompiledError(where + ": no compiled function " + name);
  bool fits = false;
  for (const char* k : kinds) fits = fits || it->second.kind == k;
  if (!fits) throw CCompiledError(where + ": " + name + " is a compiled " + it->second.kind + ", not of this kind");
  it->second.named = true;
}

// "<head>_<n>" with n a number: head and n.
bool SplitNumber(const std::string& s, std::string& head, uint32_t& n) {
  const size_t at = s.find_last_of('_');
  if (at == std::string::npos || at + 1 == s.size() || at + 10 < s.size()) return false;
  for (size_t i = at + 1; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  head = s.substr(0, at);
  n = uint32_t(std::stoul(s.substr(at + 1)));
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Event code named by the data's own names and not listed by the description:
// kfl_Object_<object>_<Event>_<n> becomes that object's event (n its subtype),
// kfl_Timeline_<timeline>_<step> a moment of that timeline.
void BindByName(DataFile::GameData& game, const std::map<std::string, Compiled>& compiled) {
  std::set<std::string> named;
  for (const auto& o : game.objects)
    for (const auto& e : o.events) named.insert(e.code);
  for (const auto& t : game.timelines)
    for (const auto& m : t.moments) named.insert(m.code);
  for (const auto& [name, c] : compiled) {
    if (c.kind != "event" || named.count(name)) continue;
    std::string head;
    uint32_t n = 0;
    if (StartsWith(name, "kfl_Object_") && SplitNumber(name.substr(11), head, n)) {
      const size_t at = head.find_last_of('_');
      int32_t type = 0;
      if (at == std::string::npos || !DataFile::Description_EventType(head.substr(at + 1), type)) continue;
      for (auto& o : game.objects)
        if (o.present && o.name == head.substr(0, at)) o.events.push_back({type, n, name});
    } else if (StartsWith(name, "kfl_Timeline_") && SplitNumber(name.substr(13), head, n)) {
      for (auto& t : game.timelines)
        if (t.present && t.name == head) {
          t.moments.push_back({int32_t(n), name});
          std::stable_sort(t.moments.begin(), t.moments.end(),
                           [](const DataFile::Moment& a, const DataFile::Moment& b) { return a.step < b.step; });
        }
    }
  }
}

// A script file's second start-up entry, kfl_GlobalScript_<n>: it runs that file's body, which
// the data names; the code table ends with these.
bool IsStartUpEntry(const std::string& name, const Compiled& c) {
  if (c.kind != "body" || !StartsWith(name, "kfl_GlobalScript_") || name.size() == 17) return false;
  for (size_t i = 17; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The start-up order the game's bodies rely on, checked where the bodies are present: the debug
// drawing's body builds its meshes with vertex_buffers' builders and fills colmesh_debug_shapes,
// which the collision bodies reset, so it runs after them; it makes render_vertex_format, so it
// runs before the bodies of the files that build 3D buffers.
void CheckStartUpOrder(const std::vector<std::string>& bodies) {
  static const char* const kDebugDrawing = "kfl_GlobalScript_colmesh_debug_drawing";
  static const char* const kBuilds3D[] = {"kfl_GlobalScript_ZModels",  "kfl_GlobalScript_Renderer",
                                          "kfl_GlobalScript_Shadow",   "kfl_GlobalScript_Island",
                                          "kfl_GlobalScript_MapGenerator"};
  const auto drawing = std::find(bodies.begin(), bodies.end(), kDebugDrawing);
  if (drawing == bodies.end()) return;
  auto fail = [&](const std::string& first, const std::string& second) {
    throw CCompiledError("global_scripts: " + first + " must run before " + second);
  };
  for (auto it = drawing + 1; it != bodies.end(); ++it)
    if (*it == "kfl_GlobalScript_vertex_buffers" || StartsWith(*it, "kfl_GlobalScript_Colmesh") ||
        StartsWith(*it, "kfl_GlobalScript_colmesh_"))
      fail(*it, kDebugDrawing);
  for (auto it = bodies.begin(); it != drawing; ++it)
    for (const char* builds : kBuilds3D)
      if (*it == builds) fail(kDebugDrawing, *it);
}

}  // namespace

void Compiled_Bind(DataFile::GameData& game, const std::string& listPath) {
  std::ifstream in(listPath);
  if (!in) throw CCompiledError("cannot read the compiled-function list " + listPath);
  std::map<std::string, Compiled> compiled;
  std::vector<std::string> order;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string kind, name, extra;
    words >> kind >> name;
    if (name.empty() || (words >> extra) ||
        (kind != "script" && kind != "constructor" && kind != "body" && kind != "event"))
      throw CCompiledError(listPath + ":" + std::to_string(number) + ": not a \"<kind> <name>\" line");
    if (!compiled.emplace(name, Compiled{kind}).second)
      throw CCompiledError(listPath + ": " + name + " is listed twice");
    order.push_back(name);
  }

  BindByName(game, compiled);

  // Code indices: the description's own code entries first (byte code), then every compiled
  // function in the list's order.
  std::set<std::string> coded;
  for (const auto& c : game.code) coded.insert(c.name);
  for (const std::string& name : order)
    if (!IsStartUpEntry(name, compiled[name]) && coded.insert(name).second) game.code.push_back({name, {}});
  for (const std::string& name : order)
    if (IsStartUpEntry(name, compiled[name]) && coded.insert(name).second) {
      game.code.push_back({name, {}});
      compiled[name].named = true;
    }

  // Script entries: those the description gives, then one per remaining script function.
  std::set<std::string> scripted;
  for (size_t i = 0; i < game.scripts.size(); ++i) {
    const auto& s = game.scripts[i];
    if (!s.present) continue;
    Use(compiled, s.code, "scripts[" + std::to_string(i) + "]", {"script", "constructor"});
    scripted.insert(s.code);
  }
  for (const std::string& name : order) {
    const Compiled& c = compiled[name];
    if ((c.kind == "script" || c.kind == "constructor") && !scripted.count(name)) {
      DataFile::ScriptDef s;
      s.name = name;
      s.code = name;
      s.constructor = c.kind == "constructor";
      game.scripts.push_back(s);
      compiled[name].named = true;
    }
  }

  for (size_t i = 0; i < game.globalScripts.size(); ++i)
    Use(compiled, game.globalScripts[i], "global_scripts[" + std::to_string(i) + "]", {"body"});
  CheckStartUpOrder(game.globalScripts);
  for (size_t i = 0; i < game.gameEndScripts.size(); ++i)
    Use(compiled, game.gameEndScripts[i], "game_end_scripts[" + std::to_string(i) + "]", {"body", "script"});
  for (size_t o = 0; o < game.objects.size(); ++o) {
    const auto& object = game.objects[o];
    for (size_t e = 0; e < object.events.size(); ++e)
      Use(compiled, object.events[e].code, "objects[" + std::to_string(o) + "] " + object.name + " events[" +
          std::to_string(e) + "]", {"event"});
  }
  for (size_t r = 0; r < game.rooms.size(); ++r) {
    const auto& room = game.rooms[r];
    const std::string where = "rooms[" + std::to_string(r) + "] " + room.name;
    Use(compiled, room.creationCode, where + " creation_code", {"event"});
    for (size_t i = 0; i < room.instances.size(); ++i) {
      Use(compiled, room.instances[i].creationCode, where + " instances[" + std::to_string(i) + "]", {"event"});
      Use(compiled, room.instances[i].preCreateCode, where + " instances[" + std::to_string(i) + "]", {"event"});
    }
  }
  for (size_t t = 0; t < game.timelines.size(); ++t)
    for (size_t m = 0; m < game.timelines[t].moments.size(); ++m)
      Use(compiled, game.timelines[t].moments[m].code, "timelines[" + std::to_string(t) + "] " + game.timelines[t].name,
          {"event"});

  for (const std::string& name : order)
    if (!compiled[name].named)
      throw CCompiledError("compiled function " + name + " (" + compiled[name].kind + ") is named by no data");
}
