#include "Compiled.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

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

  // Code indices: the description's own code entries first (byte code), then every compiled
  // function in the list's order.
  std::set<std::string> coded;
  for (const auto& c : game.code) coded.insert(c.name);
  for (const std::string& name : order)
    if (coded.insert(name).second) game.code.push_back({name, {}});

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
