// libFuzzer target: the WebSocket frame reader both ways (a server's client must mask, a
// server must not) over reads split anywhere. Input: one byte whose low bit says masked, then
// reads of (length byte, bytes). Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "network/NetworkServices.h"
#include "network/WebSocket.h"
#include "testing/FuzzSeeds.h"

namespace {

// Drops the console lines, which would otherwise appear for nearly every broken input.
void Quiet(const char*) {}

// WebSocket_WriteHeader gets just the opcode, so the upper four bits of `first` are put in
// afterwards. That allows seeds with the final bit clear, such as 0x01 for the first fragment.
std::string Frame(int first, const std::string& payload, bool masked) {
  // The longest header: 2 bytes, 8 of length and 4 of key.
  std::vector<uint8_t> head(14);
  const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
  const size_t n = WebSocket_WriteHeader(head.data(), first & 0x0F, payload.size(), masked ? key : nullptr);
  head[0] = static_cast<uint8_t>((head[0] & 0x0F) | (first & 0xF0));
  std::string out(reinterpret_cast<const char*>(head.data()), n);
  for (size_t k = 0; k < payload.size(); ++k) out += masked ? char(payload[k] ^ key[k % 4]) : payload[k];
  return out;
}

}  // namespace

// Covers short, 16-bit and 64-bit lengths, a ping between fragments, and a close with a status,
// for both directions.
std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (bool masked : {true, false}) {
    seeds.push_back(fuzzseed::Pieces(masked, Frame(0x81, "hello", masked) + Frame(0x82, std::string(126, 'b'), masked), 9));
    seeds.push_back(fuzzseed::Pieces(masked,
                          Frame(0x01, "frag", masked) + Frame(0x89, "ping", masked) + Frame(0x00, "men", masked) +
                              Frame(0x80, "ted", masked),
                          5));
    seeds.push_back(fuzzseed::Pieces(masked, Frame(0x88, std::string("\x03\xe8", 2) + "bye", masked), 3));
    seeds.push_back(fuzzseed::Pieces(masked, Frame(0x82, std::string(70000, 'z'), masked), 255));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetworkConsole_SetSink(Quiet);
  fuzzseed::Reader in(data, size);
  const bool masked = in.Byte() & 1;
  // Kept across reads, since a frame may begin in one and end in a later one.
  WebSocketFrameState state;
  const WebSocketAnswer answer = [](int opcode, const uint8_t* bytes, size_t length) {
    if (opcode < 0 || opcode > 15 || (length > 0 && !bytes) ) std::abort();
  };
  while (in.Left() > 0) {
    std::string read = in.Take(in.Byte());
    // The pointers lead into `read`, which lasts for one pass, so the inner loop must use up its
    // messages first.
    auto* start = reinterpret_cast<uint8_t*>(read.data());
    uint8_t* end = start + read.size();
    for (;;) {
      const uint8_t* message = nullptr;
      size_t length = 0;
      bool text = false;
      const WebSocketParse r =
          WebSocket_NextMessage(state, 1, masked, &start, &end, &message, &length, &text, answer);
      if (r == WebSocketParse::kNone) break;
      if (r != WebSocketParse::kMessage) return 0;  // closed or broken: the connection ends
      if (length > kWebSocketMaxMessage || (length > 0 && !message)) std::abort();
      // Volatile keeps the reads of every message byte, so a sanitizer notices a length that runs
      // past the memory.
      volatile uint8_t touch = 0;
      for (size_t k = 0; k < length; ++k) touch = touch + message[k];
    }
  }
  return 0;
}
