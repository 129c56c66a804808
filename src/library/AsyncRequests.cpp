/*
 * Keeps a linked list of asynchronous requests and turns finished ones into script events.
 * ProcessHttpEvents polls each active record, fires progress events, then unlinks, processes,
 * fires, cleans up and deletes those that have finished. Posted events travel the same path as
 * records that are finished from the start and carry a ready-made map. The "HttpMutex" guards the
 * list and the hook lock guards the maps; where both are needed the mutex is taken first, and the
 * same thread may take it again while holding it.
 */
#include "library/AsyncRequests.h"

#include "library/buffer/BufferTable.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "os/Mutex.h"
#include "runtime/memory/MemoryManager.h"

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
int32_t g_nextId = 0;
int32_t g_asyncLoad = -1;

// The data-structure module's maps; tests may put their own in place.
int32_t DsMaps_CreateFromPairs(int32_t count, const AsyncMapPair* pairs) {
  auto* map = new CDS_Map(256);
  for (int32_t i = 0; i < count; ++i) map->AddString(pairs[i].key, pairs[i].real, pairs[i].text);
  return DsMap_Adopt(map);
}
bool DsMaps_Exists(int32_t map) { return DsMap_Get(map) != nullptr; }
void DsMaps_Destroy(int32_t map) { DsMap_Destroy(map); }
constexpr AsyncMapHooks kDsMaps{DsMaps_CreateFromPairs, DsMaps_Exists, DsMaps_Destroy, DsMutex_Lock, DsMutex_Unlock};
AsyncMapHooks g_maps = kDsMaps;
AsyncEventFire g_fire = nullptr;
AsyncPollWorkers g_pollWorkers = nullptr;
AsyncProgressFn g_progress = nullptr;

// Made on first use, possibly by a worker thread posting an event.
Mutex* HttpMutex() {
  // Initialising a function-local static is thread-safe, so two threads arriving together still
  // share one mutex.
  static Mutex* const made = [] {
    Mutex* m = nullptr;
    Mutex_Init(&m, "HttpMutex");
    return m;
  }();
  return made;
}

struct DsLock {
  DsLock() {
    // Lock and unlock both go through g_maps, so the hooks must not be swapped while a DsLock is
    // alive. Either hook may be null.
    if (g_maps.lock) g_maps.lock();
  }
  ~DsLock() {
    if (g_maps.unlock) g_maps.unlock();
  }
  DsLock(const DsLock&) = delete;
  DsLock& operator=(const DsLock&) = delete;
};

int32_t PostedProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  (void)request;
  const AsyncEventData* d = static_cast<const AsyncEventData*>(userData);
  *mapIndex = d->map;
  return d->subtype;
}

void PostedCleanup(HTTP_REQ_CONTEXT* request) {
  AsyncEventData* d = static_cast<AsyncEventData*>(request->m_pUserData);
  if (!d) return;
  // After normal delivery ProcessHttpEvents has already destroyed the map, hence the check; when
  // Async_FreeAll drops an undelivered event, this is where the map is released.
  if (AsyncMap_Exists(d->map)) AsyncMap_Destroy(d->map);
  if (d->buffer >= 0) Buffer_Free(d->buffer);
  delete d;
  request->m_pUserData = nullptr;
}

void Post(int32_t map, int32_t buffer, int32_t subtype) {
  AsyncEventData* d = new AsyncEventData{map, subtype, buffer};
  // Held across construction and the state change, so no other thread can process the record
  // before it is marked finished. Appending keeps events in the order they were posted.
  MutexLock lock(HttpMutex());
  HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(nullptr, 0, PostedProcess, PostedCleanup, d, true);
  r->m_state = eAsync_Finished;
}

// Caller holds "HttpMutex".
void Unlink(HTTP_REQ_CONTEXT* r) {
  // Walking the links rather than the records lets the head be removed like any other entry.
  for (HTTP_REQ_CONTEXT** p = &g_head; *p; p = &(*p)->m_pNext) {
    if (*p == r) {
      *p = r->m_pNext;
      r->m_pNext = nullptr;
      return;
    }
  }
}

}  // namespace

int32_t* Async_NextIdAddress() { return &g_nextId; }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncProcessFn process, AsyncCleanupFn cleanup,
                                   void* userData, bool append)
    : m_pNext(nullptr),
      m_pData(nullptr),
      m_dataCapacity(capacity > 0 ? capacity : 0),
      m_bytesReceived(0),
      m_contentLength(-1),
      m_pUserData(userData),
      m_pURL(url ? MemStrDup(url) : nullptr),
      m_process(process),
      m_cleanup(cleanup),
      m_poll(nullptr),
      m_active(1),
      m_state(eAsync_Made),
      m_id(0),
      m_httpStatus(200),
      m_responseHeaders(-1),
      m_dialog(0) {
  MutexLock lock(HttpMutex());
  if (m_dataCapacity > 0) {
    m_pData = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(m_dataCapacity), __FILE__, __LINE__, false));
    for (int32_t i = 0; i < m_dataCapacity; ++i) m_pData[i] = 0xFF;
  }
  if (append && g_head) {
    HTTP_REQ_CONTEXT* tail = g_head;
    while (tail->m_pNext) tail = tail->m_pNext;
    tail->m_pNext = this;
  } else {
    m_pNext = g_head;
    g_head = this;
  }
  // Ids are handed out under the lock, so g_nextId is always the id the next record will get.
  m_id = g_nextId++;
  DsLock ds;
  m_responseHeaders = AsyncMap_CreateFromPairs(0, nullptr);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MutexLock lock(HttpMutex());
  if (m_pData) MemFree(m_pData);
  if (m_pURL) MemFree(m_pURL);
  m_pData = nullptr;
  m_pURL = nullptr;
  if (m_responseHeaders >= 0) {
    DsLock ds;
    if (AsyncMap_Exists(m_responseHeaders)) AsyncMap_Destroy(m_responseHeaders);
    m_responseHeaders = -1;
  }
}

