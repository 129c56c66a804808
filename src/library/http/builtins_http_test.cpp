/*
 * Tests the http built-ins from the script call to the delivered event, against a small server on
 * the loopback interface. Each test starts requests through the built-ins, and Finals runs
 * asynchronous passes until the expected final events have come. The Record hook copies each event
 * map into the fixture's list as text, which the tests then compare. The server picks its answer
 * by path, and its slow path holds replies back until Release, so tests can look at transfers
 * still in flight. TearDown stops the client before the server member is destroyed.
 */
#include <cctype>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/LibraryTestSupport.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/http/Http.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"

namespace builtins_http_test {
namespace {

using valuetest::Real;
using valuetest::Text;

// A tiny HTTP/1.1 server on 127.0.0.1: one thread accepting, one per connection, every
// wait bounded.
class LoopbackServer {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back; parallel
  // runs do not collide. The accept thread starts last because it needs the listening socket.
  LoopbackServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 32);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~LoopbackServer() {
    // Both flags come first, so that waiting reads and held slow replies end. The accept thread is
    // joined before the list is walked, since it is the one that adds to it.
    m_stop = true;
    m_release = true;
    m_accept.join();
    for (std::thread& t : m_connections) t.join();
    close(m_listen);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  void Release() { m_release = true; }
  int Requests() const { return m_requests.load(); }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      // The short wait lets the loop see m_stop within about 20 ms even when nobody connects.
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(m_listen, nullptr, nullptr);
      if (c < 0) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_connections.emplace_back([this, c] { Serve(c); });
    }
  }
  // Appends whatever arrives next. False means the peer closed, an error, the server stopping, or
  // 500 waits of 20 ms, about 10 seconds, without data.
  bool ReadSome(int c, std::string& in) {
    for (int i = 0; i < 500 && !m_stop; ++i) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  }
  // Handles one request per connection: reads up to the blank line, then as many body bytes as the
  // length header names, answers and closes.
  void Serve(int c) {
    std::string in;
    while (in.find("\r\n\r\n") == std::string::npos)
      if (!ReadSome(c, in)) return (void)close(c);
    const size_t headEnd = in.find("\r\n\r\n") + 4;
    size_t length = 0;
    const size_t cl = in.find("Content-Length: ");
    // A length counts only if it stands inside the headers, so the same text in a body is ignored.
    // The name and its ": " take 16 characters.
    if (cl != std::string::npos && cl < headEnd) length = std::stoul(in.substr(cl + 16));
    while (in.size() < headEnd + length)
      if (!ReadSome(c, in)) break;
    // Counted once the request has been read and before any reply, so a test can wait for a
    // request to be in the server's hands.
    ++m_requests;
    const std::string method = in.substr(0, in.find(' '));
    const size_t pathStart = in.find(' ') + 1;
    const std::string path = in.substr(pathStart, in.find(' ', pathStart) - pathStart);
    const std::string body = in.substr(headEnd, length);
    std::string header;
    const size_t h = in.find("X-Probe: ");
    if (h != std::string::npos) header = in.substr(h + 9, in.find("\r\n", h) - h - 9);
    std::string cookie;
    // The cookie header is looked for in a lower-case copy, as a client may write its name in any
    // case. Both texts have the same offsets, so k also fits the original.
    std::string lower = in.substr(0, headEnd);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t k = lower.find("\r\ncookie: ");
    // "\r\ncookie: " is 10 characters, so the value starts at k + 10. The search for its end
    // starts at k + 2 to step over the line break that was matched.
    if (k != std::string::npos) cookie = in.substr(k + 10, in.find("\r\n", k + 2) - k - 10);
    std::string out;
    // "X-Test" is sent twice on purpose, to show which value of a repeated header reaches the
    // event.
    auto reply = [&](const char* status, const std::string& content, const char* extra = "") {
      out = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(content.size()) +
            "\r\nX-Test: a\r\nX-Test: b\r\n" + extra + "Connection: close\r\n\r\n" + content;
    };
    if (path == "/ok") {
      reply("200 OK", "hello");
    } else if (path == "/404") {
      reply("404 Not Found", "missing page");
    } else if (path == "/redirect") {
      reply("302 Found", "", "Location: /ok\r\n");
    } else if (path == "/short") {
      // Promises 100 bytes and sends 10 before closing, which libcurl reports as an incomplete
      // transfer.
      out = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b";
    } else if (path == "/echo") {
      reply("200 OK", method + "|" + body + "|" + header);
    } else if (path == "/setcookie") {
      reply("200 OK", "set", "Set-Cookie: kf=1; Path=/\r\n");
    } else if (path == "/cookie") {
      reply("200 OK", "[" + cookie + "]");
    } else if (path == "/slow") {
      // Waits at most 500 times 10 ms, about 5 seconds; the shutdown test's limit of 4 seconds
      // relies on this being longer.
      for (int i = 0; i < 500 && !m_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reply("200 OK", "late");
    } else {
      reply("500 Internal Server Error", "");
    }
    send(c, out.data(), out.size(), MSG_NOSIGNAL);
    shutdown(c, SHUT_WR);
    close(c);
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_release{false};
  std::atomic<int> m_requests{0};
  std::mutex m_mutex;
  std::thread m_accept;
  std::vector<std::thread> m_connections;
};

using Event = std::map<std::string, std::string>;
// Points to the running fixture's list, because the event hook is a plain function. Set in SetUp
// and cleared in TearDown after the hook is removed.
std::vector<Event>* g_events = nullptr;

std::string TextOf(const RValue* v) {
  CTextForm t;
  t.Append(v);
  return t.Text();
}

// Copies everything as text while the event is being fired, so the tests do not depend on the map
// afterwards. The response headers are a second map, reached through the id in the event.
void Record(int32_t subtype) {
  Event e;
  e["subtype"] = std::to_string(subtype);
  const CDS_Map* map = DsMap_Get(Async_GetLoadMap());
  for (HashNode* n = map ? map->FirstNode() : nullptr; n; n = map->NextNode(n)) {
    const DsMapEntry* entry = static_cast<const DsMapEntry*>(n->m_pData);
    e[TextOf(&entry->m_key)] = TextOf(&entry->m_value);
  }
  if (e.count("response_headers")) {
    if (const CDS_Map* headers = DsMap_Get(std::stoi(e["response_headers"]))) {
      RValueHolder k;
      RValue_SetString(k.Get(), "X-Test");
      if (const DsMapEntry* x = headers->Find(k.Get())) e["X-Test"] = TextOf(&x->m_value);
    }
  }
  g_events->push_back(e);
}

class HttpThreaded : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // The static makes registration happen once for the process, however many tests run.
    static const bool registered = [] {
      Builtins_Register_Http();
      return true;
    }();
    (void)registered;
    g_events = &m_events;
    Async_SetEventFire(Record);
  }
  void TearDown() override {
    // The order matters: the workers are joined before Async_FreeAll frees the records they write
    // to, and buffers and maps go last, after the requests that refer to them.
    Http_Shutdown();
    Async_FreeAll();
    Async_SetEventFire(nullptr);
    g_events = nullptr;
    Buffer_FreeAll();
    DsAll_Destroy();
    BuiltinTest::TearDown();
  }
  // Runs asynchronous passes until `count` final events arrived (progress events skipped).
  std::vector<Event> Finals(size_t count) {
    std::vector<Event> out;
    // Up to 1000 passes with 5 ms between them, so a lost event ends as a size mismatch in the
    // test and not as a hang.
    for (int i = 0; i < 1000 && out.size() < count; ++i) {
      ProcessHttpEvents();
      for (Event& e : m_events)
        if (e["status"] != "1") out.push_back(e);
      m_events.clear();
      // The wait is skipped once enough events are in.
      if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
  }
  double Get(const std::string& url) { return Num("http_get", {Text(url.c_str())}); }

  LoopbackServer m_server;
  std::vector<Event> m_events;
};

TEST_F(HttpThreaded, GetDeliversBodyStatusAndHeaders) {
  const double id = Get(m_server.Url("/ok"));
  ASSERT_GE(id, 0);
  std::vector<Event> e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["subtype"], "62");
  RValue idValue = Real(id);
  // The id goes through TextOf as well, so both sides have the same number format.
  EXPECT_EQ(e[0]["id"], TextOf(&idValue));
  EXPECT_EQ(e[0]["status"], "0");
  EXPECT_EQ(e[0]["http_status"], "200");
  EXPECT_EQ(e[0]["result"], "hello");
  EXPECT_EQ(e[0]["url"], m_server.Url("/ok"));
  EXPECT_EQ(e[0]["X-Test"], "a");  // a repeated header keeps its first value
}

