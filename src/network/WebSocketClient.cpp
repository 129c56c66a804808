/*
 * Runs ws and wss connections over non-blocking sockets as a chain of phases: TCP connect, TLS
 * handshake for wss, HTTP upgrade, then frames in both directions. There is no thread behind it,
 * so a connection moves only while one of its methods is being called. Received bytes collect in
 * one buffer, are parsed into a bounded message queue and leave it one message per call; outgoing
 * frames are masked, queued and written as far as the socket takes them. Trouble before the
 * upgrade counts as a failed connect, trouble after it as a closed WebSocket. The wss connections
 * share one TLS context, built on first use under a mutex.
 */
#include "network/WebSocketClient.h"

#include "network/NetworkServices.h"
#include "network/Socket.h"
#include "network/WebSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Limits on what a server may send before the WebSocket is open.
constexpr size_t kMaxResponseHead = 16384;
// Also the assumed body length when a refusal carries no Content-Length; reading then goes on to
// this size or to the end of the stream.
constexpr size_t kMaxRefusalBody = 65536;

// Guards both the shared context and the path it is built from.
std::mutex g_tlsMutex;
SSL_CTX* g_tlsContext = nullptr;
std::string g_extraCAFile;

SSL_CTX* TlsContext() {
  std::lock_guard<std::mutex> lock(g_tlsMutex);
  if (g_tlsContext) return g_tlsContext;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(ctx);
  // A file that cannot be loaded is reported but not fatal: the context is still used with the
  // system's authorities.
  if (!g_extraCAFile.empty() && SSL_CTX_load_verify_locations(ctx, g_extraCAFile.c_str(), nullptr) != 1) {
    NetworkConsole_Print("Unable to load certificate authorities from %s\n", g_extraCAFile.c_str());
  }
  // Queued frames may move in memory between two tries of one write.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  g_tlsContext = ctx;
  return ctx;
}

// OpenSSL writes to the socket without MSG_NOSIGNAL: a peer that reset the connection must give
// an error there, not end the process. SIGPIPE is held back on this thread for the call, and
// one that the call raised is taken off again.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Remembered so that the destructor does not swallow a SIGPIPE that was already pending before
    // the call.
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
      // A zero timeout makes sigtimedwait take the pending signal and return at once.
      const timespec none{};
      sigtimedwait(&m_pipe, nullptr, &none);
    }
    // Must come after the signal is taken off: restoring the mask first would deliver it.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t m_pipe;
  sigset_t m_old;
  bool m_wasPending = false;
};

// Bytes read in one go before they are parsed, so that a fast peer cannot grow the buffer.
constexpr size_t kMaxReadAtOnce = 1 << 20;

// The order is kTcp, kTls (wss only), kRequest, kResponse, then kOpen on status 101 or kBody on a
// refusal. kDone is final, and both failures and lost connections end there.
enum class Phase { kTcp, kTls, kRequest, kResponse, kBody, kOpen, kDone };

// Negative, so they cannot be mistaken for a byte count or for the 0 that marks the end of the
// stream.
enum : int { kIoWouldBlock = -1, kIoError = -2 };

