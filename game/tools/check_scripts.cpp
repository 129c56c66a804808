// The rules of the game's compiled code, checked over its sources (scripts/, objects/, rooms/
// under the folder given): every compiled function is defined through the KFL_ macros (so it
// registers itself), begins with its frame, and keeps no raw RValue locals; script sources are
// built in unity batches, so they hold no anonymous namespaces. Methods and globals are bound
// only by the macros (KFL_METHOD, KFL_SCRIPT, KFL_CONSTRUCTOR, KFL_FILE), no record name is
// typed out, and a C++ helper that takes the frame names the script functions it serves
// ("// Serves: ..."). With -builtins (one registered built-in name per line), no game function
// may take a built-in's name. One line per fault, exit 1.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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

std::set<std::string> ReadLines(const char* path) {
  std::set<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.insert(line);
  return out;
}

struct Rules {
  std::set<std::string> builtins;
};

int CheckFile(const fs::path& path, const Rules& rules) {
  static const std::regex definition(R"(^\s*(static\s+)?(RValue\s*\*|void)\s+(kfl_\w+)\s*\([^;]*$)");
  static const std::regex opener(
      R"(KFL_(FN|CTOR|LITERAL|BODY|EVENT_FUNCTION|EVENT_ANON|EVENT_LITERAL|EVENT|METHOD|METHOD_COLD|ANON|CTOR_LITERAL|METHOD_LITERAL|SCRIPT|CONSTRUCTOR|LOCAL|FILE_ANON|METHOD_ANON)\(([^)]*)\))");
  static const std::regex byTable(R"(\bkfl::Method\b|\bbind_global\s*\(|\bbind_methods\s*\(\s*[^)\s])");
  static const std::regex typedName(R"(\bKFL_(CTOR|BODY|LITERAL|FN)\()");
  static const std::regex scriptName(R"(\bKFL_SCRIPT\((\w+)|\bKFL_FN\(kfl_Script_(\w+)\))");
  static const std::regex frameHelper(R"(^[A-Za-z][\w:<>\*& ]*\s\**(\w+)\s*\([^;]*\bkfl::(Frame|FrameBase)\s*&)");
  static const std::regex rawValue(R"((^|[^\w:])RValue\s+\w)");
  static const std::regex anonymous(R"(\bnamespace\s*\{)");
  static const std::regex byHand(R"(\bCCompiledRegistration\b)");
  std::ifstream in(path);
  std::vector<std::string> lines, raw;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Code(line, inBlock));
    raw.push_back(line.substr(std::min(line.size(), line.find_first_not_of(" \t"))));
  }
  int faults = 0;
  auto fault = [&](size_t i, const std::string& text) {
    std::printf("%s:%zu: %s\n", path.string().c_str(), i + 1, text.c_str());
    ++faults;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find("#define") != std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(l, m, scriptName)) {
      const std::string name = m[1].matched ? m[1].str() : m[2].str();
      if (rules.builtins.count(name)) fault(i, name + " is the name of a built-in: a game function would hide it");
    }
    if (std::regex_search(l, byTable))
      fault(i, "a method or global bound by hand: KFL_METHOD, KFL_SCRIPT and KFL_CONSTRUCTOR bind themselves through KFL_FILE");
    if (std::regex_search(l, m, typedName))
      fault(i, "a record name typed out (KFL_" + m[1].str() +
                   "): use KFL_SCRIPT, KFL_CONSTRUCTOR, KFL_METHOD, KFL_ANON, KFL_CTOR_LITERAL, KFL_METHOD_LITERAL, KFL_LOCAL, KFL_FILE_ANON, KFL_METHOD_ANON or KFL_FILE");
    if (std::regex_search(l, m, frameHelper)) {
      bool serves = false;
      for (size_t j = i; j-- > 0 && raw[j].rfind("//", 0) == 0;)
        if (raw[j].find("Serves: ") != std::string::npos) serves = true;
      if (!serves) fault(i, m[1].str() + " takes the frame without a \"// Serves: ...\" comment naming the script functions it serves");
    }
    if (std::regex_search(l, m, definition)) fault(i, m[3].str() + " is not defined through KFL_FN (it would not register itself)");
    if (std::regex_search(l, byHand)) fault(i, "a registration by hand: define the function through KFL_FN");
    if (std::regex_search(l, rawValue)) fault(i, "a raw RValue local: use kfl::Value");
    if (std::regex_search(l, anonymous)) fault(i, "an anonymous namespace: script sources are built in unity batches");
    if (std::regex_search(l, m, opener)) {
      const std::string kind = m[1].str(), name = m[2].str();
      const std::string frame = kind == "BODY" ? "kfl::BodyFrame f(" : kind == "EVENT" ? "kfl::EventFrame f(" : "kfl::Frame f(";
      if (l.find('{') == std::string::npos) continue;  // a declaration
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
  const char* folder = nullptr;
  Rules rules;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-builtins") == 0 && i + 1 < argc)
      rules.builtins = ReadLines(argv[++i]);
    else if (!folder)
      folder = argv[i];
    else
      folder = nullptr, i = argc;
  }
  if (!folder) {
    std::fprintf(stderr, "usage: check_scripts <game folder> [-builtins <names>]\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (const char* sub : {"scripts", "objects", "rooms"}) {
    const fs::path dir = fs::path(folder) / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".cpp" &&
          e.path().filename().string().find("_test.cpp") == std::string::npos)
        files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  int faults = 0;
  for (const fs::path& f : files) faults += CheckFile(f, rules);
  if (faults) std::printf("%d fault(s) in the game's compiled code\n", faults);
  return faults ? 1 : 0;
}
