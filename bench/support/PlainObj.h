#pragma once
// A plain C++ reader of an OBJ model, the baseline of the benchmarks that read the island's
// model through the game's scripts: the same lines, fans and corner records as the game's
// reader, into the same 36-byte vertices (corners reversed and fanned, y and z swapped, v
// flipped, opaque white; numbers as doubles, stored as floats once).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> PlainObj_Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::array<double, 3>> v, vn;
  std::vector<std::array<double, 2>> vt;
  std::vector<std::array<int, 3>> corners;  // position, normal, uv: 0-based, -1 for none
  for (std::string line; std::getline(in, line);) {
    const char* s = line.c_str();
    char* end = nullptr;
    if (line.rfind("v ", 0) == 0 || line.rfind("vn ", 0) == 0) {
      std::array<double, 3> a{};
      s = std::strchr(s, ' ') + 1;
      for (double& x : a) x = std::strtod(s, &end), s = end;
      (line[1] == 'n' ? vn : v).push_back(a);
    } else if (line.rfind("vt ", 0) == 0) {
      std::array<double, 2> a{};
      s += 3;
      for (double& x : a) x = std::strtod(s, &end), s = end;
      vt.push_back(a);
    } else if (line.rfind("f ", 0) == 0) {
      std::vector<std::array<int, 3>> face;
      for (s += 2; *s;) {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
          c[k] = int(std::strtol(s, &end, 10)) - 1;
          s = *end == '/' ? end + 1 : end;
        }
        face.push_back({c[0], c[2], c[1]});
        while (*s == ' ' || *s == '\r') ++s;
      }
      for (int t = int(face.size()) - 3; t >= 0; --t)
        corners.insert(corners.end(), {face[size_t(t) + 2], face[size_t(t) + 1], face[0]});
    }
  }
  std::vector<uint8_t> bytes(corners.size() * 36);
  const uint32_t white = 0xFFFFFFFFu;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& c = corners[i];
    using P = std::array<double, 3>;
    const P p = c[0] >= 0 && size_t(c[0]) < v.size() ? v[size_t(c[0])] : P{0, 0, 0};
    const P n = c[1] >= 0 && size_t(c[1]) < vn.size() ? vn[size_t(c[1])] : P{0, 0, 1};
    const std::array<double, 2> t = c[2] >= 0 && size_t(c[2]) < vt.size() ? vt[size_t(c[2])] : std::array<double, 2>{0, 0};
    // Numbers read as the script's reals, each stored as a float once.
    const float out[8] = {float(p[0]), float(p[2]), float(p[1]), float(n[0]),
                          float(n[2]), float(n[1]), float(t[0]), float(1 - t[1])};
    std::memcpy(&bytes[36 * i], out, 32);
    std::memcpy(&bytes[36 * i + 32], &white, 4);
  }
  return bytes;
}
