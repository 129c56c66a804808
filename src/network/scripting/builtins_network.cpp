// The network built-ins: scripts reach sockets and servers by their socket-table index.
// Everything that touches the table holds "SocketMutex" (re-entrant), released on every
// path, a runtime error's unwinding included.
#include <netinet/in.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "network/Connect.h"
#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/ReliableUdp.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"
#include "network/scripting/NetworkBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// NewSocketSlot hands this size to AllocReceiveBuffer for both client built-ins, so a change here
// changes the memory taken by each socket a script creates.
constexpr int kReceiveBufferSize = 65536;
// The highest client count that CreateServer accepts. Its message is worded "less than", so it
// prints this value plus one: 1013 passes, and 1014 is refused as not less than 1014.
constexpr int kMaxServerClients = 1013;

// Gives null both for an index without a table entry and for an entry whose socket field is empty.
// CreateServer fills only the server field, so built-ins that look up their target here do not act
// on servers.
zqSocket* ValidSocket(int32_t index) {
  SocketTableEntry* e = SocketTable_Slot(index);
  return e ? e->socket : nullptr;
}

// The buffer that a send built-in takes `size` bytes of, the size (whole bytes, toward zero)
// in *bytes; null when there is none, or, after a console line, when the size is not a number
// or lies outside 0 to the buffer's size. The size is judged as the number it is, before any
// conversion: 2^32 + 8 is not 8.
IBuffer* SendBuffer(const char* builtin, int32_t index, double size, int32_t* bytes) {
  IBuffer* b = Buffer_Get(index);
  // The range is tested in its positive form and then negated so that NaN is refused as well:
  // every comparison with NaN is false. With an 8-byte buffer, 8.9 truncates to 8 and passes, -0.5
  // truncates to zero and passes, and 9 is refused.
  if (b && !(std::trunc(size) >= 0 && std::trunc(size) <= b->m_size)) {
    NetworkConsole_Print("%s(): size %.17g is outside buffer %d of %d bytes; nothing was sent\n", builtin, size, index,
                         b->m_size);
    // *bytes is not written on this path, so a caller must test the returned pointer before it
    // uses the size.
    return nullptr;
  }
  *bytes = b ? static_cast<int32_t>(std::trunc(size)) : 0;
  return b;
}

// Type checks shared by the socket and server creators; false after the message.
bool SocketTypeAllowed(int32_t type) {
  if (type == eSocketType_bluetooth) {
    ReportRuntimeErrorText("Error: Bluetooth not yet implemented");
    return false;
  }
  // WebSocket sockets need a newer system only on the original platform; ours always has them.
  return true;
}

// A new socket of the type in a fresh slot; -1 after the message when none is free.
int32_t NewSocketSlot(int32_t type) {
  const int32_t slot = AllocSocketSlot();
  if (slot < 0) {
    ReportRuntimeErrorText("Cannot allocate any more sockets");
    return -1;
  }
  auto* s = new zqSocket(type);
  g_SocketTable[slot].socket = s;
  // The socket knows its own index from here on; ConnectAsync returns this m_id to the script.
  s->m_id = slot;
  s->AllocReceiveBuffer(kReceiveBufferSize);
  return slot;
}

void F_CreateSocket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The failure value is stored first, so that each early return below, or an error that unwinds,
  // leaves -1 for the script. The other creators and most senders follow the same pattern.
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  Network_Start();
  const int32_t type = ArgGetInt32(args, 0);
  if (!SocketTypeAllowed(type)) return;
  const int32_t slot = NewSocketSlot(type);
  if (slot < 0) return;
  // A datagram socket needs its system socket at once, since it can send without a connect. Other
  // types keep only the table entry until they connect.
  if (SocketType_IsDatagram(type)) g_SocketTable[slot].socket->CreateSocket();
  RValue_ResultReal(result, slot);
}

