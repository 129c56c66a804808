/*
 * Runs HTTP requests on worker threads and hands their outcome back to the main thread. A public
 * call fills a record, and Submit either starts a worker for it or queues it; the worker runs
 * Transfer, whose libcurl callbacks append body bytes and headers to the record and publish
 * progress through atomics. Http_PollThreads copies that progress, joins ended workers, marks
 * their records finished and refills the table from the queue. The worker table, its count and the
 * queue are used only under Lock(), whose first call also sets up libcurl.
 */
#include "library/http/Http.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "library/LibraryConsole.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "os/Mutex.h"
#include "os/Thread.h"
#include "runtime/memory/MemoryManager.h"

namespace {

constexpr int32_t kInitialBlock = 131072;

enum HttpKind { eHttpGet, eHttpPost, eHttpFull };

// The plain fields added here are filled before Thread_Start and belong to the worker until
// Thread_Join; in between, the main thread may touch only the atomics.
struct HttpRecord : HTTP_REQ_CONTEXT {
  HttpRecord(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData)
      : HTTP_REQ_CONTEXT(url, kInitialBlock, process, cleanup, userData, true) {}
  ~HttpRecord() override = default;

  HttpKind kind = eHttpGet;
  std::string method;
  std::string headers;
  std::string body;
  std::string error;
  bool failed = false;
  bool noCookies = false;  // the request names its own cookies: none stored, none added
  std::atomic<bool> abort{false};
  // The worker's view of the state, counters and length; the poll copies them into the
  // record on the main thread, which alone reads and writes the record's fields.
  std::atomic<int32_t> liveState{eAsync_Made};
  std::atomic<int32_t> liveReceived{0};
  std::atomic<int32_t> liveLength{-1};
  int32_t received = 0;  // worker only
  CURL* curl = nullptr;
  ThreadRecord thread;
};

// Pairs a running record with its end flag. StartLocked allocates it, and whoever joins the thread
// deletes it, not the worker itself.
struct Worker {
  HttpRecord* record;
  std::atomic<bool> ended{false};
};

// Slots 0 to g_running - 1 are filled without gaps and the rest are null, so the count is enough
// to walk the table.
Worker* g_workers[kHttpMaxWorkers] = {};
int32_t g_running = 0;
std::deque<HttpRecord*> g_waiting;
std::atomic<bool> g_logErrors{false};
std::string g_caFile;

// One cookie store for every request of the process (as the platform's session keeps one):
// a response's cookies go with the later requests to that site.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];
// libcurl calls this pair around its use of the shared cookies, because handles on several worker
// threads read and change them at once.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) noexcept { g_shareLocks[data].lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) noexcept { g_shareLocks[data].unlock(); }
// Built once and kept for the life of the process. A null result makes Transfer run without a
// cookie engine.
CURLSH* CookieShare() {
  static CURLSH* const share = [] {
    CURLSH* s = curl_share_init();
    if (!s) return s;
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return share;
}

// Returns the mutex without taking it. The static initialiser runs once even if several threads
// arrive together, so curl_global_init is done before a worker can exist.
Mutex* Lock() {
  static Mutex* const made = [] {
    Mutex* m = nullptr;
    Mutex_Init(&m, "HttpWorkers");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CookieShare();
    return m;
  }();
  return made;
}

void StoreState(HTTP_REQ_CONTEXT* r, int32_t state) { r->m_state = state; }

// ---------------------------------------------------------------- libcurl callbacks: C code paths only, nothing may throw through them

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
  HttpRecord* r = static_cast<HttpRecord*>(user);
  const size_t n = size * count;
  // A count other than n makes libcurl end the transfer with a write error, so 0 serves for an
  // abort, an oversized body and a failed allocation alike.
  if (r->abort.load(std::memory_order_relaxed)) return 0;
  // The first body chunk marks the headers as received; a response without a body does not reach
  // this state.
  if (r->liveState.load(std::memory_order_relaxed) != eAsync_HeadersReceived) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(r->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    r->liveLength.store(length >= 0 && length < 0x7FFFFFFF ? static_cast<int32_t>(length) : -1);
    r->liveState.store(eAsync_HeadersReceived);
  }
  const int64_t received = r->received;
  // The extra byte is for the closing zero. The sum is made in 64 bits so that it cannot wrap
  // before the limit check.
  const int64_t need = received + static_cast<int64_t>(n) + 1;
  if (need > 0x7FFFFFFF) return 0;  // more than a record holds: the transfer fails
  if (need > r->m_dataCapacity) {
    // Growing by half keeps reallocations few: from 131072, a need of 150000 gives 131072 + 65536
    // + 1 = 196609. The + 1 keeps the loop moving from a capacity of 0 or 1.
    int64_t capacity = r->m_dataCapacity;
    while (capacity < need) capacity += capacity / 2 + 1;
    // The capped value still covers need, which was checked against the same limit above.
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    // The block may move, so the main thread must not hold on to m_pData while the worker runs.
    void* grown = MemRealloc(r->m_pData, static_cast<size_t>(capacity), __FILE__, __LINE__);
    if (!grown) return 0;
    r->m_pData = static_cast<uint8_t*>(grown);
    r->m_dataCapacity = static_cast<int32_t>(capacity);
  }
  std::memcpy(r->m_pData + received, data, n);
  r->m_pData[received + static_cast<int64_t>(n)] = 0;
  r->received = static_cast<int32_t>(received + static_cast<int64_t>(n));
  r->liveReceived.store(r->received, std::memory_order_release);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
  HttpRecord* r = static_cast<HttpRecord*>(user);
  const size_t n = size * count;
  try {
    // libcurl passes the line by length, without a closing zero and with its line end still
    // attached.
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Held to the end of the block, because the map pointer is used on the worker while the main
    // thread may work on the registry.
    DsMutexScope ds;
    CDS_Map* map = DsMap_Get(r->m_responseHeaders);
    if (!map) return n;
    if (line.compare(0, 5, "HTTP/") == 0) {
      map->Clear();  // a new response (after a redirect): only the last one's headers count
      return n;
    }
    const size_t colon = line.find(": ");
    // Skips lines that name nothing, such as the empty one that ends the headers. "Content-Type:
    // text/html" has its colon at 12, so the value starts at 14.
    if (colon == std::string::npos || colon == 0) return n;
    RValueHolder k, v;
    RValue_SetString(k.Get(), line.substr(0, colon).c_str());
    RValue_SetString(v.Get(), line.substr(colon + 2).c_str());
    map->Add(k.Get(), v.Get());
  } catch (...) {
    // Differs from n, so the transfer fails rather than deliver an incomplete header map.
    return 0;
  }
  return n;
}

// libcurl calls this even while no data arrives, which lets an abort end a stalled transfer; a
// non-zero result stops it.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<HttpRecord*>(user)->abort.load(std::memory_order_relaxed) ? 1 : 0;
}

