// Lock order under threads: the poll takes "SocketMutex" and then "DsMutex" for every event
// it raises, while other threads send, create and free sockets, use maps on their own and run
// the asynchronous pass; the thread sanitizer reports any order that could deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "network/NetworkTestSupport.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/scripting/NetScriptTestSupport.h"

namespace NetworkThreaded_test {

using namespace netscript_test;

std::atomic<int> g_delivered{0};

void CountDelivered(int32_t subtype) {
  if (subtype != kNetworkingEventSubtype) return;
  // The pass holds "DsMutex" here; reading the map and its buffer takes no network lock.
  const int32_t map = Async_GetLoadMap();
  DsMutexScope ds;
  if (DsMap_Get(map)) g_delivered.fetch_add(1, std::memory_order_relaxed);
}

using NetworkThreaded = NetScriptFixture;

TEST_F(NetworkThreaded, ThePollTakesSocketMutexBeforeDsMutexWhileOthersSendAndUseMaps) {
  Async_SetEventFire(CountDelivered);
  g_delivered = 0;
  const double receiver = CallReal("network_create_socket_ext", {N(1), N(0)});
  const double sender = CallReal("network_create_socket", {N(1)});
  ASSERT_GE(receiver, 0);
  const int port = network_test::LocalPort(g_SocketTable[static_cast<int>(receiver)].socket->m_handle);
  const int32_t buffer = Buffer_Create(16, eBuffer_Fixed, 1);
  std::memset(Buffer_Get(buffer)->Data(), 'x', 16);

  constexpr int kDatagrams = 200;
  std::atomic<bool> sent{false};
  std::atomic<int> sentCount{0};
  std::thread sends([&] {
    for (int i = 0; i < kDatagrams; ++i) {
      if (Network_SendUDP(static_cast<int32_t>(sender), "127.0.0.1", port, buffer, 16, true) > 0) ++sentCount;
      // Slots come and go beside the sends.
      const double extra = CallReal("network_create_socket", {N(0)});
      Call("network_destroy", {N(extra)});
      if (i % 16 == 0) usleep(500);
    }
    sent = true;
  });
  std::thread maps([&] {
    while (!sent.load()) {
      int32_t map = -1;
      {
        DsMutexScope ds;
        map = DsMap_CreateFromPairs(0);
        DsMap_AddRealByIndex(map, "n", 1);
      }
      DsMap_Destroy(map);
      ProcessHttpEvents();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!sent.load() || g_delivered.load() < sentCount.load()) && std::chrono::steady_clock::now() < deadline) {
    ProcessNetworking();
    if (sent.load()) ProcessHttpEvents();
    usleep(200);
  }
  sends.join();
  maps.join();
  ProcessNetworking();
  ProcessHttpEvents();
  EXPECT_EQ(sentCount.load(), kDatagrams);
  // Loopback datagrams are not lost while the receive queue has room.
  EXPECT_EQ(g_delivered.load(), kDatagrams);
  Buffer_Free(buffer);
}

}  // namespace NetworkThreaded_test
