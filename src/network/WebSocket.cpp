#include "network/WebSocket.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/SocketTable.h"
#include "network/WebSocketClient.h"

#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

WebSocketParse Drop(WebSocketFrameState& st, uint8_t** start, uint8_t** end, uint8_t* we, WebSocketParse result) {
  st.partialUsed = 0;
  st.messageLength = 0;
  *start = *end = we;
  return result;
}

WebSocketParse OverBudget(WebSocketFrameState& st, uint8_t** start, uint8_t** end, uint8_t* we, int id, size_t size) {
  NetworkConsole_Print(
      "Socket(%d): %zu bytes of an incomplete WebSocket frame or message would pass the %zu-byte budget of all "
      "connections' stores; closing the connection\n",
      id, size, NetworkStore_Budget());
  return Drop(st, start, end, we, WebSocketParse::kBroken);
}

// Moves the bytes of an incomplete frame to the front of the partial-frame store; false when
// the store may not grow to hold them.
bool SaveFrameBytes(WebSocketFrameState& st, const uint8_t* from, const uint8_t* to) {
  const size_t count = static_cast<size_t>(to - from);
  const uint8_t* store = st.partial.data();
  if (!st.partial.empty() && from >= store && from <= store + st.partial.size()) {
    std::memmove(st.partial.data(), from, count);
  } else {
    if (!st.charge.Grow(st.partial, count)) return false;
    if (count) std::memcpy(st.partial.data(), from, count);
  }
  st.partialUsed = count;
  return true;
}

WebSocketParse Hostile(WebSocketFrameState& st, uint8_t** start, uint8_t** end, uint8_t* we, int id, const char* what,
                       unsigned long long value) {
  NetworkConsole_Print("Socket(%d): WebSocket %s of %llu bytes is over the limit; closing the connection\n", id, what,
                       value);
  return Drop(st, start, end, we, WebSocketParse::kBroken);
}

bool IsKnownOpcode(int op) { return op <= kWsOpBinary || (op >= kWsOpClose && op <= kWsOpPong); }

WebSocketParse Out(WebSocketFrameState& st, uint8_t** start, uint8_t** end, uint8_t* next, uint8_t* we,
                   const uint8_t* bytes, size_t n, const uint8_t** message, size_t* length, bool* text) {
  *message = bytes;
  *length = n;
  *text = st.messageType == 1;
  st.messageLength = 0;
  *start = next;
  *end = we;
  return WebSocketParse::kMessage;
}

}  // namespace