TEST_F(HttpThreaded, ErrorsFailuresAndRedirects) {
  // A port nobody listens on.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Closed without having listened, so the port number is real but a connection to it is refused.
  close(s);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";

  struct Case {
    std::string url;
    const char* status;
    const char* httpStatus;
    const char* result;
  };
  const std::vector<Case> cases = {
      {m_server.Url("/404"), "0", "404", "missing page"},
      {m_server.Url("/redirect"), "0", "200", "hello"},
      {m_server.Url("/short"), "-1", "200", "only ten b"},  // cut short: a failure
      {closed, "-1", "200", ""},
  };
  // The cases run one at a time, so the single final event belongs to the URL just requested. The
  // refused connection expects 200 because no response replaced the record's initial status.
  for (const Case& c : cases) {
    ASSERT_GE(Get(c.url), 0);
    std::vector<Event> e = Finals(1);
    ASSERT_EQ(e.size(), 1u) << c.url;
    EXPECT_EQ(e[0]["status"], c.status) << c.url;
    EXPECT_EQ(e[0]["http_status"], c.httpStatus) << c.url;
    EXPECT_EQ(e[0]["result"], c.result) << c.url;
  }
  EXPECT_EQ(Get("ftp://127.0.0.1/x"), -1);
  EXPECT_EQ(Get("HTTP://127.0.0.1/x"), -1);
  // Refused URLs make no record, and the records of the earlier requests are gone after their
  // events.
  EXPECT_EQ(Async_CountRecords(), 0);
}

