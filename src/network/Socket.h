#pragma once
// The scripts' sockets: dual-stack TCP and UDP over POSIX sockets (one IPv6 socket serves
// IPv4 peers as mapped addresses), with the resolver, address texts and the error lines.
// Everything here runs under "SocketMutex", which the callers hold.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct sockaddr_in6;
class zqServer;
class WebSocketClient;

// Where a ws or wss client socket connects.
struct WebSocketURL {
  int32_t secure = 0;  // 0 ws, 1 wss
  std::string host;
  uint16_t port = 0;
  std::string path = "/";
};

// The bytes that peers have made the stores of incomplete packets, frames and requests hold,
// counted over every connection against one budget, so that many slow or hostile peers
// together cannot take more. Each store's owner carries its charge, refunded when it goes.
class StoreCharge {
 public:
  StoreCharge() = default;
  ~StoreCharge() { Release(); }
  StoreCharge(StoreCharge&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
  StoreCharge& operator=(StoreCharge&& other) noexcept {
    if (this != &other) {
      Release();
      m_bytes = other.m_bytes;
      other.m_bytes = 0;
    }
    return *this;
  }
  StoreCharge(const StoreCharge&) = delete;
  StoreCharge& operator=(const StoreCharge&) = delete;
  // Grows `store` to `size` bytes when it is smaller; false, changing nothing, when that
  // would pass the budget.
  bool Grow(std::vector<uint8_t>& store, size_t size);

 private:
  void Release();
  size_t m_bytes = 0;
};
// Process-wide: the budget (settable for tests) and what all stores hold now.
constexpr size_t kNetworkStoreBudgetDefault = size_t{256} << 20;
void NetworkStore_SetBudget(size_t bytes);
size_t NetworkStore_Budget();
size_t NetworkStore_Used();

// What a WebSocket reader keeps between reads: an incomplete frame and a message that is
// being joined from several frames.
struct WebSocketFrameState {
  std::vector<uint8_t> partial;
  size_t partialUsed = 0;
  std::vector<uint8_t> message;
  size_t messageLength = 0;
  uint8_t messageType = 0;  // 1 text, 0 binary
  StoreCharge charge;       // of both stores
};

enum eSocketType : int32_t {
  eSocketType_tcp = 0,
  eSocketType_udp = 1,
  eSocketType_bluetooth = 2,
  eSocketType_stream3 = 3,
  eSocketType_datagram4 = 4,
  eSocketType_datagram5 = 5,
  eSocketType_ws = 6,
  eSocketType_wss = 7,
};

inline bool SocketType_IsStream(int32_t type) { return type == 0 || type == 3 || type == 6 || type == 7; }
inline bool SocketType_IsDatagram(int32_t type) { return type == 1 || type == 4 || type == 5; }

constexpr int kInvalidSocket = -1;

// Stream bytes that may wait for a slow peer; more closes the connection.
constexpr size_t kSendQueueLimit = size_t{32} << 20;
// What may wait for all peers together: past it, a connection holding more than its share
// is closed at its next send, so that slow or hostile peers cannot hold the process's memory
// between them while a peer that keeps up is never refused.
constexpr size_t kSendQueueTotalLimit = size_t{128} << 20;
constexpr size_t kSendQueueShare = size_t{1} << 20;
// Stream bytes waiting in every socket's queue.
size_t Socket_QueuedSendBytesTotal();
// An upgrade request may take this many bytes to reach its blank line.
constexpr size_t kUpgradeRequestLimit = 16384;

// States of a server's client.
enum : int32_t {
  kClientNew = 0,
  kClientAwaitingReply = 1,
  kClientConnected = 2,
  kClientClosed = 3,
  kClientAwaitingUpgrade = 4,
};

class zqSocket {
 public:
  explicit zqSocket(int32_t type);
  // Around a handle that accept returned; an accepted client gets a 4096-byte receive buffer.
  zqSocket(int handle, int32_t type, bool accepted);
  ~zqSocket();
  zqSocket(const zqSocket&) = delete;
  zqSocket& operator=(const zqSocket&) = delete;

  void AllocReceiveBuffer(int size);
  void FreeBuffers();