std::string Trim(const std::string& s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Two outcomes are kept apart: m_failed means the WebSocket never opened, m_closed that sending
// and receiving on the connection are over. m_connected is never cleared, so messages queued
// before a close can still be received afterwards.
class TcpWebSocketClient final : public WebSocketClient {
 public:
  TcpWebSocketClient(int id, const WebSocketURL& url, const std::string& subProtocol)
      : m_id(id), m_url(url), m_subProtocol(subProtocol) {
    Open();
  }
  ~TcpWebSocketClient() override { CloseHandles(); }

  int PollConnection() override {
    Advance();
    return Result();
  }

  int WaitForConnection(int ms) override {
    // The clock counts microseconds, hence the factor of 1000.
    const int64_t deadline = Network_Now() + static_cast<int64_t>(ms) * 1000;
    for (;;) {
      Advance();
      const int r = Result();
      if (r != 0) return r;
      int wait = -1;
      if (ms >= 0) {
        // Rounds up to whole milliseconds: 1500 microseconds left give a wait of 2 ms, and 1 gives
        // 1 rather than ending early. With ms = 0 nothing is left, so the call makes a single
        // attempt.
        const int64_t left = (deadline - Network_Now() + 999) / 1000;
        if (left <= 0) return 0;
        wait = static_cast<int>(left);
      }
      // POLLOUT is asked for only when a write is wanted; an idle socket is nearly always
      // writable, and the loop would spin.
      pollfd p{m_fd, static_cast<short>(POLLIN | (WantsWrite() ? POLLOUT : 0)), 0};
      if (m_fd < 0 || poll(&p, 1, wait) < 0) {
        if (errno != EINTR) return 0;
      }
    }
  }

  bool Send(const void* data, size_t length, bool text) override {
    if (!m_connected) return false;
    if (m_closed) {
      NetworkConsole_Print("Attempted to send packet on closed WebSocket\n");
      return false;
    }
    // The whole frame is queued before anything is written, so true means accepted, not delivered;
    // later calls of Advance or Receive write the rest.
    if (!QueueFrame(text ? kWsOpText : kWsOpBinary, static_cast<const uint8_t*>(data), length)) return false;
    if (!Flush()) {
      NetworkConsole_Print("Socket(%d): WebSocket send failed (error code %u)\n", m_id, static_cast<unsigned>(errno));
      Lost();
      return false;
    }
    return true;
  }

  bool Receive(const uint8_t** data, size_t* length, bool* text) override {
    if (!m_connected) return false;
    // Messages already waiting go first: nothing more is read until they are handed out.
    if (m_messages.empty()) {
      Advance();
    } else if (m_phase == Phase::kOpen && !Flush()) {
      Lost();
    }
    if (m_messages.empty()) return false;
    // Moved out of the queue so that the pointer handed to the caller stays good after the pop.
    m_current = std::move(m_messages.front().first);
    *text = m_messages.front().second;
    m_messages.pop_front();
    m_messageBytes -= m_current.size();
    *data = m_current.data();
    *length = m_current.size();
    return true;
  }

  bool IsClosed() override { return m_closed; }

  size_t HeldBytes() const override {
    return m_in.size() + (m_out.size() - m_outSent) + m_messageBytes + m_frames.partial.size() +
           m_frames.message.size();
  }

 private:
  // Connected is tested first, so a WebSocket that opened and was lost still answers 1; IsClosed
  // tells the difference. A failed connect has its handles closed here, before 2 is returned.
  int Result() {
    if (m_connected) return 1;
    if (m_failed) {
      CloseHandles();
      return 2;
    }
    return 0;
  }

  // A pending connect reports its end as writability, and TLS may need to write even when no frame
  // is queued.
  bool WantsWrite() const {
    return m_phase == Phase::kTcp || m_outSent < m_out.size() || (m_ssl && SSL_want_write(m_ssl));
  }

  void Open() {
    sockaddr_in6 sa{};
    if (!Network_ResolveAddress(m_url.host.c_str(), &sa)) {
      Fail("Socket(%d): Error opening WebSocket connection (error code %u)\n", static_cast<unsigned>(Network_LastError()));
      return;
    }
    sa.sin6_port = htons(m_url.port);
    m_fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
      Fail("Socket(%d): Error opening WebSocket connection (error code %u)\n", static_cast<unsigned>(errno));
      return;
    }
    const int one = 1;
    const int zero = 0;
    // Sends small frames at once instead of holding them back to be joined with later ones.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Lets this one IPv6 socket also reach IPv4 hosts through mapped addresses.
    setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    // EINPROGRESS is the normal answer of a non-blocking connect; the kTcp phase finds out later
    // how it ended.
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
      Fail("Socket(%d): WebSocket connection failed\n", 0u);
    }
  }

  // Can be called repeatedly, since both handles are reset. SSL_free does not close a descriptor
  // given by SSL_set_fd, so the socket is closed separately, after it.
  void CloseHandles() {
    if (m_ssl) SSL_free(m_ssl);
    m_ssl = nullptr;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  // For errors before the WebSocket is open. The line is a format that takes the socket id and
  // then the code; lines that show no code are passed 0.
  void Fail(const char* line, unsigned code) {
    NetworkConsole_Print(line, m_id, code);
    m_failed = true;
    m_phase = Phase::kDone;
  }

  // Ends an open connection. Unsent bytes are given up, but received messages stay in the queue.
  // QueueFrame can call this in the middle of ParseFrames, which therefore checks m_closed after
  // each step.
  void Lost() {
    if (!m_closed) NetworkConsole_Print("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
    m_closed = true;
    m_phase = Phase::kDone;
    // The closing handshake is over (or the stream broke): the server waits for our end.
    if (m_ssl) {
      SigpipeGuard guard;
      SSL_shutdown(m_ssl);
    }
    CloseHandles();
  }

  // >0 bytes, 0 at the end of the stream, or kIoWouldBlock / kIoError.
  int ReadSome(uint8_t* buffer, size_t size) {
    if (m_ssl) {
      SigpipeGuard guard;
      const int r = SSL_read(m_ssl, buffer, static_cast<int>(size));
      if (r > 0) return r;
      const int e = SSL_get_error(m_ssl, r);
      // A TLS read may have to wait for a write, and the reverse, so either answer only means
      // trying again later.
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return kIoWouldBlock;
      return e == SSL_ERROR_ZERO_RETURN ? 0 : kIoError;
    }
    const ssize_t r = recv(m_fd, buffer, size, 0);
    if (r >= 0) return static_cast<int>(r);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kIoWouldBlock : kIoError;
  }

  int WriteSome(const uint8_t* data, size_t size) {
    if (m_ssl) {
      SigpipeGuard guard;
      const int r = SSL_write(m_ssl, data, static_cast<int>(size));
      if (r > 0) return r;
      const int e = SSL_get_error(m_ssl, r);
      return (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) ? kIoWouldBlock : kIoError;
    }
    const ssize_t r = send(m_fd, data, size, MSG_NOSIGNAL);
    if (r >= 0) return static_cast<int>(r);
    // An interrupted call is treated like a full socket: the bytes stay queued and the next Flush
    // tries them again.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kIoWouldBlock : kIoError;
  }

  // Writes what is queued; false on a broken connection.
  bool Flush() {
    // True does not mean that everything went out. If 60 of 100 bytes are taken and the socket
    // then fills up, m_outSent is 60 and the next call goes on from there; only an empty m_out
    // shows that all was written.
    while (m_outSent < m_out.size()) {
      const int r = WriteSome(m_out.data() + m_outSent, m_out.size() - m_outSent);
      if (r == kIoWouldBlock) return true;
      if (r <= 0) return false;
      m_outSent += static_cast<size_t>(r);
    }
    m_out.clear();
    m_outSent = 0;
    return true;
  }

  // Appends everything that can be read now to m_in; false at the end of the stream or on an error.
  bool ReadAvailable() {
    uint8_t chunk[16384];
    // The size is checked before each chunk, so the buffer can pass the limit by less than one
    // chunk. Bytes read before an end or error stay in m_in, and callers look at them before
    // giving up.
    while (m_in.size() < kMaxReadAtOnce) {
      const int r = ReadSome(chunk, sizeof chunk);
      if (r == kIoWouldBlock) return true;
      if (r <= 0) return false;
      m_in.insert(m_in.end(), chunk, chunk + r);
    }
    return true;
  }

  // Client frames are always masked. False when the frame would pass the queue's limit: the
  // connection is then closed.
  bool QueueFrame(int opcode, const uint8_t* data, size_t length) {
    if (m_closed) return false;
    const size_t waiting = m_out.size() - m_outSent;
    // The header size includes the mask key: 5 payload bytes make 2 + 4 + 5 = 11, and 200 make 4 +
    // 4 + 200 = 208.
    const size_t frame = WebSocket_HeaderSize(length, true) + length;
    if (waiting + frame > kSendQueueLimit) {
      NetworkConsole_Print(
          "Socket(%d): %zu bytes would wait to be sent, over the %zu-byte limit; closing the connection\n", m_id,
          waiting + frame, kSendQueueLimit);
      Lost();
      return false;
    }
    // Drops the written part once it is at least half of the buffer, so the bytes moved never
    // outnumber those already sent: with 600 of 1000 written, 400 move to the front.
    if (m_outSent > 0 && m_outSent >= m_out.size() / 2) {
      m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outSent));
      m_outSent = 0;
    }
    uint8_t mask[4];
    if (RAND_bytes(mask, sizeof mask) != 1) std::memset(mask, 0x5A, sizeof mask);
    // Kept as an offset because the resize may move the buffer.
    const size_t at = m_out.size();
    m_out.resize(at + WebSocket_HeaderSize(length, true) + length);
    const size_t head = WebSocket_WriteHeader(m_out.data() + at, opcode, length, mask);
    uint8_t* payload = m_out.data() + at + head;
    // The four key bytes repeat over the payload, so byte 5 uses mask[1].
    for (size_t i = 0; i < length; ++i) payload[i] = data[i] ^ mask[i & 3];
    return true;
  }

  void StartTls() {
    SSL_CTX* ctx = TlsContext();
    m_ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!m_ssl) {
      Fail("Socket(%d): Error opening WebSocket connection (error code %u)\n", static_cast<unsigned>(ERR_get_error()));
      return;
    }
    SSL_set_fd(m_ssl, m_fd);
    in6_addr ip6;
    in_addr ip4;
    const char* host = m_url.host.c_str();
    // An address literal is checked against the addresses in the certificate. Server name
    // indication carries only DNS names, so none is sent for it.
    if (inet_pton(AF_INET, host, &ip4) == 1 || inet_pton(AF_INET6, host, &ip6) == 1) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host);
    } else {
      SSL_set_tlsext_host_name(m_ssl, host);
      // Ties the verification to this host; without it a valid certificate for some other name
      // would pass.
      SSL_set1_host(m_ssl, host);
    }
    SSL_set_connect_state(m_ssl);
    m_phase = Phase::kTls;
  }

  void StartRequest() {
    uint8_t nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1) std::memset(nonce, 0x33, sizeof nonce);
    const std::string key = WebSocket_Base64(nonce, sizeof nonce);
    // Kept to check that the server's answer belongs to this very key.
    m_expectedAccept = WebSocket_AcceptValue(key);
    // The Host header names the port only when it is not the scheme's own: ws on 8080 adds
    // ":8080", wss on 443 adds nothing.
    const bool defaultPort = m_url.port == (m_url.secure ? 443 : 80);
    std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host;
    if (!defaultPort) request += ":" + std::to_string(m_url.port);
    request += "\r\nUser-Agent: Kilnforge\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    request += key;
    request += "\r\nSec-WebSocket-Version: 13\r\n";
    if (!m_subProtocol.empty()) request += "Sec-WebSocket-Protocol: " + m_subProtocol + "\r\n";
    request += "\r\n";
    m_out.assign(request.begin(), request.end());
    m_outSent = 0;
    m_phase = Phase::kRequest;
  }

  void ReadResponse() {
    const bool open = ReadAvailable();
    static const char kEnd[] = "\r\n\r\n";
    // The whole buffer is searched on each call, since the blank line may arrive split over two
    // reads.
    const auto it = std::search(m_in.begin(), m_in.end(), kEnd, kEnd + 4);
    if (it == m_in.end()) {
      if (!open || m_in.size() > kMaxResponseHead) {
        Fail("Socket(%d): Bad response (error code %u)\n", static_cast<unsigned>(errno));
      }
      return;
    }
    const std::string head(m_in.begin(), it);
    // What follows the head stays in m_in as the start of the refusal body or of the first frames.
    m_in.erase(m_in.begin(), it + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    const size_t space = status.find(' ');
    // "HTTP/1.1 101 Switching Protocols" gives 101. A status line without a space gives 0 and is
    // handled as a refusal.
    const unsigned code = space == std::string::npos ? 0u : static_cast<unsigned>(std::atoi(status.c_str() + space + 1));
    std::string accept;
    size_t contentLength = kMaxRefusalBody;
    // lineEnd is the end of the line before, so the next one starts two bytes on. The last header
    // has no line end left in head; it is taken whole and the loop stops.
    while (lineEnd != std::string::npos) {
      const size_t from = lineEnd + 2;
      lineEnd = head.find("\r\n", from);
      const std::string line = head.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = line.substr(0, colon);
      const std::string value = Trim(line.substr(colon + 1));
      if (strcasecmp(name.c_str(), "Sec-WebSocket-Accept") == 0) accept = value;
      if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        contentLength = std::min(kMaxRefusalBody, static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10)));
      }
    }
    if (code != 101) {
      NetworkConsole_Print("Socket(%d): Bad HTTP response code from server (%u)\n", m_id, code);
      m_bodyExpected = contentLength;
      m_phase = Phase::kBody;
      return;
    }
    if (accept != m_expectedAccept) {
      Fail("Socket(%d): WebSocket upgrade failed (error code %u)\n", 0u);
      return;
    }
    NetworkConsole_Print("Socket(%d): WebSocket connection established\n", m_id);
    m_connected = true;
    m_phase = Phase::kOpen;
    ParseFrames();  // the server may have sent frames right behind its answer
  }

  void ReadBody() {
    const bool open = ReadAvailable();
    // Waits for the announced length or the end of the stream, whichever comes first, then prints
    // what there is, line by line.
    if (open && m_in.size() < m_bodyExpected) return;
    if (m_in.size() > m_bodyExpected) m_in.resize(m_bodyExpected);
    const std::string body(m_in.begin(), m_in.end());
    size_t from = 0;
    while (from < body.size()) {
      size_t to = body.find('\n', from);
      if (to == std::string::npos) to = body.size();
      NetworkConsole_Print("Socket(%d): %s\n", m_id, body.substr(from, to - from).c_str());
      from = to + 1;
    }
    m_failed = true;
    m_phase = Phase::kDone;
  }

  void ParseFrames() {
    uint8_t* start = m_in.data();
    uint8_t* end = start + m_in.size();
    // The bounds are tested before each message, so the last one taken may carry m_messageBytes
    // past its limit.
    while (m_messages.size() < kWebSocketQueuedMessages && m_messageBytes < kWebSocketQueuedBytes) {
      const uint8_t* message = nullptr;
      size_t length = 0;
      bool text = false;
      const WebSocketParse r = WebSocket_NextMessage(
          m_frames, m_id, false, &start, &end, &message, &length, &text,
          [this](int opcode, const uint8_t* data, size_t n) { QueueFrame(opcode, data, n); });
      if (m_closed) {  // an answer passed the queue's limit
        m_in.clear();
        return;
      }
      if (r == WebSocketParse::kMessage) {
        // Copied, because the parser's message is valid only until its next call.
        m_messages.emplace_back(std::vector<uint8_t>(message, message + length), text);
        m_messageBytes += length;
        continue;
      }
      // Nothing is lost when more bytes are needed: the parser keeps an incomplete frame in
      // m_frames.
      m_in.clear();
      if (r == WebSocketParse::kNone) return;
      Flush();  // the answer to the close goes out before the connection ends
      Lost();
      return;
    }
    // The queue is full: the bytes not parsed yet wait (they may lie in the frame store).
    std::vector<uint8_t> rest(start, end);
    // The unparsed range may lie in m_in itself, which is why it is copied to a separate vector
    // before m_in is replaced.
    m_in.swap(rest);
  }

  // Passes through as many phases as it can in one call: a break goes round again with the new
  // phase, a return means waiting for the socket or being done.
  void Advance() {
    for (;;) {
      switch (m_phase) {
        case Phase::kTcp: {
          pollfd p{m_fd, POLLOUT, 0};
          if (poll(&p, 1, 0) != 1) return;
          int error = 0;
          socklen_t len = sizeof error;
          // A failed connect also makes the socket writable, so SO_ERROR decides whether it
          // succeeded.
          if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0 || (p.revents & POLLERR)) {
            Fail("Socket(%d): WebSocket connection failed\n", 0u);
            return;
          }
          if (m_url.secure) {
            StartTls();
          } else {
            StartRequest();
          }
          break;
        }
        case Phase::kTls: {
          int r;
          {
            SigpipeGuard guard;
            r = SSL_connect(m_ssl);
          }
          if (r == 1) {
            StartRequest();
            break;
          }
          const int e = SSL_get_error(m_ssl, r);
          if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
          const long verify = SSL_get_verify_result(m_ssl);
          const unsigned long error = ERR_get_error();
          char reason[256];
          // A rejected certificate has a text of its own that says more than the general handshake
          // error.
          if (verify != X509_V_OK) {
            std::snprintf(reason, sizeof reason, "%s", X509_verify_cert_error_string(verify));
          } else {
            ERR_error_string_n(error, reason, sizeof reason);
          }
          NetworkConsole_Print("Socket(%d): Secure connection to %s failed (%s)\n", m_id, m_url.host.c_str(), reason);
          m_failed = true;
          m_phase = Phase::kDone;
          return;
        }
        case Phase::kRequest:
          if (!Flush()) {
            Fail("Socket(%d): Error opening WebSocket connection (error code %u)\n", static_cast<unsigned>(errno));
            return;
          }
          // Bytes are left because the socket is full; the answer is not read before the whole
          // request is out.
          if (!m_out.empty()) return;
          m_phase = Phase::kResponse;
          break;
        case Phase::kResponse:
          ReadResponse();
          if (m_phase == Phase::kResponse) return;
          break;
        case Phase::kBody:
          ReadBody();
          return;
        case Phase::kOpen: {
          if (!Flush()) {
            Lost();
            return;
          }
          // With the message queue full nothing is read: the server's frames wait in the
          // connection until the game has taken some.
          const bool full = m_messages.size() >= kWebSocketQueuedMessages || m_messageBytes >= kWebSocketQueuedBytes;
          // With a full queue no read is tried, so the stream counts as still open.
          const bool open = full || ReadAvailable();
          ParseFrames();
          // Comes after parsing, so messages that arrived just before the end can still be queued.
          // The phase is tested because ParseFrames may already have ended the connection.
          if (!open && m_phase == Phase::kOpen) Lost();
          if (m_phase == Phase::kOpen) Flush();  // pongs
          return;
        }
        case Phase::kDone:
          return;
      }
    }
  }

  int m_id;
  WebSocketURL m_url;
  std::string m_subProtocol;
  int m_fd = -1;
  SSL* m_ssl = nullptr;
  Phase m_phase = Phase::kTcp;
  bool m_connected = false;
  bool m_failed = false;
  bool m_closed = false;
  std::string m_expectedAccept;
  std::vector<uint8_t> m_out;
  // Bytes of m_out before this offset are already written; those from it on still wait.
  size_t m_outSent = 0;
  std::vector<uint8_t> m_in;
  size_t m_bodyExpected = kMaxRefusalBody;
  WebSocketFrameState m_frames;
  std::deque<std::pair<std::vector<uint8_t>, bool>> m_messages;
  // The sum of the payload sizes in m_messages; it must change with every push and pop, as the
  // read limit depends on it.
  size_t m_messageBytes = 0;
  std::vector<uint8_t> m_current;
};

}  // namespace

// The caller owns the returned object; deleting it closes the connection.
WebSocketClient* WebSocketClient_Create(int socketId, const WebSocketURL& url, const std::string& subProtocol) {
  return new TcpWebSocketClient(socketId, url, subProtocol);
}

void WebSocketClient_SetExtraCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_tlsMutex);
  g_extraCAFile = path;
  // This gives up only the shared reference. Each SSL object holds its own, so running connections
  // keep the old context.
  if (g_tlsContext) SSL_CTX_free(g_tlsContext);  // the next connection builds it again
  g_tlsContext = nullptr;
}
