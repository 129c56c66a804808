#pragma once
// Seed corpus support for the libFuzzer targets. A target defines FuzzSeeds(); run with
// KF_FUZZ_WRITE_SEEDS=<folder> it writes each seed there as seed-<n> and ends, which is how the
// build makes every target's corpus. Include in exactly one source of a target.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

std::vector<std::string> FuzzSeeds();

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("KF_FUZZ_WRITE_SEEDS");
  if (!folder || !*folder) return 0;
  const std::vector<std::string> seeds = FuzzSeeds();
  for (size_t n = 0; n < seeds.size(); ++n) {
    const std::string name = std::string(folder) + "/seed-" + std::to_string(n);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f || std::fwrite(seeds[n].data(), 1, seeds[n].size(), f) != seeds[n].size()) {
      std::fprintf(stderr, "Cannot write the seed %s\n", name.c_str());
      std::exit(1);
    }
    std::fclose(f);
  }
  std::exit(0);
}

namespace fuzzseed {

inline std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int b = 0; b < 4; ++b) out[size_t(b)] = static_cast<char>(v >> (8 * b));
  return out;
}

// An input of one leading byte and then `stream` as pieces of (length byte, bytes), each at
// most `cut` (up to 255) bytes: the form the targets read their reads or sends in.
inline std::string Pieces(uint8_t first, const std::string& stream, size_t cut) {
  std::string out(1, static_cast<char>(first));
  for (size_t at = 0; at < stream.size(); at += cut) {
    const std::string piece = stream.substr(at, cut);
    out += static_cast<char>(piece.size());
    out += piece;
  }
  return out;
}

// Reads the fuzzer's bytes front to back; past the end every read is 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  size_t Left() const { return m_size - m_at; }
  const uint8_t* Here() const { return m_data + m_at; }
  // Up to n bytes, fewer at the end.
  std::string Take(size_t n) {
    if (n > Left()) n = Left();
    std::string out(reinterpret_cast<const char*>(m_data + m_at), n);
    m_at += n;
    return out;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace fuzzseed
