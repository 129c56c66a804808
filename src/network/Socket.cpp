#include "network/Socket.h"

#include "network/NetworkServices.h"
#include "network/WebSocketClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

int32_t g_lastNetworkError = 0;
std::atomic<bool> g_interfacesChanged{true};
std::set<uint32_t> g_interfaceSet;
int g_interfaceWatch = -1;  // netlink socket whose messages mean "interfaces changed"
char g_senderAddress[256];

// The all-nodes link-local group.
in6_addr AllNodesGroup() {
  in6_addr a{};
  a.s6_addr[0] = 0xFF;
  a.s6_addr[1] = 0x02;
  a.s6_addr[15] = 0x01;
  return a;
}

bool IsMapped(const in6_addr& a) { return IN6_IS_ADDR_V4MAPPED(&a); }

sockaddr_in6 MappedV4(const in_addr& v4) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr.s6_addr[10] = 0xFF;
  a.sin6_addr.s6_addr[11] = 0xFF;
  std::memcpy(&a.sin6_addr.s6_addr[12], &v4, 4);
  return a;
}

// What names resolved to, kept until the machine's addresses change (or a while has passed, for
// names whose records move), so that sends to a destination do not each ask the system.
struct Resolved {
  sockaddr_in6 address{};
  bool found = false;
  int32_t error = 0;
  int64_t at = 0;
};
constexpr size_t kResolvedLimit = 256;
constexpr int64_t kResolvedLifetimeMicros = 30 * 1000000LL;
// Sends on any thread read what is kept while the poll's refresh clears it: one lock for all
// of it, not held while the system is asked about a name.
std::mutex g_resolverLock;
std::unordered_map<std::string, Resolved> g_resolved;
std::atomic<uint64_t> g_resolverQueries{0};
// Whether the machine has an address of each family other than the loopback one, as the
// resolver's configured-families rule counts them; read again when the addresses change.
bool g_familiesKnown = false;
bool g_haveV4 = false;
bool g_haveV6 = false;

void ReadFamiliesFrom(const ifaddrs* list) {
  g_haveV4 = g_haveV6 = false;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      g_haveV4 = g_haveV4 ||
                 reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr != htonl(INADDR_LOOPBACK);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      g_haveV6 = g_haveV6 || !IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr);
    }
  }
  g_familiesKnown = true;
}

void ReadConfiguredFamilies() {
  ++g_resolverQueries;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    g_haveV4 = g_haveV6 = true;  // unknown: read every numeric address
    g_familiesKnown = true;
    return;
  }
  ReadFamiliesFrom(list);
  freeifaddrs(list);
}

int SetIntOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value);
}

int SetLinger(int fd, bool on) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = 0;
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int SetTimeoutOption(int fd, int name, int ms) {
  timeval tv{};
  if (ms > 0) {
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
  }
  return setsockopt(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

int SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS; }

// The system's address-to-text form with the port: "[v6]:port".
void SocketAddressWithPort(const sockaddr_in6& sa, char* text, size_t capacity) {
  char host[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &sa.sin6_addr, host, sizeof host);
  std::snprintf(text, capacity, "[%s]:%u", host, static_cast<unsigned>(ntohs(sa.sin6_port)));
}

int PortOf(const sockaddr_storage& ss) {
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
  return 0;
}

// Waits for a connect under way; 1 connected, 0 timed out, -1 failed with *error (0 unknown).
int WaitForConnect(int fd, int timeoutMs, int* error) {
  const int64_t deadline = Network_Now() + static_cast<int64_t>(timeoutMs) * 1000;
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const int64_t left = (deadline - Network_Now() + 999) / 1000;
    const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    int so = 0;
    socklen_t len = sizeof so;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len) != 0) {
      *error = 0;
      return -1;
    }
    if (so == 0 && !(p.revents & POLLERR)) return 1;
    *error = so;
    return -1;
  }
}

}  // namespace

zqSocket::zqSocket(int32_t type) : m_type(type) { g_lastNetworkError = 0; }

zqSocket::zqSocket(int handle, int32_t type, bool accepted) : m_handle(handle), m_type(type) {
  g_lastNetworkError = 0;
  if (accepted) AllocReceiveBuffer(4096);
}

zqSocket::~zqSocket() {
  FreeBuffers();
  Close();
  if (m_broadcastHandle != kInvalidSocket) close(m_broadcastHandle);
  m_broadcastHandle = kInvalidSocket;
  m_joinedInterfaces.clear();
}

