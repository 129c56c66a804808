// The rules of the game's compiled code, checked over its sources (scripts/, objects/, rooms/
// under the folder given): every compiled function is defined through KFL_FN and its kin (so
// it registers itself), begins with its frame, and keeps no raw RValue locals; script sources
// are built in unity batches, so they hold no anonymous namespaces. One line per fault, exit 1.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The line without its comments; `inBlock` carries a block comment across lines.
std::string Code(const std::string& line, bool& inBlock) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (inBlock) {
      if (line.compare(i, 2, "*/") == 0) {
        inBlock = false;
        ++i;
      }
      continue;
    }
    if (line.compare(i, 2, "//") == 0) break;
    if (line.compare(i, 2, "/*") == 0) {
      inBlock = true;
      ++i;
      continue;
    }
    if (line[i] == '"') {  // string literals may hold anything
      out += '"';
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      out += '"';
      continue;
    }
    out += line[i];
  }
  return out;
}

int CheckFile(const fs::path& path) {
  static const std::regex definition(R"(^\s*(static\s+)?(RValue\s*\*|void)\s+(kfl_\w+)\s*\([^;]*$)");
  static const std::regex opener(R"(KFL_(FN|CTOR|LITERAL|BODY|EVENT)\((\w+)\))");
  static const std::regex rawValue(R"((^|[^\w:])RValue\s+\w)");
  static const std::regex anonymous(R"(\bnamespace\s*\{)");
  static const std::regex byHand(R"(\bCCompiledRegistration\b)");
  std::ifstream in(path);
  std::vector<std::string> lines;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) lines.push_back(Code(line, inBlock));
  int faults = 0;
  auto fault = [&](size_t i, const std::string& text) {
    std::printf("%s:%zu: %s\n", path.string().c_str(), i + 1, text.c_str());
    ++faults;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find("#define") != std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(l, m, definition)) fault(i, m[3].str() + " is not defined through KFL_FN (it would not register itself)");
    if (std::regex_search(l, byHand)) fault(i, "a registration by hand: define the function through KFL_FN");
    if (std::regex_search(l, rawValue)) fault(i, "a raw RValue local: use kfl::Value");
    if (std::regex_search(l, anonymous)) fault(i, "an anonymous namespace: script sources are built in unity batches");
    if (std::regex_search(l, m, opener)) {
      const std::string kind = m[1].str(), name = m[2].str();
      const std::string frame = kind == "BODY" ? "kfl::BodyFrame f(" : kind == "EVENT" ? "kfl::EventFrame f(" : "kfl::Frame f(";
      size_t j = i + 1;
      while (j < lines.size() && lines[j].find_first_not_of(" \t") == std::string::npos) ++j;
      const std::string first = j < lines.size() ? lines[j] : "";
      const size_t start = first.find_first_not_of(" \t");
      if (start == std::string::npos || first.compare(start, frame.size(), frame) != 0)
        fault(i, name + " does not begin with its frame (" + frame + "...)");
    }
  }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_scripts <game folder>\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (const char* sub : {"scripts", "objects", "rooms"}) {
    const fs::path dir = fs::path(argv[1]) / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".cpp" &&
          e.path().filename().string().find("_test.cpp") == std::string::npos)
        files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int faults = 0;
  for (const fs::path& f : files) faults += CheckFile(f);
  if (faults) std::printf("%d fault(s) in the game's compiled code\n", faults);
  return faults ? 1 : 0;
}