void Async_PostMapEvent(int32_t map, int32_t subtype) { Post(map, -1, subtype); }

void Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype) { Post(map, buffer, subtype); }

bool Async_IsDeliveredSubtype(int32_t subtype) {
  // Subtypes 60 to 80 pass, except 65 and 76 to 79: 64 is delivered, 77 is not.
  return subtype >= 60 && subtype <= 80 && subtype != 65 && !(subtype >= 76 && subtype <= 79);
}

void ProcessHttpEvents() {
  // Workers are polled before the locks are taken.
  if (g_pollWorkers) g_pollWorkers();
  MutexLock lock(HttpMutex());
  DsLock ds;
  HTTP_REQ_CONTEXT* r = g_head;
  while (r) {
    if (!r->m_active) {
      r = r->m_pNext;
      continue;
    }
    if (r->m_poll) r->m_poll(r);
    // A record that stays in this state fires event 62 again whenever the loop reaches it.
    if (r->m_state == eAsync_HeadersReceived && r->m_process && g_progress) {
      const int32_t map = g_progress(r);
      if (map >= 0) {
        g_asyncLoad = map;
        if (g_fire) g_fire(62);
        g_asyncLoad = -1;
        if (AsyncMap_Exists(map)) AsyncMap_Destroy(map);
      }
    }
    if (r->m_state != eAsync_Finished) {
      r = r->m_pNext;
      continue;
    }
    // Taken off the list before the event fires, so a script that causes the list to be walked
    // again cannot meet this record.
    Unlink(r);
    int32_t map = -1;
    const int32_t subtype = r->m_process ? r->m_process(r, r->m_pUserData, &map) : 0;
    // A lower subtype fires no event, but its map and record are still released below.
    if (subtype >= 60) {
      g_asyncLoad = map;
      if (g_fire && Async_IsDeliveredSubtype(subtype)) g_fire(subtype);
      g_asyncLoad = -1;
    }
    if (map >= 0 && AsyncMap_Exists(map)) AsyncMap_Destroy(map);
    if (r->m_cleanup) r->m_cleanup(r);
    delete r;
    // Restarting also means that unfinished records before this one are polled again in the same
    // pass.
    r = g_head;  // the event may have changed the list
  }
}

void Async_FreeAll() {
  MutexLock lock(HttpMutex());
  while (HTTP_REQ_CONTEXT* r = g_head) {
    g_head = r->m_pNext;
    r->m_pNext = nullptr;
    if (r->m_process == PostedProcess) PostedCleanup(r);  // owns its map and data
    delete r;
  }
}

int32_t Async_CurrentRequestId() { return g_nextId; }

int32_t Async_CountRecords() {
  MutexLock lock(HttpMutex());
  int32_t n = 0;
  for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->m_pNext) ++n;
  return n;
}

bool Async_WithRequest(int32_t id, void (*fn)(HTTP_REQ_CONTEXT* request, void* user), void* user) {
  MutexLock lock(HttpMutex());
  for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->m_pNext) {
    if (r->m_id != id) continue;
    // The callback runs with the mutex held, and the request is only guaranteed to exist until it
    // returns.
    fn(r, user);
    return true;
  }
  return false;
}

int32_t Async_GetLoadMap() { return g_asyncLoad; }
void Async_SetLoadMap(int32_t map) { g_asyncLoad = map; }

void Async_SetMapHooks(const AsyncMapHooks* hooks) { g_maps = hooks ? *hooks : kDsMaps; }

int32_t AsyncMap_CreateFromPairs(int32_t count, const AsyncMapPair* pairs) {
  return g_maps.createFromPairs ? g_maps.createFromPairs(count, pairs) : -1;
}
// Negative ids mean no map and never reach the hook.
bool AsyncMap_Exists(int32_t map) { return map >= 0 && g_maps.exists && g_maps.exists(map); }
void AsyncMap_Destroy(int32_t map) {
  if (g_maps.destroy && map >= 0) g_maps.destroy(map);
}

void Async_SetEventFire(AsyncEventFire fire) { g_fire = fire; }
void Async_SetWorkerPoll(AsyncPollWorkers poll) { g_pollWorkers = poll; }
void Async_SetProgressBuilder(AsyncProgressFn build) { g_progress = build; }