// Keeps the text of the first error; later ones only set the flag again. A transfer stopped by
// Http_Shutdown thus keeps the message libcurl gave for it.
void RecordError(HttpRecord* r, const char* call, const char* message) {
  r->failed = true;
  if (r->error.empty()) r->error = std::string(call) + ": " + message + "\n";
}

void Transfer(HttpRecord* r) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    RecordError(r, "curl_easy_init", "no handle");
    return;
  }
  r->curl = curl;
  // The handle writes here, so the buffer must outlive it: curl_easy_cleanup runs before this
  // frame ends.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, r->m_pURL);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps libcurl from using signals for its timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!g_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kilnforge HTTP");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, r);
  if (!r->noCookies && CookieShare()) {
    curl_easy_setopt(curl, CURLOPT_SHARE, CookieShare());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  }
  if (r->kind == eHttpPost) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  } else if (r->kind == eHttpFull) {
    size_t start = 0;
    while (start < r->headers.size()) {
      // A last line without CR LF is taken too: in "A: 1\r\nB: 2" the lines end at 4 and 10, and
      // start goes 0, 6, 12, past the size of 10.
      size_t end = r->headers.find("\r\n", start);
      if (end == std::string::npos) end = r->headers.size();
      const std::string line = r->headers.substr(start, end - start);
      // The length of what is sent is libcurl's to write.
      if (!line.empty() && strncasecmp(line.c_str(), "Content-Length:", 15) != 0)
        headers = curl_slist_append(headers, line.c_str());
      start = end + 2;
    }
    // Replaces only the method word; the options below decide whether a body is sent, so a PUT
    // with a body also goes through the POST fields.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->method.c_str());
  }
  if (r->kind == eHttpPost || (r->kind == eHttpFull && (!r->body.empty() || r->method == "POST"))) {
    // The explicit size lets the body hold zero bytes. libcurl does not copy the data, so r->body
    // must stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r->body.data());
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  r->liveState.store(r->kind == eHttpFull && r->method == "POST" ? eAsync_PostSent : eAsync_Sent);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Without any response the status is 0, and the record keeps its initial value.
  if (status > 0) r->m_httpStatus = static_cast<int32_t>(status);
  if (code != CURLE_OK) RecordError(r, "curl_easy_perform", errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
  curl_slist_free_all(headers);
  r->curl = nullptr;
  curl_easy_cleanup(curl);
}

void WorkerMain(ThreadRecord* thread) {
  Worker* w = static_cast<Worker*>(thread->data);
  Transfer(w->record);
  // The worker's last access to w: from here on the poll may join the thread and delete it.
  w->ended.store(true, std::memory_order_release);
}

// The worker's progress as the main thread sees it.
void Mirror(HttpRecord* r) {
  r->m_bytesReceived = r->liveReceived.load(std::memory_order_acquire);
  r->m_contentLength = r->liveLength.load();
  r->m_state = r->liveState.load();
}

int32_t ProgressMap(HTTP_REQ_CONTEXT* request) {
  const AsyncMapPair pairs[] = {
      {"id", static_cast<double>(request->m_id), nullptr},
      {"status", 1, nullptr},
      {"url", 0, request->m_pURL ? request->m_pURL : ""},
      {"contentLength", static_cast<double>(request->m_contentLength), nullptr},
      {"sizeDownloaded", static_cast<double>(request->m_bytesReceived), nullptr},
  };
  return AsyncMap_CreateFromPairs(5, pairs);
}

// Under the lock. False when the table is full.
bool StartLocked(HttpRecord* r) {
  if (g_running >= kHttpMaxWorkers) return false;
  Worker* w = new Worker{r};
  // A failed start is settled at once as a finished, failed record. It takes no slot, and the true
  // result keeps Submit from queueing it.
  if (!Thread_Start(&r->thread, WorkerMain, w, "HttpWorker", kThreadPriorityNormal)) {
    LibraryConsole_Print("HttpError:Create Http Thread: failed\n");
    delete w;
    RecordError(r, "Create Http Thread", "failed");
    StoreState(r, eAsync_Finished);
    return true;
  }
  g_workers[g_running++] = w;
  return true;
}

int32_t Submit(HttpRecord* r) {
  static const bool installed = [] {
    Async_SetWorkerPoll(Http_PollThreads);
    Async_SetProgressBuilder(ProgressMap);
    return true;
  }();
  (void)installed;
  const int32_t id = r->m_id;
  MutexLock lock(Lock());
  if (!StartLocked(r)) {
    StoreState(r, r->kind == eHttpGet ? eAsync_GetWaiting : r->kind == eHttpPost ? eAsync_PostWaiting
                                                                                   : eAsync_FullWaiting);
    g_waiting.push_back(r);
  }
  return id;
}

}  // namespace

