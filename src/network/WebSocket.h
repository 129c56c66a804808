#pragma once
// WebSocket framing (RFC 6455) shared by the server's clients and our own client, the
// server's answer to the HTTP upgrade, and the ws and wss URLs of client sockets.
#include "network/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum : int {
  kWsOpContinuation = 0,
  kWsOpText = 1,
  kWsOpBinary = 2,
  kWsOpClose = 8,
  kWsOpPing = 9,
  kWsOpPong = 10,
};

// A peer may not announce a frame or join a message longer than this; more closes the
// connection instead of growing the stores without end.
constexpr uint64_t kWebSocketMaxMessage = 64u << 20;

// "Request data:" shows at most this many bytes of a request that is not one.
constexpr int kUpgradeDumpLimit = 256;

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum class WebSocketParse {
  kNone,     // every complete frame is used; incomplete bytes wait in the state
  kMessage,  // a whole message is out
  kClosed,   // the peer sent a close frame (already answered); the rest is dropped
  kBroken,   // a frame that cannot be honoured (line printed): the connection must close
};

// Control frames that need an answer go out through this: (opcode, payload, length).
using WebSocketAnswer = std::function<void(int, const uint8_t*, size_t)>;

// The next message from *start..*end. `masked` says whether the peer must mask (a client does,
// a server must not). The message may point into the given bytes or into the state's stores,
// and stays valid until the next call.
WebSocketParse WebSocket_NextMessage(WebSocketFrameState& state, int socketId, bool masked, uint8_t** start,
                                     uint8_t** end, const uint8_t** message, size_t* length, bool* text,
                                     const WebSocketAnswer& answer);

// Frame bytes for a payload of `length`: 2, 4 or 10, plus 4 with a mask.
size_t WebSocket_HeaderSize(uint64_t length, bool masked);
// Writes the header (and the mask key when given) and returns its size.
size_t WebSocket_WriteHeader(uint8_t* out, int opcode, uint64_t length, const uint8_t* mask);

// The frames of a server's client; a socket that is not a server's WebSocket client, or one
// still awaiting the upgrade, gets all its bytes as one message.
WebSocketParse ParseWebSocketFrames(zqSocket* socket, uint8_t** start, uint8_t** end,
                                    const uint8_t** message, size_t* length, bool* text);
// One unmasked frame (FIN set); false with *capacity set to the size needed when it is short.
bool WriteWebSocketFrame(uint8_t* buffer, size_t* capacity, const void* data, size_t length, bool text);
// One message on a server's client or on a client socket: the length sent (without the engine
// header) or -1.
int SendWebSocketPacket(zqSocket* socket, const void* data, int length, bool withHeader, bool text);

// Standard Base64 with padding.
std::string WebSocket_Base64(const uint8_t* data, size_t length);
// The Sec-WebSocket-Accept value of a key.
std::string WebSocket_AcceptValue(const std::string& key);

// false with *error = "Invalid WebSocket URL '<url>'" when the text is no ws or wss URL.
bool ParseWebSocketURL(const std::string& url, bool secureByDefault, WebSocketURL* out, std::string* error);
