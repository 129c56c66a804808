#pragma once
// The asynchronous request list: work that finishes outside the frame becomes a record
// here, and once per frame the asynchronous pass turns each finished record into an Other
// event with its map in `async_load`. The list is changed only under "HttpMutex".
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Returns the Other-event subtype (below 60: nothing is delivered) and stores the map.
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncPollFn = void (*)(HTTP_REQ_CONTEXT* request);

enum AsyncState : int32_t {
  eAsync_Made = 1,
  eAsync_HeadersReceived = 3,
  eAsync_Sent = 5,
  eAsync_PostSent = 6,
  eAsync_Finished = 7,
  eAsync_PostWaiting = 8,
  eAsync_GetWaiting = 9,
  eAsync_FullWaiting = 10,
};

struct HTTP_REQ_CONTEXT {
  // Links the record at the tail (append and a non-empty list) or at the head, takes the
  // next id and makes its response-headers map.
  HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData,
                   bool append);
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* m_pNext;
  uint8_t* m_pData;
  int32_t m_dataCapacity;
  int32_t m_bytesReceived;
  int32_t m_contentLength;
  void* m_pUserData;
  char* m_pURL;
  AsyncProcessFn m_process;
  AsyncCleanupFn m_cleanup;
  AsyncPollFn m_poll;
  int32_t m_active;
  int32_t m_state;
  int32_t m_id;
  int32_t m_httpStatus;
  int32_t m_responseHeaders;
  int32_t m_dialog;
};

// User data of a posted event.
struct AsyncEventData {
  int32_t map;
  int32_t subtype;
  int32_t buffer;
};

void Async_PostMapEvent(int32_t map, int32_t subtype);
// The id the next request record gets (native extensions read it through the service table).
int32_t* Async_NextIdAddress();
// As Async_PostMapEvent; the buffer (when not negative) is freed after the event.
void Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype);

// The asynchronous pass: polls, then delivers and deletes every finished record.
void ProcessHttpEvents();
// Shut-down: empties the list without delivery.
void Async_FreeAll();
int32_t Async_CountRecords();
// Runs fn on the record with this id under "HttpMutex"; false when it is not on the list.
bool Async_WithRequest(int32_t id, void (*fn)(HTTP_REQ_CONTEXT* request, void* user), void* user);
// The id the next request will take (what the cloud built-ins answer).
int32_t Async_CurrentRequestId();
// Whether an Other event of this subtype reaches scripts.
bool Async_IsDeliveredSubtype(int32_t subtype);

// The map behind `async_load` while an asynchronous event runs; -1 otherwise.
int32_t Async_GetLoadMap();
void Async_SetLoadMap(int32_t map);

// ---------------------------------------------------------------- Services of neighbouring modules, installed at start-up

// One key with a real or a text value (text wins when not null).
struct AsyncMapPair {
  const char* key;
  double real;
  const char* text;
};

// The maps of the data-structure module. Without them no map is made (index -1).
struct AsyncMapHooks {
  int32_t (*createFromPairs)(int32_t count, const AsyncMapPair* pairs);
  bool (*exists)(int32_t map);
  void (*destroy)(int32_t map);
  // "DsMutex", taken inside "HttpMutex" by the pass; may be null.
  void (*lock)();
  void (*unlock)();
};
void Async_SetMapHooks(const AsyncMapHooks* hooks);
int32_t AsyncMap_CreateFromPairs(int32_t count, const AsyncMapPair* pairs);
bool AsyncMap_Exists(int32_t map);
void AsyncMap_Destroy(int32_t map);

// Fires the Other event of a subtype for every instance with a handler (runner core).
using AsyncEventFire = void (*)(int32_t subtype);
void Async_SetEventFire(AsyncEventFire fire);
// Polls the HTTP workers before the walk (HTTP client).
using AsyncPollWorkers = void (*)();
void Async_SetWorkerPoll(AsyncPollWorkers poll);
// Sends the progress event of a record in state 3 (HTTP client): returns its map or -1.
using AsyncProgressFn = int32_t (*)(HTTP_REQ_CONTEXT* request);
void Async_SetProgressBuilder(AsyncProgressFn build);
