/*
 * Opens outgoing connections for plain and WebSocket sockets and follows them through an optional
 * handshake. ConnectWrap starts the attempt and either waits for its outcome or, with
 * g_network_async_connect set, returns at once. In that case UpdateConnection has to be called
 * repeatedly: it polls the pending connect, then the handshake, and posts the result as an event.
 * The two share the socket's pending flags, handshake step and start time, from which the connect
 * timeout is measured.
 */
#include "network/Connect.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"
#include "network/WebSocketClient.h"

#include <poll.h>

#include <string>

namespace {

bool IsWebSocket(const zqSocket* s) { return s->m_type == eSocketType_ws || s->m_type == eSocketType_wss; }

// Undoes a connect that failed on its way: no handle, no client.
void Abandon(zqSocket* s) {
  // Clearing the pending flag matters: UpdateConnection treats a pending socket without a client
  // as failed and would post a second failure.
  s->DestroyWebSocketClient();
  s->m_webSocketConnectPending = false;
  s->Close();
}

}  // namespace

// Returns a negative value on failure. 0 means connected in synchronous mode, but only started in
// asynchronous mode, where the outcome comes later as an event. For WebSocket types, text is a URL
// and a port of 0 keeps the URL's own.
int ConnectWrap(zqSocket* s, const char* text, int port, bool handshake) {
  const bool webSocket = IsWebSocket(s);
  if (webSocket) {
    WebSocketURL url;
    if (!ParseWebSocketURL(text ? text : "", s->m_type == eSocketType_wss, &url, nullptr)) {
      NetworkConsole_Print("Unable to parse WebSocket URL '%s'\n", text ? text : "");
      return -1;
    }
    if (s->m_type == eSocketType_wss && !url.secure) {
      NetworkConsole_Print("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
      // Port 80 moves to 443 along with the change to a secure URL, while a port such as 8080
      // stays as it is.
      url.secure = 1;
      if (url.port == 80) url.port = 443;
    }
    // Applied after the upgrade, so a port passed by the caller wins: 80 given here stays 80 even
    // on a wss socket.
    if (port != 0) url.port = static_cast<uint16_t>(port);
    s->m_webSocketURL = url;
    s->m_port = url.port;
  }
  s->m_handshakeWanted = handshake;
  s->m_connectStart = Network_Now();
  if (webSocket) {
    // A client from an earlier attempt is destroyed before its pointer is replaced.
    s->DestroyWebSocketClient();
    s->m_webSocketClient = WebSocketClient_Create(s->m_id, s->m_webSocketURL, s->m_subProtocol);
    s->m_webSocketConnectPending = true;
  } else {
    const int r = s->Connect(text, port);
    if (r != 0) {
      // Callers can rely on a negative result: an error of 5 becomes -1, while -3 is passed on
      // unchanged.
      const int result = r < 0 ? r : -1;
      NetworkConsole_Print("Socket ConnectWrap failed error:%d\n", result);
      return result;
    }
  }
  if (g_network_async_connect) {
    NetworkConsole_Print("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                         handshake ? 1 : 0, s->m_id);
    return 0;
  }
  if (webSocket) {
    NetworkConsole_Print("Socket(%d): Waiting for synchronous connection to %s to complete...\n", s->m_id,
                         s->m_webSocketURL.host.c_str());
    int r = 0;
    // Servers of this process are polled while waiting, so that they can answer.
    while (Network_Now() - s->m_connectStart <= static_cast<int64_t>(g_network_connect_timeout) * 1000) {
      // Waits in slices of 50 so that the servers get a turn in between. r is still 0 if the time
      // runs out.
      r = s->m_webSocketClient->WaitForConnection(50);
      Network_PollServers();
      if (r != 0) break;
    }
    // Cleared on success too, as the outcome is returned from here and UpdateConnection must not
    // report it again as an event.
    s->m_webSocketConnectPending = false;
    // Anything but 1 is a failure, which covers both a refused connection and the timeout.
    if (r != 1) {
      s->DestroyWebSocketClient();
      return -1;
    }
  }
  if (handshake) {
    s->m_handshakeStep = 0;
    for (;;) {
      // 0 means that the handshake failed and 2 that it is complete; other values ask for another
      // round.
      const int r = ProcessKFSHandshake(s);
      if (r == 0) {
        Abandon(s);
        return -1;
      }
      if (r == 2) break;
      Network_PollServers();
      if (s->m_handle != kInvalidSocket) {
        pollfd p{s->m_handle, POLLIN, 0};
        poll(&p, 1, 1);  // the next handshake bytes, or a moment for the servers
      }
    }
  }
  NetworkConsole_Print("Socket(%d): Synchronous connection completed\n", s->m_id);
  return 0;
}

// Advances a pending connection by one step without waiting for it. The blocks are in order of
// progress, so a connect that completes in this call also takes its first handshake step in it.
// Success is not posted before a wanted handshake is complete.
void zqSocket::UpdateConnection() {
  const int64_t now = Network_Now();
  // The timeout is multiplied by 1000 to match the clock's unit, and widened first so that the
  // product cannot overflow an int.
  const bool timedOut = now - m_connectStart > static_cast<int64_t>(g_network_connect_timeout) * 1000;
  if (m_connectPending) {
    const int r = PollConnect();
    if (r == 0) {
      if (timedOut) {
        NetworkConsole_Print("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_id,
                             static_cast<long long>(m_connectStart), static_cast<long long>(now));
        m_connectPending = false;
        Close();
        Network_PostConnectResultEvent(m_id, false);
      }
      return;
    }
    m_connectPending = false;
    // Returns after the failure event, so the blocks below cannot act on the closed socket.
    if (r < 0) {
      Close();
      Network_PostConnectResultEvent(m_id, false);
      return;
    }
    if (m_handshakeWanted) {
      m_handshakeStep = 0;
      m_handshakeInProgress = true;
    } else {
      Network_PostConnectResultEvent(m_id, true);
    }
  }
  if (m_webSocketConnectPending) {
    // A missing client counts as a failed connection, so the flag is cleared and the script gets
    // its event instead of waiting on.
    const int r = m_webSocketClient ? m_webSocketClient->PollConnection() : 2;
    // The timeout applies only while the result is still open; a connection that completes in a
    // late call is accepted.
    if (r == 0 && timedOut) {
      NetworkConsole_Print("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_id,
                           static_cast<long long>(m_connectStart), static_cast<long long>(now));
      DestroyWebSocketClient();
      m_webSocketConnectPending = false;
      Network_PostConnectResultEvent(m_id, false);
    } else if (r == 1) {
      m_webSocketConnectPending = false;
      if (m_handshakeWanted) {
        m_handshakeStep = 0;
        m_handshakeInProgress = true;
      } else {
        Network_PostConnectResultEvent(m_id, true);
      }
    } else if (r == 2) {
      DestroyWebSocketClient();
      m_webSocketConnectPending = false;
      Network_PostConnectResultEvent(m_id, false);
    }
  }
  if (m_handshakeInProgress) {
    // Any result other than 0 or 2 leaves the flag set, and the next call carries on from the
    // stored step.
    const int r = ProcessKFSHandshake(this);
    if (r == 0) {
      Abandon(this);
      m_handshakeInProgress = false;
      Network_PostConnectResultEvent(m_id, false);
    } else if (r == 2) {
      Network_PostConnectResultEvent(m_id, true);
      m_handshakeInProgress = false;
    }
  }
}