void F_CreateSocketExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  Network_Start();
  const int32_t type = ArgGetInt32(args, 0);
  const int32_t port = ArgGetInt32(args, 1);
  if (!SocketTypeAllowed(type)) return;
  const int32_t slot = NewSocketSlot(type);
  if (slot < 0) return;
  zqSocket* s = g_SocketTable[slot].socket;
  s->CreateSocket();
  if (type != eSocketType_stream3) {
    // The value-initialised address is the IPv6 wildcard, so the bind covers all local interfaces.
    // Port 0 lets the system choose a free port.
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(static_cast<uint16_t>(port));
    if (s->Bind(&any, sizeof any) < 0) {
      // Without this the slot would stay taken although the script got -1 and has no index to
      // destroy it by.
      FreeSocket(slot);
      return;
    }
  }
  RValue_ResultReal(result, slot);
}

// Shared body of the two server built-ins, which differ in the raw flag alone. The checks run in a
// fixed order, client count, then type, then WSS, and the slot is taken after them, so refused
// arguments do not use up a table entry.
void CreateServer(RValue& result, RValue* args, bool raw) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  Network_Start();
  const int32_t type = ArgGetInt32(args, 0);
  const int32_t port = ArgGetInt32(args, 1);
  const int32_t maxClients = ArgGetInt32(args, 2);
  if (maxClients > kMaxServerClients) {
    ReportRuntimeError("Maximum number of clients for server must be less than %d on this platform",
                       kMaxServerClients + 1);
    return;
  }
  if (maxClients < 1) {
    ReportRuntimeErrorText("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (!SocketTypeAllowed(type)) return;
  if (type == eSocketType_wss) {
    ReportRuntimeErrorText("Error: WSS not yet implemented");
    return;
  }
  const int32_t slot = AllocSocketSlot();
  if (slot < 0) {
    ReportRuntimeErrorText("Cannot allocate anymore sockets");
    return;
  }
  SocketTableEntry& e = g_SocketTable[slot];
  e.server = new zqServer(raw);
  if (e.server->Init(type, port, maxClients) < 0) {
    delete e.server;
    // Init failed after the slot was taken. Resetting the whole entry, once the server is deleted,
    // makes the slot free again and leaves no dangling pointer in the table. The result is still
    // the -1 from the top.
    e = SocketTableEntry{};
    return;
  }
  e.server->SetId(slot);
  RValue_ResultReal(result, slot);
}

void F_CreateServer(RValue& result, CInstance*, CInstance*, int, RValue* args) { CreateServer(result, args, false); }
void F_CreateServerRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) { CreateServer(result, args, true); }

// The socket a connect built-in names, after its checks; null leaves the preset.
zqSocket* ConnectTarget(int argc, RValue* args, bool checkCount) {
  if (checkCount && argc != 3) {
    ReportRuntimeErrorText("Illegal argument count");
    return nullptr;
  }
  const int32_t index = ArgGetInt32(args, 0);
  if (index < 0) {
    ReportRuntimeErrorText("Illegal socket index");
    return nullptr;
  }
  return ValidSocket(index);
}

void F_Connect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, 0);
  Network_Start();
  SocketMutexLock lock;
  zqSocket* s = ConnectTarget(argc, args, true);
  if (!s) {
    // No socket in that slot: a 0 here would read as connected.
    if (argc == 3 && ArgGetInt32(args, 0) >= 0) RValue_ResultReal(result, -1);
    return;
  }
  // The mode is set before connecting and overwrites whatever an earlier connect on the same
  // socket left. F_SendPacket and F_SendRaw compare it with their own kind to warn about mixed
  // use.
  s->m_raw = false;
  RValue_ResultReal(result, ConnectWrap(s, ArgGetString(args, 1), ArgGetInt32(args, 2), true));
}

// Sets g_network_async_connect for one connect and puts the previous value back.
class AsyncConnectScope {
 public:
  // Saving the old value rather than resetting to false keeps a script's own choice, made with
  // option 1 of network_set_config, intact after the connect.
  AsyncConnectScope() : m_previous(g_network_async_connect) { g_network_async_connect = true; }
  ~AsyncConnectScope() { g_network_async_connect = m_previous; }
  // A copy would write the saved value back a second time, possibly over a newer setting, so
  // copying is ruled out.
  AsyncConnectScope(const AsyncConnectScope&) = delete;
  AsyncConnectScope& operator=(const AsyncConnectScope&) = delete;

