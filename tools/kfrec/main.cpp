// kfrec: turns the text form of an input recording into the file -playback plays.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Script.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kfrec <recording.txt> -o <recording.rec>\n");
  return 2;
}

// Writes next to the target and renames, so a failed run never leaves half a file behind.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "kfrec: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int savedErrno = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  if (ok) savedErrno = errno;
  std::fprintf(stderr, "kfrec: cannot write %s: %s\n", path.c_str(), std::strerror(savedErrno));
  std::remove(temp.c_str());
  return false;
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
  return WriteFile(output, bytes) ? 0 : 1;
}
