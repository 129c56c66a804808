#pragma once
// A listening TCP server with one debugger connection, and the framer that cuts its byte
// stream into debugger packets. Polled by its owner; never blocks except while sending.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugPacketConstant = 44;
constexpr uint32_t kDebugPacketHeaderSize = 16;
// Larger requests are refused: the biggest legitimate ones (breakpoint lists, expressions)
// stay far below this.
constexpr uint32_t kDebugPacketMaxSize = 16u << 20;

// Cuts a byte stream into packets whose first words are the magic and 44 and whose third
// word is the total length. A stream that cannot be a packet is thrown away whole.
class DebugPacketFramer {
 public:
  enum Result { kNeedMore, kPacket, kDropped };
  void Feed(const uint8_t* bytes, size_t count);
  // kPacket: *packet holds exactly the packet's bytes. kDropped: *reason says why.
  Result Next(std::vector<uint8_t>* packet, const char** reason);
  void Clear() { m_pending.clear(); }
  size_t Pending() const { return m_pending.size(); }

 private:
  std::vector<uint8_t> m_pending;
};

class DebugServer {
 public:
  struct Events {
    void* user = nullptr;
    void (*connected)(void* user) = nullptr;
    void (*disconnected)(void* user) = nullptr;
    void (*packet)(void* user, const uint8_t* bytes, uint32_t size) = nullptr;
    void (*log)(void* user, const char* text) = nullptr;
  };

  DebugServer() = default;
  ~DebugServer();
  DebugServer(const DebugServer&) = delete;
  DebugServer& operator=(const DebugServer&) = delete;

  // Listens on address:port (port 0 picks a free one); false with nothing open on failure.
  bool Listen(const char* address, uint16_t port);
  uint16_t Port() const { return m_port; }
  bool IsListening() const { return m_listen >= 0; }
  bool HasConnection() const { return m_client >= 0; }
  // Accepts, reads and delivers every complete packet that has arrived.
  void Poll(const Events& events);
  // Sends all bytes on the connection; false when it is gone (it is then closed).
  bool Send(const uint8_t* bytes, size_t count);
  void CloseConnection();
  void Shutdown();
  size_t ReceiveBufferSize() const { return m_framer.Pending(); }

 private:
  int m_listen = -1;
  int m_client = -1;
  uint16_t m_port = 0;
  bool m_lostConnection = false;
  DebugPacketFramer m_framer;
};