WebSocketParse WebSocket_NextMessage(WebSocketFrameState& st, int id, bool masked, uint8_t** start, uint8_t** end,
                                     const uint8_t** message, size_t* length, bool* text,
                                     const WebSocketAnswer& answer) {
  uint8_t* w = *start;
  uint8_t* we = *end;
  if (st.partialUsed > 0) {
    const size_t add = static_cast<size_t>(we - w);
    const size_t joined = st.partialUsed + add;
    if (!st.charge.Grow(st.partial, joined)) return OverBudget(st, start, end, we, id, joined);
    if (add) std::memcpy(st.partial.data() + st.partialUsed, w, add);
    w = st.partial.data();
    we = w + joined;
    st.partialUsed = 0;
  }
  while (w < we) {
    const int opcode = w[0] & 0x0F;
    const bool fin = (w[0] & 0x80) != 0;
    if (!IsKnownOpcode(opcode)) {
      NetworkConsole_Print("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id, opcode, w[0],
                           static_cast<int>(we - w));
      return Drop(st, start, end, we, WebSocketParse::kBroken);
    }
    const size_t have = static_cast<size_t>(we - w);
    if (have < 2) break;
    const bool hasMask = (w[1] & 0x80) != 0;
    uint64_t len = w[1] & 0x7F;
    size_t head = 2;
    if (len == 126) {
      if (have < 4) break;
      len = static_cast<uint64_t>(w[2]) << 8 | w[3];
      head = 4;
    } else if (len == 127) {
      if (have < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = len << 8 | w[2 + i];
      head = 10;
    }
    if (len > kWebSocketMaxMessage) return Hostile(st, start, end, we, id, "frame", len);
    if (hasMask != masked) {
      NetworkConsole_Print(masked ? "Socket(%d): Unmasked WebSocket frame from a client; closing the connection\n"
                                  : "Socket(%d): Masked WebSocket frame from the server; closing the connection\n",
                           id);
      return Drop(st, start, end, we, WebSocketParse::kBroken);
    }
    if (hasMask) head += 4;
    if (have < head + len) break;
    uint8_t* payload = w + head;
    const size_t n = static_cast<size_t>(len);
    if (hasMask) {
      const uint8_t* key = payload - 4;
      for (size_t i = 0; i < n; ++i) payload[i] ^= key[i & 3];
    }
    uint8_t* next = payload + n;
    switch (opcode) {
      case kWsOpContinuation:
      case kWsOpText:
      case kWsOpBinary: {
        if (opcode == kWsOpText) st.messageType = 1;
        if (opcode == kWsOpBinary) st.messageType = 0;
        if (fin && opcode != kWsOpContinuation) return Out(st, start, end, next, we, payload, n, message, length, text);
        const size_t at = opcode == kWsOpContinuation ? st.messageLength : 0;
        if (at + n > kWebSocketMaxMessage) return Hostile(st, start, end, we, id, "message", at + n);
        if (!st.charge.Grow(st.message, at + n)) return OverBudget(st, start, end, we, id, at + n);
        if (n) std::memcpy(st.message.data() + at, payload, n);
        st.messageLength = at + n;
        if (fin) return Out(st, start, end, next, we, st.message.data(), st.messageLength, message, length, text);
        break;
      }
      case kWsOpClose:
        if (n >= 2) {
          NetworkConsole_Print("Socket(%d): Connection closed, error code %d.\n", id, payload[0] << 8 | payload[1]);
        } else {
          NetworkConsole_Print("Socket(%d): Connection closed, no error.\n", id);
        }
        // The closing handshake: the peer's status goes back to it.
        answer(kWsOpClose, payload, n >= 2 ? 2 : 0);
        return Drop(st, start, end, we, WebSocketParse::kClosed);
      case kWsOpPing:
        answer(kWsOpPong, payload, n);
        break;
      default:  // pong
        break;
    }
    w = next;
  }
  if (w < we && !SaveFrameBytes(st, w, we)) return OverBudget(st, start, end, we, id, static_cast<size_t>(we - w));
  *start = *end = we;
  return WebSocketParse::kNone;
}

size_t WebSocket_HeaderSize(uint64_t length, bool masked) {
  const size_t head = length <= 125 ? 2 : (length < 65536 ? 4 : 10);
  return head + (masked ? 4 : 0);
}

size_t WebSocket_WriteHeader(uint8_t* out, int opcode, uint64_t length, const uint8_t* mask) {
  const uint8_t maskBit = mask ? 0x80 : 0;
  out[0] = static_cast<uint8_t>(0x80 | opcode);
  size_t head;
  if (length <= 125) {
    out[1] = static_cast<uint8_t>(maskBit | length);
    head = 2;
  } else if (length < 65536) {
    out[1] = maskBit | 126;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    head = 4;
  } else {
    out[1] = maskBit | 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(length >> (56 - 8 * i));
    head = 10;
  }
  if (mask) {
    std::memcpy(out + head, mask, 4);
    head += 4;
  }
  return head;
}

namespace {

// An unmasked frame from a server's side into the socket's send buffer, written out whole.
bool WriteServerFrame(zqSocket* s, int opcode, const uint8_t* data, size_t length) {
  const size_t total = WebSocket_HeaderSize(length, false) + length;
  if (s->m_send.size() < total) s->m_send.resize(total);
  const size_t head = WebSocket_WriteHeader(s->m_send.data(), opcode, length, nullptr);
  if (length) std::memcpy(s->m_send.data() + head, data, length);
  return s->Write(s->m_send.data(), static_cast<int>(total)) == static_cast<int>(total);
}

}  // namespace

WebSocketParse ParseWebSocketFrames(zqSocket* s, uint8_t** start, uint8_t** end, const uint8_t** message,
                                    size_t* length, bool* text) {
  const bool webSocket = s->m_type == eSocketType_ws || s->m_type == eSocketType_wss;
  if (!webSocket || !s->m_server || s->m_state == kClientAwaitingUpgrade) {
    if (*start == *end) return WebSocketParse::kNone;
    *message = *start;
    *length = static_cast<size_t>(*end - *start);
    *text = false;
    *start = *end;
    return WebSocketParse::kMessage;
  }
  return WebSocket_NextMessage(s->m_frames, s->m_id, true, start, end, message, length, text,
                               [s](int opcode, const uint8_t* data, size_t n) { WriteServerFrame(s, opcode, data, n); });
}

bool WriteWebSocketFrame(uint8_t* buffer, size_t* capacity, const void* data, size_t length, bool text) {
  const size_t total = WebSocket_HeaderSize(length, false) + length;
  if (*capacity < total) {
    *capacity = total;
    return false;
  }
  const size_t head = WebSocket_WriteHeader(buffer, text ? kWsOpText : kWsOpBinary, length, nullptr);
  if (length) std::memcpy(buffer + head, data, length);
  *capacity = total;
  return true;
}

int SendWebSocketPacket(zqSocket* s, const void* data, int length, bool withHeader, bool text) {
  if ((!s->m_server && !s->m_webSocketClient) || length < 0) return -1;
  std::vector<uint8_t> block;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t n = static_cast<size_t>(length);
  if (withHeader) {
    block.resize(12 + n);
    Packet_WriteU32(block.data(), kPacketTag);
    Packet_WriteU32(block.data() + 4, 12);
    Packet_WriteU32(block.data() + 8, static_cast<uint32_t>(length));
    if (n) std::memcpy(block.data() + 12, data, n);
    bytes = block.data();
    n = block.size();
  }
  bool ok;
  if (s->m_server) {
    size_t capacity = s->m_send.size();
    if (!WriteWebSocketFrame(s->m_send.data(), &capacity, bytes, n, text)) {
      s->m_send.resize(capacity);
      WriteWebSocketFrame(s->m_send.data(), &capacity, bytes, n, text);
    }
    ok = s->Write(s->m_send.data(), static_cast<int>(capacity)) == static_cast<int>(capacity);
  } else {
    ok = s->m_webSocketClient->Send(bytes, n, text);
  }
  return ok ? length : -1;
}

std::string WebSocket_Base64(const uint8_t* data, size_t length) {
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(length));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string WebSocket_AcceptValue(const std::string& key) {
  const std::string joined = key + kWebSocketGuid;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(joined.data(), joined.size(), digest, &size, EVP_sha1(), nullptr)) return std::string();
  return WebSocket_Base64(digest, size);
}