void zqSocket::AllocReceiveBuffer(int size) { m_receive.assign(static_cast<size_t>(size > 0 ? size : 0), 0); }

void zqSocket::FreeBuffers() {
  DestroyWebSocketClient();
  std::vector<uint8_t>().swap(m_receive);
  m_frames = WebSocketFrameState{};
  m_subProtocol.clear();
}

void zqSocket::DestroyWebSocketClient() {
  delete m_webSocketClient;
  m_webSocketClient = nullptr;
}

int zqSocket::CreateSocket() {
  int kind;
  int protocol = 0;
  if (m_type == 0 || m_type == 6 || m_type == 7) {
    kind = SOCK_STREAM;
  } else if (m_type == 1) {
    kind = SOCK_DGRAM;
    protocol = IPPROTO_UDP;
  } else {
    return -1;
  }
  if (m_handle == kInvalidSocket) {
    m_handle = socket(AF_INET6, kind | SOCK_CLOEXEC, protocol);
    if (m_handle < 0) {
      m_handle = kInvalidSocket;
      NetworkConsole_Print("Error: Can't create socket\n");
      return -1;
    }
  }
  int r;
  if (m_type != 1) {
    if ((r = SetIntOption(m_handle, IPPROTO_TCP, TCP_NODELAY, 1)) != 0) {
      NetworkConsole_Print("Error (0x%8x): Could not set socket option\n", errno);
      return r;
    }
    if ((r = SetLinger(m_handle, m_debuggerLink)) != 0) {
      NetworkConsole_Print("Error (0x%08x): Could not set socket option\n", errno);
      return r;
    }
  }
  if ((r = SetIntOption(m_handle, IPPROTO_IPV6, IPV6_V6ONLY, 0)) != 0) {
    NetworkConsole_Print("Error attempting to set IPV6_V6ONLY\n");
    return r;
  }
  if (SetNonBlocking(m_handle, true) != 0) NetworkConsole_Print("Error: Can't put socket into ASYNC mode\n");
  if ((r = SetTimeoutOption(m_handle, SO_RCVTIMEO, m_receiveTimeout)) != 0) return r;
  return SetTimeoutOption(m_handle, SO_SNDTIMEO, m_sendTimeout);
}

int zqSocket::Bind(const void* address, int length) {
  const auto* sa = static_cast<const sockaddr*>(address);
  // A stream port whose last connection is still in TIME_WAIT can be bound again at once,
  // as on other systems; a live listener still holds its port.
  if (SocketType_IsStream(m_type)) SetIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1);
  if (bind(m_handle, sa, static_cast<socklen_t>(length)) == 0) return 0;
  NetworkConsole_Print("Error (0x%8x): Can't bind port\n", errno);
  NetworkConsole_Print("Setting SO_REUSEADDR and retrying...");
  SetIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1);
  const int r = bind(m_handle, sa, static_cast<socklen_t>(length));
  if (r != 0) NetworkConsole_Print("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", errno);
  return r;
}

int zqSocket::Listen(int backlog) {
  const int r = listen(m_handle, backlog);
  if (r != 0) NetworkConsole_Print("Error: Can't listen to socket\n");
  return r;
}

int zqSocket::Accept() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // Accepted sockets do not wait, as their listening socket does not.
  const int fd = accept4(m_handle, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    ReportWSAError();
    return kInvalidSocket;
  }
  return fd;
}

void zqSocket::Close() {
  DropQueue();
  if (m_handle == kInvalidSocket) return;
  close(m_handle);
  m_handle = kInvalidSocket;
}