int32_t HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData) {
  if (!url) return -1;
  // Only makes sure the set-up has run before the record is made; the mutex is taken in Submit.
  Lock();
  HttpRecord* r = new HttpRecord(url, process, cleanup, userData);
  return Submit(r);
}

int32_t HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData) {
  if (!url) return -1;
  Lock();
  HttpRecord* r = new HttpRecord(url, process, cleanup, userData);
  r->kind = eHttpPost;
  r->body = body ? body : "";
  return Submit(r);
}

int32_t HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                     AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData, int32_t bodyLength,
                     bool noCookies) {
  if (!url) return -1;
  Lock();
  HttpRecord* r = new HttpRecord(url, process, cleanup, userData);
  r->kind = eHttpFull;
  r->noCookies = noCookies;
  r->method = method && *method ? method : "GET";
  r->headers = headers ? headers : "";
  if (body) {
    const char* bytes = static_cast<const char*>(body);
    // The bytes are copied, so the caller's body may change or go away once this returns.
    r->body = bodyLength < 0 ? std::string(bytes) : std::string(bytes, static_cast<size_t>(bodyLength));
  }
  return Submit(r);
}

void Http_PollThreads() {
  MutexLock lock(Lock());
  for (int32_t i = 0; i < g_running;) {
    Worker* w = g_workers[i];
    if (!w->ended.load(std::memory_order_acquire)) {
      Mirror(w->record);
      ++i;
      continue;
    }
    // The join makes the worker's plain fields, such as error, readable here, and must come before
    // w is deleted.
    Thread_Join(&w->record->thread);
    Mirror(w->record);
    if (!w->record->error.empty() && g_logErrors.load()) LibraryConsole_Print("HttpError:%s\n", w->record->error.c_str());
    // Must follow Mirror, which copies the live state; the worker does not set that one to
    // finished.
    StoreState(w->record, eAsync_Finished);
    delete w;
    // The last entry fills the gap, and i stays put so that entry is looked at next: with three
    // workers and i = 0, entry 2 moves to 0 and slot 2 becomes null.
    g_workers[i] = g_workers[--g_running];
    g_workers[g_running] = nullptr;
    // A record whose thread cannot start takes no slot, so the loop goes on to the next one
    // waiting.
    while (!g_waiting.empty() && g_running < kHttpMaxWorkers) {
      HttpRecord* next = g_waiting.front();
      g_waiting.pop_front();
      StoreState(next, eAsync_Made);
      StartLocked(next);
    }
  }
}