 private:
  bool m_previous;
};

// Returns the socket's index when the connect was started, not the connect's own result, so the
// script can match later events to it. The raw variant skips the argument count check.
void ConnectAsync(RValue& result, int argc, RValue* args, bool raw) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  Network_Start();
  zqSocket* s = ConnectTarget(argc, args, !raw);
  if (!s) return;
  const char* host = ArgGetString(args, 1);
  const int32_t port = ArgGetInt32(args, 2);
  // Declared after the lock, so it is destroyed before it: the global flag is back to its old
  // value while SocketMutex is still held.
  AsyncConnectScope async;
  s->m_raw = raw;
  if (ConnectWrap(s, host, port, !raw) >= 0) RValue_ResultReal(result, s->m_id);
}

void F_ConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ConnectAsync(result, argc, args, false);
}
void F_ConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  ConnectAsync(result, argc, args, true);
}

void F_ConnectRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  Network_Start();
  zqSocket* s = ConnectTarget(argc, args, false);
  if (!s) return;
  const char* host = ArgGetString(args, 1);
  const int32_t port = ArgGetInt32(args, 2);
  s->m_raw = true;
  const bool webSocket = s->m_type == eSocketType_ws || s->m_type == eSocketType_wss;
  // WebSocket types go through ConnectWrap even when raw, with its last argument false where the
  // non-raw built-ins pass true. Other types call the socket's Connect directly.
  RValue_ResultReal(result, webSocket ? ConnectWrap(s, host, port, false) : s->Connect(host, port));
}

void F_SendPacket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  zqSocket* s = ValidSocket(ArgGetInt32(args, 0));
  if (!s) return;
  // Mixing the raw and packet calls on a stream earns a console warning and nothing more; the send
  // goes ahead. Datagram sockets are not warned about.
  if (SocketType_IsStream(s->m_type) && s->m_raw)
    NetworkConsole_Print(
        "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  int32_t size = 0;
  IBuffer* b = SendBuffer("network_send_packet", ArgGetInt32(args, 1), ArgGetReal(args, 2), &size);
  if (!b) return;
  const int r = s->m_type == eSocketType_ws ? SendWebSocketPacket(s, b->Data(), size, true, false)
                                            : SendPacketWithHeader(s, b->Data(), size);
  // The count comes from the sending function as it is, so it can include the header: a 2-byte
  // payload on a stream socket gives 14.
  RValue_ResultReal(result, r);
}

// These two are bits, so they can arrive combined. F_SendRaw masks them together to find both the
// forbidden pair and bits that belong to neither.
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;