  int CreateSocket();
  int Bind(const void* address, int length);
  int Listen(int backlog);
  int Accept();
  void Close();
  int Connect(const char* host, int port);
  int PollConnect();
  int BytesAvailable();
  int Read(void* buffer, int size, int extraFlags);
  // A stream send goes out whole or not at all: what the peer cannot take yet waits in the
  // socket's queue, which the poll flushes. The length, or -1 when the connection is broken
  // or its queue would pass its limit (the connection is then closed).
  int Write(const void* data, int length);
  // Writes what waits; false when the connection broke (the queue is then dropped).
  bool FlushSends();
  size_t QueuedSendBytes() const { return m_outQueue.size() - m_outSent; }
  // The sender's address text goes to a shared area that *addressOut points at.
  int ReceiveFrom(void* buffer, int size, int extraFlags, const char** addressOut, int* portOut);
  int SendTo(const char* host, int port, const void* data, int length);
  int SendBroadcast(int port, const void* data, int length);
  int SetTimeouts(int receiveMs, int sendMs);
  int EnableLinger();
  void SetMulticast(bool on);
  void SyncMulticastGroups(const std::set<uint32_t>& wanted);
  void ReadPeerAddress();
  // 1 not all there yet, 0 another count arrived, 2 read.
  int ReadExact(void* buffer, int n);
  int SendUDP(const char* host, int port, const void* data, int size, bool withHeader);
  void PostData(int size, const uint8_t* packet, int messageType);
  // One step of a connect that did not wait (see ConnectWrap).
  void UpdateConnection();
  void DestroyWebSocketClient();

  int m_handle = kInvalidSocket;
  int m_broadcastHandle = kInvalidSocket;
  int32_t m_type = 0;
  int32_t m_ioFlags = 0;
  int32_t m_state = kClientNew;
  bool m_debuggerLink = false;
  bool m_connectPending = false;
  bool m_webSocketConnectPending = false;
  bool m_handshakeWanted = false;
  bool m_handshakeInProgress = false;
  bool m_reliableUDP = false;
  bool m_raw = false;
  bool m_multicast = false;
  int32_t m_handshakeStep = 0;
  int64_t m_handshakeStepStart = 0;
  int64_t m_connectStart = 0;
  std::vector<uint8_t> m_receive;   // empty: no receive buffer
  std::vector<uint8_t> m_send;
  std::vector<uint8_t> m_partial;   // bytes of an incomplete packet (or upgrade request)
  int32_t m_partialLength = 0;
  bool m_backlog = false;           // whole packets wait in the partial store for the next poll
  StoreCharge m_partialCharge;
  std::vector<uint8_t> m_outQueue;  // stream bytes the peer has not taken yet
  size_t m_outSent = 0;             // of them, already written
  bool m_dropWanted = false;        // a server's client to be dropped at the server's next poll
  int64_t m_acceptTime = 0;         // a server's client: when it was accepted
  int32_t m_id = -1;
  char m_address[64] = {};
  int32_t m_port = 0;
  int32_t m_otherPort = 0;
  int32_t m_receiveTimeout = 120;
  int32_t m_sendTimeout = 120;
  zqServer* m_server = nullptr;  // not owned: the server that accepted this client
  std::string m_subProtocol;      // sent as "Sec-WebSocket-Protocol" when not empty
  WebSocketURL m_webSocketURL;
  WebSocketClient* m_webSocketClient = nullptr;  // owned
  WebSocketFrameState m_frames;   // frames that a server's client sends
  std::set<uint32_t> m_joinedInterfaces;

 private:
  // Every change of the waiting bytes goes through these, which keep the process's total.
  void Enqueue(const uint8_t* bytes, size_t n);
  void Dequeue(size_t n);
  void DropQueue();
  // Closes the connection over a limit; -1 for the write.
  int RefuseSend(size_t waiting, size_t limit, const char* whose);
};

// Starts the layer once: the interface-change watch. Always 0.
int InitWinsock();
// The watch's notice (also set at start, so the first poll builds the interface set).
void Network_OnInterfaceChange();
bool Network_RefreshInterfaces();
const std::set<uint32_t>& Network_GetInterfaceSet();

// The resolved address of a host (IPv4 answers as mapped IPv6), or false. A numeric address is
// read without asking the system; a name's answer is kept (until the machine's addresses change,
// 30 s at most), so that sending to a destination again asks nothing.
bool Network_ResolveAddress(const char* host, sockaddr_in6* out);
// The questions asked of the system so far (resolver and address-list queries).
uint64_t Network_ResolverQueries();
// Dotted IPv4 for IPv4 and mapped addresses, else the IPv6 text ("%scope" for link-local).
bool Network_AddressToText(const void* address, char* text, int capacity);
// The resolved address as text into `text`; false when either step fails.
bool Network_ResolveToText(const char* host, char* text, int capacity);
int32_t Network_LastError();

// Prints the line of the error table for errno; other codes print nothing.
void ReportWSAError();