namespace {


// Header names and the upgrade tokens are case-insensitive in HTTP and RFC 6455.
bool NameIs(const uint8_t* name, size_t n, const char* want) {
  return n == std::strlen(want) && strncasecmp(reinterpret_cast<const char*>(name), want, n) == 0;
}

bool ContainsToken(const std::string& value, const char* token) {
  const size_t n = std::strlen(token);
  for (size_t at = 0; at + n <= value.size(); ++at) {
    if (strncasecmp(value.c_str() + at, token, n) == 0) return true;
  }
  return false;
}

}  // namespace

bool zqServer::FailUpgrade(zqSocket* client, const char* reason) {
  NetworkConsole_Print("Socket(%d): WS handshake failed (%s).\n", client->m_id, reason);
  RemoveClient(client);
  if (FreeSocket(client) < 0) delete client;
  return false;
}

bool zqServer::UpgradeWebSocket(zqSocket* client, const uint8_t* request, int size) {
  if (size < 4 || std::memcmp(request, "GET", 3) != 0) {
    NetworkConsole_Print("Socket(%d): WS handshake failed (%s).\n", client->m_id, "first packet isn't a HTTP request");
    // A peer chooses what it sends: the console shows the start of it only.
    std::string dump = "Request data:";
    char part[8];
    for (int i = 0; i < std::min(size, kUpgradeDumpLimit); ++i) {
      const uint8_t c = request[i];
      std::snprintf(part, sizeof part, c >= 0x20 && c <= 0x7F ? " %c" : " %02x", c);
      dump += part;
    }
    NetworkConsole_Print("%s\n", dump.c_str());
    RemoveClient(client);
    if (FreeSocket(client) < 0) delete client;
    return false;
  }
  const size_t total = static_cast<size_t>(size);
  bool haveUpgrade = false;
  bool haveConnection = false;
  bool haveKey = false;
  std::string key;
  size_t at = 0;
  while (at < total) {
    size_t lineEnd = at;
    while (lineEnd < total && request[lineEnd] != '\r' && request[lineEnd] != '\n') ++lineEnd;
    const uint8_t* line = request + at;
    const size_t lineLength = lineEnd - at;
    const void* colon = std::memchr(line, ':', lineLength);
    if (colon) {
      const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(colon) - line);
      const size_t valueAt = nameLength + 2;
      const std::string value = valueAt < lineLength
                                    ? std::string(reinterpret_cast<const char*>(line) + valueAt, lineLength - valueAt)
                                    : std::string();
      if (NameIs(line, nameLength, "Upgrade")) {
        if (strncasecmp(value.c_str(), "websocket", 9) != 0) {
          return FailUpgrade(client, "'Upgrade' is not 'websocket'");
        }
        haveUpgrade = true;
      } else if (NameIs(line, nameLength, "Connection")) {
        if (!ContainsToken(value, "Upgrade")) {
          return FailUpgrade(client, "'Connection' does not contain 'Upgrade'");
        }
        haveConnection = true;
      } else if (NameIs(line, nameLength, "Sec-WebSocket-Key")) {
        key = value;
        haveKey = true;
      }
    }
    at = lineEnd;
    if (at < total && request[at] == '\r' && at + 1 < total && request[at + 1] == '\n') ++at;
    ++at;
  }
  if (!haveKey) return FailUpgrade(client, "'Sec-WebSocket-Key' was not sent");
  if (!haveConnection) return FailUpgrade(client, "'Connection' was not sent");
  if (!haveUpgrade) return FailUpgrade(client, "'Upgrade' was not sent");
  const std::string reply =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WebSocket_AcceptValue(key) + "\r\n\r\n";
  client->Write(reply.data(), static_cast<int>(reply.size()));
  NetworkConsole_Print("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_id);
  if (m_raw) {
    client->m_state = kClientConnected;
    Network_PostConnectionEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
  } else {
    client->m_state = kClientAwaitingReply;
    SendWebSocketPacket(client, kHandshakeGreeting, kHandshakeGreetingSize, false, false);
  }
  return true;
}