void F_SendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  // The options are read only when a fourth argument was passed; otherwise they count as 0, which
  // passes all the checks below.
  const int32_t options = argc == 4 ? ArgGetInt32(args, 3) : 0;
  if ((options & (kSendBinary | kSendText)) == (kSendBinary | kSendText))
    ReportRuntimeErrorText("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
  // With options 4 the mask leaves 4 over and this reports; with 3 it leaves nothing. When the
  // report returns, the function carries on and the bytes are still sent.
  if (options & ~(kSendBinary | kSendText)) ReportRuntimeErrorText("network_send_raw() - Invalid 'options' parameter");
  zqSocket* s = ValidSocket(ArgGetInt32(args, 0));
  if (!s) return;
  if (SocketType_IsStream(s->m_type) && !s->m_raw)
    NetworkConsole_Print(
        "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  int32_t size = 0;
  IBuffer* b = SendBuffer("network_send_raw", ArgGetInt32(args, 1), ArgGetReal(args, 2), &size);
  if (!b) return;
  if (s->m_type == eSocketType_ws || s->m_type == eSocketType_wss) {
    RValue_ResultReal(result, SendWebSocketPacket(s, b->Data(), size, false, (options & kSendText) != 0));
    return;
  }
  // Reached by non-WebSocket sockets only, where neither flag has a meaning. With both bits set,
  // the else lets just the binary message through, after the combined-use message from above.
  if (options & kSendBinary)
    ReportRuntimeErrorText("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
  else if (options & kSendText)
    ReportRuntimeErrorText("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
  RValue_ResultReal(result, s->Write(b->Data(), size));
}

void F_SendBroadcast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  SocketMutexLock lock;
  Network_Start();
  const double wanted = ArgGetReal(args, 3);
  const int32_t buffer = ArgGetInt32(args, 2);
  // Checked ahead of the socket lookup, so a bad buffer is reported even when the socket index is
  // bad too. It also means that a null from SendBuffer further down stands for a bad size.
  if (!Buffer_Get(buffer)) {
    ReportRuntimeErrorText("Illegal Buffer ID");
    return;
  }
  zqSocket* s = SocketTable_SocketOrListener(SocketTable_Slot(ArgGetInt32(args, 0)));
  if (!s) return;
  int32_t size = 0;
  IBuffer* b = SendBuffer("network_send_broadcast", buffer, wanted, &size);
  if (!b) return;
  const int r = s->SendBroadcast(ArgGetInt32(args, 1), b->Data(), size);
  // On success the script gets its own payload size, whatever positive count the socket returned;
  // a negative result is passed on unchanged.
  RValue_ResultReal(result, r >= 0 ? size : r);
}

// Takes no lock itself, because Network_SendUDP does so before it touches the table.
void SendUDP(RValue& result, RValue* args, bool withHeader) {
  RValue_ResultReal(result, Network_SendUDP(ArgGetInt32(args, 0), ArgGetString(args, 1), ArgGetInt32(args, 2),
                                            ArgGetInt32(args, 3), ArgGetReal(args, 4), withHeader));
}
void F_SendUDP(RValue& result, CInstance*, CInstance*, int, RValue* args) { SendUDP(result, args, true); }
void F_SendUDPRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) { SendUDP(result, args, false); }

void F_Resolve(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Network_Start();
  char text[64] = {};
  // A failed lookup clears the text again, so the script gets an empty string and not a partly
  // written address.
  if (!Network_ResolveToText(ArgGetString(args, 0), text, sizeof text)) text[0] = '\0';
  RValue_SetString(&result, text);
}

void F_Destroy(RValue&, CInstance*, CInstance*, int, RValue* args) { FreeSocket(ArgGetInt32(args, 0)); }

void F_SetTimeout(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  SocketMutexLock lock;
  zqSocket* s = SocketTable_SocketOrListener(SocketTable_Slot(ArgGetInt32(args, 0)));
  if (s) RValue_ResultReal(result, s->SetTimeouts(ArgGetInt32(args, 1), ArgGetInt32(args, 2)));
}

// Options 2, 3 and 5 act on a socket slot only; on a server slot they report `refusal`.
zqSocket* ConfigSocket(SocketTableEntry* e, const char* refusal) {
  if (!e) return nullptr;
  if (e->server) {
    ReportRuntimeErrorText(refusal);
    return nullptr;
  }
  return e->socket;
}

void F_SetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, 0);
  SocketMutexLock lock;
  const int32_t option = argc > 0 ? ArgGetInt32(args, 0) : -1;
  if (option < 0 || option > 7) {
    ReportRuntimeErrorText("network_set_config : unknown parameter");
    RValue_ResultReal(result, -1);
    return;
  }
  // Options 0 and 1 change globals and read argument 1 as their value. They must be dealt with
  // before the slot lookup below, which reads that same argument as a table index.
  if (option == 0) {
    g_network_connect_timeout = ArgGetInt32(args, 1);
    return;
  }
  if (option == 1) {
    g_network_async_connect = ArgGetBool(args, 1);
    return;
  }
  SocketTableEntry* e = SocketTable_Slot(ArgGetInt32(args, 1));
  switch (option) {
    case 2:
      if (zqSocket* s = ConfigSocket(e, "unable to enable reliable UDP on a server it must be a socket"))
        s->m_reliableUDP = true;
      break;
    case 3:
      if (zqSocket* s = ConfigSocket(e, "unable to disable reliable UDP on a server it must be a socket"))
        s->m_reliableUDP = false;
      break;
    case 4:
      if (zqSocket* s = SocketTable_SocketOrListener(e)) {
        // Zero stays the result unless linger could not be enabled; then the script sees the
        // negative code.
        const int r = s->EnableLinger();
        if (r < 0) RValue_ResultReal(result, r);
      }
      break;
    case 5:
      if (zqSocket* s = ConfigSocket(e, "unable to set WS Protocol on a server it must be a socket"))
        s->m_subProtocol = ArgGetString(args, 2);
      break;
    default:  // 6 and 7: multicast on and off
      if (zqSocket* s = SocketTable_SocketOrListener(e)) s->SetMulticast(option == 6);
      break;
  }
}

}  // namespace