int zqSocket::Connect(const char* host, int port) {
  sockaddr_in6 sa{};
  if (!Network_ResolveAddress(host, &sa)) return -1;
  sa.sin6_port = htons(static_cast<uint16_t>(port));
  SocketAddressWithPort(sa, m_address, sizeof m_address);
  m_port = port;
  if (m_handle == kInvalidSocket) CreateSocket();
  if (m_handle == kInvalidSocket) return -1;
  SetIntOption(m_handle, IPPROTO_TCP, TCP_NODELAY, 1);
  if (SetLinger(m_handle, true) != 0) NetworkConsole_Print("Error (0x%08x): Could not set socket option\n", errno);
  SetIntOption(m_handle, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  if (SetNonBlocking(m_handle, true) != 0) NetworkConsole_Print("ioctlsocket failed with error: %ld\n", static_cast<long>(errno));
  if (connect(m_handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    const int error = errno;
    if (!WouldBlock(error)) {
      g_lastNetworkError = error;
      NetworkConsole_Print("Socket(%d): Connection to %s failed (%u)\n", m_id, host, static_cast<unsigned>(error));
      Close();
      return g_lastNetworkError;
    }
  }
  g_lastNetworkError = 0;
  if (g_network_async_connect) {
    m_connectPending = true;
    m_connectStart = Network_Now();
    return 0;
  }
  int error = 0;
  const int r = WaitForConnect(m_handle, g_network_connect_timeout, &error);
  if (r == 1) {
    SetNonBlocking(m_handle, false);
    return 0;
  }
  if (r == 0) {
    NetworkConsole_Print("Socket(%d): Connection to %s failed (timeout)\n", m_id, host);
  } else if (error != 0) {
    NetworkConsole_Print("Socket(%d): Connection to %s failed (%u)\n", m_id, host, static_cast<unsigned>(error));
  } else {
    NetworkConsole_Print("Socket(%d): Connection to %s failed (unknown error)\n", m_id, host);
  }
  Close();
  g_lastNetworkError = -1;
  return -1;
}

int zqSocket::PollConnect() {
  if (m_handle == kInvalidSocket) return -1;
  pollfd p{m_handle, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1) return 0;
  int so = 0;
  socklen_t len = sizeof so;
  if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &so, &len) != 0) {
    NetworkConsole_Print("Socket(%d): Connection failed (unknown error)\n", m_id);
    return -1;
  }
  if (so != 0 || (p.revents & POLLERR)) {
    NetworkConsole_Print("Socket(%d): Connection failed (%u)\n", m_id, static_cast<unsigned>(so));
    return -1;
  }
  return (p.revents & POLLOUT) ? 1 : 0;
}

int zqSocket::BytesAvailable() {
  if (m_handle == kInvalidSocket) return 0;
  int n = 0;
  if (ioctl(m_handle, FIONREAD, &n) != 0) return 0;
  return n;
}

int zqSocket::Read(void* buffer, int size, int extraFlags) {
  return static_cast<int>(recv(m_handle, buffer, static_cast<size_t>(size), m_ioFlags | extraFlags));
}

namespace {
std::atomic<size_t> g_queuedSendBytes{0};
}  // namespace

size_t Socket_QueuedSendBytesTotal() { return g_queuedSendBytes.load(std::memory_order_relaxed); }

void zqSocket::Enqueue(const uint8_t* bytes, size_t n) {
  if (m_outSent > 0 && m_outSent >= m_outQueue.size() / 2) {
    m_outQueue.erase(m_outQueue.begin(), m_outQueue.begin() + static_cast<std::ptrdiff_t>(m_outSent));
    m_outSent = 0;
  }
  m_outQueue.insert(m_outQueue.end(), bytes, bytes + n);
  g_queuedSendBytes.fetch_add(n, std::memory_order_relaxed);
}

void zqSocket::Dequeue(size_t n) {
  m_outSent += n;
  g_queuedSendBytes.fetch_sub(n, std::memory_order_relaxed);
}

void zqSocket::DropQueue() {
  g_queuedSendBytes.fetch_sub(QueuedSendBytes(), std::memory_order_relaxed);
  m_outSent = 0;
  m_outQueue.clear();
  // A burst's memory goes back at once, not when the socket is freed.
  if (m_outQueue.capacity() > (size_t{1} << 20)) std::vector<uint8_t>().swap(m_outQueue);
}

int zqSocket::RefuseSend(size_t waiting, size_t limit, const char* whose) {
  NetworkConsole_Print("Socket(%d): %zu bytes would wait to be sent%s, over the %zu-byte limit; closing the connection\n",
                       m_id, waiting, whose, limit);
  DropQueue();
  // A server's client leaves through its server, which raises its events.
  if (m_server) {
    m_dropWanted = true;
  } else {
    Close();
  }
  return -1;
}