TEST_F(HttpThreaded, PostAndFullRequests) {
  Num("http_post_string", {Text(m_server.Url("/echo").c_str()), Text("a=1&b=2")});
  std::vector<Event> e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["result"], "POST|a=1&b=2|");

  const int32_t headers = DsMap_Create();
  DsMap_Get(headers)->AddString("X-Probe", 0, "yes");
  DsMap_Get(headers)->AddString("Content-Length", 10, nullptr);
  const int32_t body = Buffer_Create(100, eBuffer_Grow, 1);
  // Writes one digit at a time by stepping into the literal, so the 100 bytes are the ten digits
  // repeated.
  for (int i = 0; i < 100; ++i) Buffer_Get(body)->WriteBlock(eBuffer_U8, "0123456789" + (i % 10), 1);
  Num("http_request", {Text(m_server.Url("/echo").c_str()), Text("PUT"), Real(headers), Real(body)});
  e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["result"], "PUT|0123456789|yes");  // the header's length wins

  // Nothing has been written to this buffer, so the request uses it for the response. It has room
  // for 4 bytes and must grow for the 5 of "hello".
  const int32_t response = Buffer_Create(4, eBuffer_Grow, 1);
  Num("http_request", {Text(m_server.Url("/ok").c_str()), Text("GET"), Real(-1), Real(response)});
  e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  // The buffer's position after the write, starting from 0.
  EXPECT_EQ(e[0]["result"], "5");
  EXPECT_EQ(e[0]["sizeDownloaded"], "5");
  EXPECT_EQ(e[0]["status"], "0");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(response)->Data()), 5), "hello");
  // Shows that the cleanup callback gave back the hold taken when the request was made.
  EXPECT_EQ(Buffer_Get(response)->m_pendingLoads, 0);

  // The process id in the folder name keeps parallel runs from writing to the same file.
  const std::string file = std::string("http_get_file_") + std::to_string(getpid()) + "/page.txt";
  Num("http_get_file", {Text(m_server.Url("/ok").c_str()), Text(file.c_str())});
  e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["status"], "0");
  EXPECT_EQ(e[0]["result"], file);
  int32_t size = 0;
  uint8_t* saved = BufferFile_ReadSave(file.c_str(), &size);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(saved), static_cast<size_t>(size)), "hello");
  MemFree(saved);
  std::remove(file.c_str());
  rmdir(file.substr(0, file.find('/')).c_str());

  EXPECT_EQ(Str("http_get_request_crossorigin", {}), "");
}

TEST_F(HttpThreaded, CookiesGoWithLaterRequestsUnlessTheHeadersNameTheirOwn) {
  ASSERT_GE(Get(m_server.Url("/setcookie")), 0);
  // The first response must be complete before the next request starts, or its cookie might not be
  // in the store yet.
  ASSERT_EQ(Finals(1).size(), 1u);
  ASSERT_GE(Get(m_server.Url("/cookie")), 0);
  std::vector<Event> e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["result"], "[kf=1]");
  const int32_t headers = DsMap_Create();
  // The lower-case name checks that the match ignores case. Without it the stored cookie from
  // above would be sent too.
  DsMap_Get(headers)->AddString("cookie", 0, "own=2");
  Num("http_request", {Text(m_server.Url("/cookie").c_str()), Text("GET"), Real(headers), Text("")});
  e = Finals(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["result"], "[own=2]");
}

TEST_F(HttpThreaded, AtMostEightInFlightTheNinthWaits) {
  for (int i = 0; i < 9; ++i) ASSERT_GE(Get(m_server.Url("/slow")), 0);
  // Stable without waiting, because a worker counts from its start and the server holds every slow
  // reply.
  EXPECT_EQ(Http_RunningCount(), 8);
  ProcessHttpEvents();
  EXPECT_EQ(Http_RunningCount(), 8);
  // The release stays in force, so the ninth request, which starts only when a place is free, is
  // answered without delay.
  m_server.Release();
  std::vector<Event> e = Finals(9);
  ASSERT_EQ(e.size(), 9u);
  for (Event& ev : e) EXPECT_EQ(ev["result"], "late");
  EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpThreaded, ShutdownAbortsRunningTransfers) {
  ASSERT_GE(Get(m_server.Url("/slow")), 0);
  // Waits up to a second for the request to reach the server, so that the abort meets a transfer
  // already waiting for its reply.
  for (int i = 0; i < 200 && m_server.Requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  Http_Shutdown();
  EXPECT_EQ(Http_RunningCount(), 0);
  // Less than the 5 seconds the server holds the reply, so passing shows that the abort ended the
  // transfer and not the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  Async_FreeAll();
  EXPECT_EQ(Async_CountRecords(), 0);
}

}  // namespace
}  // namespace builtins_http_test
