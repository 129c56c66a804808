// Lists the game's compiled functions for the data build: one "<kind> <name>" line each, in
// byte order of the names. Written only when the list changed, so the data file is rebuilt
// only then.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/support/kfl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: marrowkeel_compiled <list file>\n");
    return 2;
  }
  std::vector<const kfl::Code*> codes;
  for (const kfl::Code* c = kfl::Code_First(); c; c = c->next) codes.push_back(c);
  std::sort(codes.begin(), codes.end(),
            [](const kfl::Code* a, const kfl::Code* b) { return std::strcmp(a->name(), b->name()) < 0; });
  static const char* const kKinds[] = {"script", "constructor", "body", "event"};
  std::ostringstream list;
  for (const kfl::Code* c : codes) list << kKinds[static_cast<int>(c->kind)] << ' ' << c->name() << '\n';
  std::ifstream old(argv[1], std::ios::binary);
  std::ostringstream before;
  before << old.rdbuf();
  if (old && before.str() == list.str()) return 0;
  old.close();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << list.str();
  if (!out) {
    std::fprintf(stderr, "marrowkeel_compiled: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
