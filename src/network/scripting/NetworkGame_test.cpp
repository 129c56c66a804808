// A whole game over loopback: one runner process holds a server and a client, the frame step
// polls them, and the Networking event of an instance answers what arrives in async_load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "network/NetworkTestSupport.h"
#include "network/Server.h"
#include "network/SocketTable.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace NetworkGame_test {

// State shared by the two event functions and the test. The ids start at -1, which is no valid
// slot and so means "not yet".
struct GameRun {
  double server = -1, client = -1, accepted = -1;
  std::vector<std::string> log;  // what the Networking event saw, in order
  std::string atServer, atClient;
  bool ended = false;
};
GameRun g_run;

// Gives -999 when the map is missing, the key is absent or the value is not a real. The lock is
// held until the value has been read, because the entry found belongs to the map. The key is only
// a temporary for the lookup and is destroyed before returning.
double Number(int32_t map, const char* key) {
  DsMutexScope ds;
  CDS_Map* m = DsMap_Get(map);
  RValue k;
  RValue_ConstructString(&k, key);
  const DsMapEntry* e = m ? m->Find(&k) : nullptr;
  RValue_Destroy(&k);
  return e && RValue_GetKind(&e->m_value) == VALUE_REAL ? e->m_value.m_real : -999;
}

// Copies the used bytes out, so the text outlives the event's buffer. An index with no buffer
// gives an empty text.
std::string Bytes(int32_t buffer) {
  IBuffer* b = Buffer_Get(buffer);
  return b ? std::string(reinterpret_cast<const char*>(b->Data()), static_cast<size_t>(b->m_usedSize)) : "";
}

// A buffer holding the text, sent as one packet.
void SendText(double socket, const char* text) {
  const int32_t b = Buffer_Create(static_cast<int32_t>(std::strlen(text)), eBuffer_Fixed, 1);
  std::memcpy(Buffer_Get(b)->Data(), text, std::strlen(text));
  RValue r = gametest::Call("network_send_packet", {gametest::Real(socket), gametest::Real(b),
                                                    gametest::Real(static_cast<double>(std::strlen(text)))});
  // The send's return value goes into the log, header included: "hello server" is 12 bytes, and
  // with 12 of header the entry reads "sent 24".
  g_run.log.push_back("sent " + std::to_string(static_cast<int>(r.m_real)));
  RValue_Destroy(&r);
  gametest::Call("buffer_delete", {gametest::Real(b)});
}

void Probe_Step(CInstance*, CInstance*) {
  // The step runs every frame, but the setup is done once. A server that could not be created
  // leaves a negative id, so the next frame tries again.
  if (g_run.server >= 0) return;
  RValue server = gametest::Call("network_create_server", {gametest::Real(0), gametest::Real(0), gametest::Real(4)});
  g_run.server = server.m_real;
  if (g_run.server < 0) return;
  // The server was asked for port 0, so the port the client needs is read from the listening
  // socket.
  const int port = network_test::LocalPort(g_SocketTable[static_cast<int>(g_run.server)].server->m_socket->m_handle);
  RValue client = gametest::Call("network_create_socket", {gametest::Real(0)});
  g_run.client = client.m_real;
  RValue r = gametest::Call("network_connect_async",
                            {gametest::Real(g_run.client), gametest::Text("127.0.0.1"), gametest::Real(port)});
  // Logs 1 when the asynchronous connect hands back the client's own id, which means that it was
  // started.
  g_run.log.push_back("connecting " + std::to_string(r.m_real == g_run.client));
}

// Each event triggers the next step of the exchange: the connect result sends the greeting, the
// server's data sends the reply, the client's data destroys the client, and the disconnect ends
// the game.
void Probe_Networking(CInstance*, CInstance*) {
  const int32_t map = Async_GetLoadMap();
  const int type = static_cast<int>(Number(map, "type"));
  switch (type) {
    case 1:
      // Kept for the later cases, which compare against it to recognise data and the disconnect of
      // this connection.
      g_run.accepted = Number(map, "socket");
      g_run.log.push_back("connect");
      break;
    case 4:
      g_run.log.push_back("connect result " + std::to_string(static_cast<int>(Number(map, "succeeded"))));
      SendText(g_run.client, "hello server");
      break;
    case 3: {
      const std::string bytes = Bytes(static_cast<int32_t>(Number(map, "buffer")));
      const double id = Number(map, "id");
      // Both ends live in one process and share this handler, so the id alone tells which end
      // received the data.
      if (id == g_run.accepted) {
        g_run.atServer = bytes;
        g_run.log.push_back("data at server");
        SendText(g_run.accepted, "hello client");
      } else if (id == g_run.client) {
        g_run.atClient = bytes;
        g_run.log.push_back("data at client");
        // Destroying the client makes the server's side raise the type 2 event, the only way this
        // game ends before its frames run out.
        gametest::Call("network_destroy", {gametest::Real(g_run.client)});
      }
      break;
    }
    case 2:
      g_run.log.push_back("disconnect " + std::to_string(Number(map, "socket") == g_run.accepted));
      g_run.ended = true;
      gametest::CallBuiltin("game_end");
      break;
    default:
      // An unexpected type is logged so that the comparison of the whole log fails and shows its
      // number.
      g_run.log.push_back("unknown " + std::to_string(type));
  }
}

// These names must match the ones given to OneProbeGame below, which is how the game's events find
// the functions. As globals they are registered before the test body runs.
CCompiledRegistration g_step("kfl_NetworkGame_Probe_Step", Probe_Step);
CCompiledRegistration g_networking("kfl_NetworkGame_Probe_Networking", Probe_Networking);

TEST(NetworkGame, AServerAndAClientInOneRunnerExchangeBuffersBothWays) {
  DataFile::GameData g = gametest::OneProbeGame(
      "networkgame", {{DataFile::Objt::kEventStep, 0, "kfl_NetworkGame_Probe_Step"},
                      {DataFile::Objt::kEventOther, 68, "kfl_NetworkGame_Probe_Networking"}});
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("networkgame"));
  // Clears what an earlier run in the same process left; a server id still set would make the step
  // skip its setup.
  g_run = GameRun{};
  // The clock is fixed, so frames follow each other without waiting; the game ends itself long
  // before the frame count runs out.
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "3000", "-fixedclock", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_TRUE(g_run.ended);
  EXPECT_EQ(g_run.atServer, "hello server");
  EXPECT_EQ(g_run.atClient, "hello client");
  // The client's result and the server's accept come in the same poll; either may be first.
  ASSERT_GE(g_run.log.size(), 3u);
  if (g_run.log[1] != "connect") std::swap(g_run.log[1], g_run.log[2]);
  // Both texts are 12 bytes long, so both sends log 24. Comparing the entire log also rules out
  // repeated or extra events.
  EXPECT_EQ(g_run.log, (std::vector<std::string>{"connecting 1", "connect", "connect result 1", "sent 24",
                                                 "data at server", "sent 24", "data at client", "disconnect 1"}));
  // Shut-down freed every slot.
  for (const SocketTableEntry& e : g_SocketTable) EXPECT_FALSE(e.inUse);
}

}  // namespace NetworkGame_test