// Callable from outside the script layer, so it takes the lock itself and returns its result
// instead of writing an RValue. It returns -1 for an unknown slot, a refused buffer or size, or a
// slot with nothing to send from.
double Network_SendUDP(int32_t socket, const char* host, int32_t port, int32_t buffer, double wanted,
                       bool withHeader) {
  SocketMutexLock lock;
  SocketTableEntry* e = SocketTable_Slot(socket);
  if (!e) return -1;
  int32_t size = 0;
  IBuffer* b = SendBuffer(withHeader ? "network_send_udp" : "network_send_udp_raw", buffer, wanted, &size);
  if (!b) return -1;
  // The reliable layer applies only to a socket slot with the option on and to the variant with a
  // header. The raw variant and servers fall through to the plain send below.
  if (withHeader && e->socket && e->socket->m_reliableUDP) {
    // The script hears of its payload only: the reliable header is not its bytes.
    const int sent = RelySendPacket(socket, host, port, b->Data(), size);
    if (sent < 0) return sent;
    // If the layer reports kRelyHeaderSize + 8 bytes, the script is told 8. A count that does not
    // go beyond the header is turned into -4.
    return sent > kRelyHeaderSize ? sent - kRelyHeaderSize : -4;
  }
  zqSocket* s = SocketTable_SocketOrListener(e);
  return s ? s->SendUDP(host, port, b->Data(), size, withHeader) : -1;
}

void InitNetworkFunctions() {
  {
    SocketMutexLock lock;
    // The entries are overwritten, not freed, so this must run before any socket or server has
    // been created.
    for (SocketTableEntry& e : g_SocketTable) e = SocketTableEntry{};
  }
  Network_InstallScriptHooks();
  Function_Add("network_create_socket", F_CreateSocket, 1);
  Function_Add("network_create_socket_ext", F_CreateSocketExt, 2);
  Function_Add("network_create_server", F_CreateServer, 3);
  Function_Add("network_create_server_raw", F_CreateServerRaw, 3);
  Function_Add("network_connect", F_Connect, 3);
  Function_Add("network_connect_raw", F_ConnectRaw, 3);
  Function_Add("network_connect_async", F_ConnectAsync, 3);
  Function_Add("network_connect_raw_async", F_ConnectRawAsync, 3);
  Function_Add("network_send_packet", F_SendPacket, 3);
  Function_Add("network_send_raw", F_SendRaw, 3);
  Function_Add("network_send_broadcast", F_SendBroadcast, 3);
  Function_Add("network_send_udp", F_SendUDP, 5);
  Function_Add("network_send_udp_raw", F_SendUDPRaw, 5);
  Function_Add("network_resolve", F_Resolve, 1);
  Function_Add("network_destroy", F_Destroy, 1);
  Function_Add("network_set_timeout", F_SetTimeout, 3);
  // The count is -1 because the options take different numbers of arguments; F_SetConfig looks at
  // argc itself before it reads the option.
  Function_Add("network_set_config", F_SetConfig, -1);
}