int zqSocket::Write(const void* data, int length) {
  // A peer that has reset the connection must give an error here, not end the process.
  if (!SocketType_IsStream(m_type)) {
    return static_cast<int>(send(m_handle, data, static_cast<size_t>(length), m_ioFlags | MSG_NOSIGNAL));
  }
  if (length < 0 || m_handle == kInvalidSocket || m_dropWanted) return -1;
  const size_t n = static_cast<size_t>(length);
  if (QueuedSendBytes() + n > kSendQueueLimit) return RefuseSend(QueuedSendBytes() + n, kSendQueueLimit, "");
  if (QueuedSendBytes() + n > kSendQueueShare && Socket_QueuedSendBytesTotal() + n > kSendQueueTotalLimit)
    return RefuseSend(Socket_QueuedSendBytesTotal() + n, kSendQueueTotalLimit, " for all connections");
  Enqueue(static_cast<const uint8_t*>(data), n);
  return FlushSends() ? length : -1;
}

bool zqSocket::FlushSends() {
  while (m_outSent < m_outQueue.size()) {
    if (m_handle == kInvalidSocket) return false;
    const ssize_t r = send(m_handle, m_outQueue.data() + m_outSent, m_outQueue.size() - m_outSent,
                           m_ioFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      Dequeue(static_cast<size_t>(r));
      continue;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    DropQueue();
    if (m_server) m_dropWanted = true;
    return false;
  }
  DropQueue();
  return true;
}

namespace {
std::atomic<size_t> g_storeBudget{kNetworkStoreBudgetDefault};
std::atomic<size_t> g_storeUsed{0};
}  // namespace

bool StoreCharge::Grow(std::vector<uint8_t>& store, size_t size) {
  if (store.size() >= size) return true;
  const size_t extra = size - store.size();
  if (g_storeUsed.load() + extra > g_storeBudget.load()) return false;
  store.resize(size);
  g_storeUsed += extra;
  m_bytes += extra;
  return true;
}

void StoreCharge::Release() {
  g_storeUsed -= m_bytes;
  m_bytes = 0;
}

void NetworkStore_SetBudget(size_t bytes) { g_storeBudget = bytes; }
size_t NetworkStore_Budget() { return g_storeBudget.load(); }
size_t NetworkStore_Used() { return g_storeUsed.load(); }

int zqSocket::ReceiveFrom(void* buffer, int size, int extraFlags, const char** addressOut, int* portOut) {
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  const int r = static_cast<int>(recvfrom(m_handle, buffer, static_cast<size_t>(size), m_ioFlags | extraFlags,
                                          reinterpret_cast<sockaddr*>(&from), &length));
  if (r >= 0) {
    Network_AddressToText(&from, g_senderAddress, sizeof g_senderAddress);
    if (addressOut) *addressOut = g_senderAddress;
    if (portOut) *portOut = PortOf(from);
  }
  return r;
}

int zqSocket::SendTo(const char* host, int port, const void* data, int length) {
  sockaddr_in6 sa{};
  // A host that does not resolve is a failed send (the resolver's code stays the last error).
  if (!Network_ResolveAddress(host, &sa)) return -1;
  sa.sin6_port = htons(static_cast<uint16_t>(port));
  const ssize_t r = sendto(m_handle, data, static_cast<size_t>(length), m_ioFlags | MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (r < 0) {
    ReportWSAError();
    return -2;
  }
  return r == length ? 0 : -3;
}

int zqSocket::SendBroadcast(int port, const void* data, int length) {
  int result = 0;
  if (m_broadcastHandle == kInvalidSocket) {
    m_broadcastHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_broadcastHandle < 0) {
      m_broadcastHandle = kInvalidSocket;
      result = -1;
    } else if (SetIntOption(m_broadcastHandle, SOL_SOCKET, SO_BROADCAST, 1) != 0) {
      NetworkConsole_Print("Error setting SO_BROADCAST option (%u)\n", static_cast<unsigned>(errno));
      result = -1;
    }
  }
  if (m_broadcastHandle != kInvalidSocket) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t r = sendto(m_broadcastHandle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r < 0) {
      NetworkConsole_Print("Error sending broadcast message to 255.255.255.255:%d (%u)\n", port,
                           static_cast<unsigned>(errno));
      result = -2;
    } else if (r != length) {
      result = -3;
    }
  }
  if (m_multicast) {
    for (const uint32_t index : g_interfaceSet) {
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_port = htons(static_cast<uint16_t>(port));
      to.sin6_addr = AllNodesGroup();
      to.sin6_scope_id = index;
      if (sendto(m_handle, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0) {
        NetworkConsole_Print("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index, port,
                             static_cast<unsigned>(errno));
        result = -2;
      }
    }
  }
  return result;
}

int zqSocket::SetTimeouts(int receiveMs, int sendMs) {
  m_receiveTimeout = receiveMs;
  m_sendTimeout = sendMs;
  int r = SetTimeoutOption(m_handle, SO_RCVTIMEO, receiveMs);
  if (r == 0) r = SetTimeoutOption(m_handle, SO_SNDTIMEO, sendMs);
  return r;
}

int zqSocket::EnableLinger() {
  const int r = SetLinger(m_handle, true);
  if (r != 0) NetworkConsole_Print("Error (0x%08x): Could not set socket option\n", errno);
  return r;
}

void zqSocket::SetMulticast(bool on) {
  m_multicast = on;
  if (m_type == 1) SyncMulticastGroups(on ? g_interfaceSet : std::set<uint32_t>());
}

void zqSocket::SyncMulticastGroups(const std::set<uint32_t>& wanted) {
  ipv6_mreq request{};
  request.ipv6mr_multiaddr = AllNodesGroup();
  for (auto it = m_joinedInterfaces.begin(); it != m_joinedInterfaces.end();) {
    if (wanted.count(*it)) {
      ++it;
      continue;
    }
    request.ipv6mr_interface = *it;
    if (setsockopt(m_handle, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &request, sizeof request) != 0) {
      NetworkConsole_Print("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", m_id, *it,
                           static_cast<unsigned>(errno));
    }
    it = m_joinedInterfaces.erase(it);
  }
  for (const uint32_t index : wanted) {
    if (m_joinedInterfaces.count(index)) continue;
    request.ipv6mr_interface = index;
    if (setsockopt(m_handle, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) != 0) {
      NetworkConsole_Print("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", m_id, index,
                           static_cast<unsigned>(errno));
      continue;
    }
    m_joinedInterfaces.insert(index);
  }
}

void zqSocket::ReadPeerAddress() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(m_handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  Network_AddressToText(&peer, m_address, sizeof m_address);
  if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6) m_otherPort = PortOf(peer);
}

