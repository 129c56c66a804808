// kfrec: turns the text form of an input recording into the file -playback plays.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Script.h"
#include "ToolFiles.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kfrec <recording.txt> -o <recording.rec>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) output = argv[++i];
    else if (input.empty() && !a.empty() && a[0] != '-') input = a;
    else return Usage();
  }
  if (input.empty() || output.empty()) return Usage();
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kfrec: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text.str(), &error);
  if (bytes.empty()) {
    std::fprintf(stderr, "%s:%s\n", input.c_str(), error.c_str());
    return 1;
  }
  return Tool_WriteFile("kfrec", output, bytes) ? 0 : 1;
}