void Http_Shutdown() {
  MutexLock lock(Lock());
  // All flags are set before the first join, so the transfers wind down together and not one after
  // another.
  for (int32_t i = 0; i < g_running; ++i) g_workers[i]->record->abort.store(true);
  for (int32_t i = 0; i < g_running; ++i) {
    Thread_Join(&g_workers[i]->record->thread);
    Mirror(g_workers[i]->record);
    RecordError(g_workers[i]->record, "Http_Shutdown", "aborted");
    StoreState(g_workers[i]->record, eAsync_Finished);
    delete g_workers[i];
    g_workers[i] = nullptr;
  }
  g_running = 0;
  g_waiting.clear();
}

int32_t Http_RunningCount() {
  MutexLock lock(Lock());
  return g_running;
}

// Meaningful once the record has finished, as the worker sets the flag without a lock. Null, or a
// record of another type, counts as failed.
bool Http_RequestFailed(const HTTP_REQ_CONTEXT* request) {
  const HttpRecord* r = dynamic_cast<const HttpRecord*>(request);
  return !r || r->failed;
}

const char* Http_ErrorText(const HTTP_REQ_CONTEXT* request) {
  const HttpRecord* r = dynamic_cast<const HttpRecord*>(request);
  return r ? r->error.c_str() : "";
}

void Http_SetLogErrors(bool on) { g_logErrors.store(on); }

void Http_SetCertificateFile(const char* path) {
  MutexLock lock(Lock());
  g_caFile = path ? path : "";
}