bool ParseWebSocketURL(const std::string& url, bool secureByDefault, WebSocketURL* out, std::string* error) {
  WebSocketURL result;
  result.secure = secureByDefault ? 1 : 0;
  size_t at = 0;
  bool valid = true;
  const size_t separator = url.find("://");
  if (url.size() >= 3 && separator != std::string::npos) {
    const std::string scheme = url.substr(0, separator);
    if (scheme == "ws") {
      result.secure = 0;
    } else if (scheme == "wss") {
      result.secure = 1;
    } else {
      valid = false;
    }
    at = separator + 3;
  }
  size_t hostEnd = valid ? url.find_first_of(":/", at) : std::string::npos;
  if (hostEnd == std::string::npos) hostEnd = url.size();
  if (valid) {
    result.host = url.substr(at, hostEnd - at);
    valid = !result.host.empty();
  }
  at = hostEnd;
  result.port = result.secure ? 443 : 80;
  if (valid && at < url.size() && url[at] == ':') {
    ++at;
    uint32_t port = 0;
    const size_t digits = at;
    while (at < url.size() && url[at] >= '0' && url[at] <= '9' && port <= 65535) port = port * 10 + (url[at++] - '0');
    valid = at > digits && port <= 65535;
    result.port = static_cast<uint16_t>(port);
  }
  if (valid && at < url.size()) {
    if (url[at] == '/') {
      result.path = url.substr(at);
    } else {
      valid = false;
    }
  }
  if (!valid) {
    if (error) *error = "Invalid WebSocket URL '" + url + "'";
    return false;
  }
  *out = result;
  return true;
}
