// Lists the game's compiled functions for the data build: one "<kind> <name>" line each, in
// byte order of the names. Written only when the list changed, so the data file is rebuilt
// only then. With -builtins <file>, also the names of the runner's built-ins as a game of the
// current format registers them (one per line, sorted), for the scripts' lint.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "script/FunctionTable.h"

namespace {

// Writes `text` to `path` unless the file already holds it; false when it cannot be written.
bool WriteIfChanged(const char* path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream before;
  before << old.rdbuf();
  if (old && before.str() == text) return true;
  old.close();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "marrowkeel_compiled: cannot write %s\n", path);
    return false;
  }
  return true;
}

std::string BuiltinNames() {
  DataFile_MutableGame().header.majorVersion = 2;  // the registration of a game of this format
  InitKFLFunctions();
  std::vector<std::string> names;
  for (int32_t i = 0; i < Function_Count(); ++i)
    if (!Function_IsMissing(i)) names.push_back(Function_Entry(i)->name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text;
  for (const std::string& n : names) text += n + '\n';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool builtins = argc == 4 && std::strcmp(argv[2], "-builtins") == 0;
  if (argc != 2 && !builtins) {
    std::fprintf(stderr, "usage: marrowkeel_compiled <list file> [-builtins <names file>]\n");
    return 2;
  }
  std::vector<const kfl::Code*> codes;
  for (const kfl::Code* c = kfl::Code_First(); c; c = c->next) codes.push_back(c);
  std::sort(codes.begin(), codes.end(),
            [](const kfl::Code* a, const kfl::Code* b) { return std::strcmp(a->name(), b->name()) < 0; });
  static const char* const kKinds[] = {"script", "constructor", "body", "event"};
  std::ostringstream list;
  for (const kfl::Code* c : codes) list << kKinds[static_cast<int>(c->kind)] << ' ' << c->name() << '\n';
  if (!WriteIfChanged(argv[1], list.str())) return 1;
  if (builtins && !WriteIfChanged(argv[3], BuiltinNames())) return 1;
  return 0;
}
