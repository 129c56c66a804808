#pragma once
// The client side of ws and wss sockets. The connect flow, the stream receive and the
// WebSocket send reach it through this interface, on the thread that holds "SocketMutex".
#include <cstddef>
#include <cstdint>
#include <string>

struct WebSocketURL;

// What one socket's client may do in one poll (the rest waits for the next frame), and what it
// may hold: received messages wait up to these bounds, past which it stops reading (the
// server's sends wait in the connection); its sends and answers wait up to the stream limit,
// past which the connection is closed.
constexpr int kWebSocketMessagesPerPoll = 64;
constexpr int64_t kWebSocketPollMicros = 4000;
constexpr size_t kWebSocketQueuedMessages = 256;
constexpr size_t kWebSocketQueuedBytes = size_t{16} << 20;

class WebSocketClient {
 public:
  virtual ~WebSocketClient() = default;
  // 1 connected, 2 failed (the connection is closed first), 0 still connecting.
  virtual int PollConnection() = 0;
  // Waits at most `ms` (without limit when negative), then answers as PollConnection.
  virtual int WaitForConnection(int ms) = 0;
  // Queues one message; false when the WebSocket is not open or the send failed at once.
  virtual bool Send(const void* data, size_t length, bool text) = 0;
  // Moves pending sends along and hands out one complete received message; the bytes stay
  // valid until the next call.
  virtual bool Receive(const uint8_t** data, size_t* length, bool* text) = 0;
  // The server closed the WebSocket (or the connection broke).
  virtual bool IsClosed() = 0;
  // Bytes held in its queues and stores now.
  virtual size_t HeldBytes() const = 0;
};

// Starts connecting at once; failures show in PollConnection, never as a failed call.
WebSocketClient* WebSocketClient_Create(int socketId, const WebSocketURL& url, const std::string& subProtocol);

// A file of certificate authorities that wss servers may also be signed by, besides the
// system's own (empty: the system's only). Peers are always verified.
void WebSocketClient_SetExtraCAFile(const std::string& path);