int InitWinsock() {
  // Interface changes arrive as routing messages; the poll drains them (no thread needed).
  if (g_interfaceWatch < 0) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      NetworkConsole_Print("Unable to register for network interface change events (%u)\n",
                           static_cast<unsigned>(errno));
      if (fd >= 0) close(fd);
    } else {
      g_interfaceWatch = fd;
    }
  }
  return 0;
}

void Network_OnInterfaceChange() { g_interfacesChanged.store(true); }

bool Network_RefreshInterfaces() {
  if (g_interfaceWatch >= 0) {
    char message[4096];
    while (recv(g_interfaceWatch, message, sizeof message, MSG_DONTWAIT) > 0) Network_OnInterfaceChange();
  }
  if (!g_interfacesChanged.exchange(false)) return false;
  g_interfaceSet.clear();
  {
    std::lock_guard<std::mutex> lock(g_resolverLock);
    g_resolved.clear();
    g_familiesKnown = false;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    {
      std::lock_guard<std::mutex> lock(g_resolverLock);
      ReadFamiliesFrom(list);
    }
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6) continue;
      const auto* sa = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (!IN6_IS_ADDR_LINKLOCAL(&sa->sin6_addr)) continue;
      if (const unsigned index = if_nametoindex(a->ifa_name)) g_interfaceSet.insert(index);
    }
    freeifaddrs(list);
  }
  return true;
}

const std::set<uint32_t>& Network_GetInterfaceSet() { return g_interfaceSet; }

namespace {

// The system resolver: getaddrinfo's answer as one address (IPv4 answers mapped), or false with
// its code as the last error.
bool ResolveWithSystem(const char* host, sockaddr_in6* out) {
  ++g_resolverQueries;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_ALL | AI_ADDRCONFIG;
  addrinfo* answers = nullptr;
  g_lastNetworkError = getaddrinfo(host, nullptr, &hints, &answers);
  if (g_lastNetworkError != 0) return false;
  sockaddr_in6 v4{};
  sockaddr_in6 v6{};
  bool haveV4 = false;
  bool haveV6 = false;
  for (const addrinfo* a = answers; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      v4 = MappedV4(in->sin_addr);
      v4.sin6_port = in->sin_port;
      haveV4 = true;
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      if (IsMapped(in6->sin6_addr)) {
        v4 = *in6;
        haveV4 = true;
      } else {
        v6 = *in6;
        haveV6 = true;
      }
    }
  }
  freeaddrinfo(answers);
  if (!haveV4 && !haveV6) return false;
  *out = haveV4 ? v4 : v6;
  return true;
}

