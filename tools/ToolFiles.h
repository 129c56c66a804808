#pragma once
// What the data tools share: writing an output file whole or not at all.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes next to the target and renames, so a failed run never leaves half a file behind.
// A failure is printed as "<tool>: cannot write <file>: <reason>".
inline bool Tool_WriteFile(const char* tool, const std::string& path, const void* data, size_t size) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, temp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  int savedErrno = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  if (ok) savedErrno = errno;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), std::strerror(savedErrno));
  std::remove(temp.c_str());
  return false;
}
inline bool Tool_WriteFile(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes) {
  return Tool_WriteFile(tool, path, bytes.data(), bytes.size());
}
inline bool Tool_WriteFile(const char* tool, const std::string& path, const std::string& bytes) {
  return Tool_WriteFile(tool, path, bytes.data(), bytes.size());
}