// A numeric address is read without the system, as the resolver would read it: but the resolver
// refuses an address of a family the machine has no address of while it has one of the other
// (the configured-families rule), and that case is left to it.
bool ReadNumericAddress(const char* host, sockaddr_in6* out) {
  in_addr v4{};
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  bool isV4 = inet_pton(AF_INET, host, &v4) == 1;
  if (isV4) {
    a = MappedV4(v4);
  } else if (inet_pton(AF_INET6, host, &a.sin6_addr) == 1) {
    isV4 = IsMapped(a.sin6_addr);
  } else {
    return false;
  }
  if (!g_familiesKnown) ReadConfiguredFamilies();
  if (g_haveV4 != g_haveV6 && (isV4 ? !g_haveV4 : !g_haveV6)) return false;
  *out = a;
  g_lastNetworkError = 0;
  return true;
}

}  // namespace

bool Network_ResolveAddress(const char* host, sockaddr_in6* out) {
  if (!host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  // A name (or a numeric address the families rule may refuse) asks the system once, and again
  // only after a while or when the machine's addresses change: a send must not make a query.
  const int64_t now = Network_Now();
  {
    std::lock_guard<std::mutex> lock(g_resolverLock);
    if (ReadNumericAddress(host, out)) return true;
    if (auto it = g_resolved.find(host); it != g_resolved.end()) {
      if (now >= it->second.at && now - it->second.at < kResolvedLifetimeMicros) {
        g_lastNetworkError = it->second.error;
        if (it->second.found) *out = it->second.address;
        return it->second.found;
      }
      g_resolved.erase(it);
    }
  }
  Resolved r;
  r.at = now;
  r.found = ResolveWithSystem(host, &r.address);
  r.error = g_lastNetworkError;
  {
    std::lock_guard<std::mutex> lock(g_resolverLock);
    if (g_resolved.size() >= kResolvedLimit) g_resolved.clear();
    g_resolved[host] = r;
  }
  if (r.found) *out = r.address;
  return r.found;
}

uint64_t Network_ResolverQueries() { return g_resolverQueries.load(); }

bool Network_AddressToText(const void* address, char* text, int capacity) {
  if (capacity <= 0) return false;
  text[0] = 0;
  const auto* sa = static_cast<const sockaddr*>(address);
  if (sa->sa_family == AF_INET) {
    return inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text,
                     static_cast<socklen_t>(capacity)) != nullptr;
  }
  if (sa->sa_family != AF_INET6) return false;
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  if (IsMapped(in6->sin6_addr)) {
    return inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, static_cast<socklen_t>(capacity)) != nullptr;
  }
  if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, static_cast<socklen_t>(capacity))) return false;
  if (in6->sin6_addr.s6_addr[0] == 0xFE && (in6->sin6_addr.s6_addr[1] & 0xC0) == 0x80) {
    const size_t used = std::strlen(text);
    std::snprintf(text + used, static_cast<size_t>(capacity) - used, "%%%u", static_cast<unsigned>(in6->sin6_scope_id));
  }
  return true;
}

bool Network_ResolveToText(const char* host, char* text, int capacity) {
  sockaddr_in6 sa{};
  return Network_ResolveAddress(host, &sa) && Network_AddressToText(&sa, text, capacity < 64 ? capacity : 64);
}

int32_t Network_LastError() { return g_lastNetworkError; }

void ReportWSAError() {
  static const struct {
    int code;
    const char* line;
  } kErrors[] = {
      {EINTR, "Error (WSAEINTR): interrupted system call\n"},
      {EBADF, "Error (WSAEBADF): bad file number\n"},
      {EACCES, "Error (WSAEACCES): permission denied\n"},
      {EFAULT, "Error (WSAEFAULT): bad address\n"},
      {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
      {EMFILE, "Error (WSAEMFILE): too many open files\n"},
      {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
      {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
      {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
      {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
      {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
      {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
      {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
      {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
      {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
  };
  const int code = errno;
  for (const auto& e : kErrors) {
    if (e.code == code) {
      NetworkConsole_Print("%s", e.line);
      return;
    }
  }
}
