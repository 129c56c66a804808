// The http built-ins: each checks the URL and hands the request to the HTTP client with
// the process callback that builds its event map.
#include <cstring>
#include <string>

#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "library/http/Http.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

// Returned by the process callbacks; the event hook receives it as its subtype.
constexpr int32_t kHttpEvent = 62;

bool IsHttpUrl(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Status 0 for text and buffer requests needs at least one byte and a completed transfer. A 404
// with a page therefore counts as received; a body cut short does not.
bool Received(const HTTP_REQ_CONTEXT* r) { return r->m_bytesReceived > 0 && !Http_RequestFailed(r); }

// The result is resultText, or resultReal when the text is null. The two size entries must stay
// last in the array, because leaving them out is done by passing 6 in place of 8.
int32_t MakeMap(HTTP_REQ_CONTEXT* r, const char* resultText, double resultReal, double status, bool sizes) {
  AsyncMapPair pairs[8] = {
      {"id", static_cast<double>(r->m_id), nullptr},
      {"url", 0, r->m_pURL ? r->m_pURL : ""},
      {"result", resultReal, resultText},
      {"http_status", static_cast<double>(r->m_httpStatus), nullptr},
      {"response_headers", static_cast<double>(r->m_responseHeaders), nullptr},
      {"status", status, nullptr},
      {"contentLength", static_cast<double>(r->m_bytesReceived), nullptr},
      {"sizeDownloaded", static_cast<double>(r->m_bytesReceived), nullptr},
  };
  return AsyncMap_CreateFromPairs(sizes ? 8 : 6, pairs);
}

int32_t ProcessText(HTTP_REQ_CONTEXT* r, void*, int32_t* map) {
  // The length comes from the byte count; a record without a buffer gives an empty text.
  std::string body(reinterpret_cast<const char*>(r->m_pData ? r->m_pData : reinterpret_cast<const uint8_t*>("")),
                   r->m_pData ? static_cast<size_t>(r->m_bytesReceived) : 0);
  *map = MakeMap(r, body.c_str(), 0, Received(r) ? 0 : -1, false);
  return kHttpEvent;
}

// File requests: user data is the file name (MemStrDup).
int32_t ProcessFile(HTTP_REQ_CONTEXT* r, void* user, int32_t* map) {
  const char* name = static_cast<const char*>(user);
  char path[4096] = {};
  BufferFile_SavePath(path, sizeof path, name);
  // The status tells whether the file was written, so a failed transfer leaves the file untouched
  // and reports -1.
  const bool written = !Http_RequestFailed(r) && BufferFile_WriteSave(name, r->m_pData, r->m_bytesReceived);
  *map = MakeMap(r, path, 0, written ? 0 : -1, false);
  return kHttpEvent;
}

// Frees the copy of the name made in F_HttpGetFile, which the record owned until now.
void CleanupFile(HTTP_REQ_CONTEXT* r) {
  MemFree(r->m_pUserData);
  r->m_pUserData = nullptr;
}

// Buffer responses: user data is the IBuffer*, held by a pending load.
int32_t ProcessBuffer(HTTP_REQ_CONTEXT* r, void* user, int32_t* map) {
  IBuffer* b = static_cast<IBuffer*>(user);
  double position = 0;
  // The script may have deleted the buffer during the transfer. The pending load keeps the object
  // valid for this check, and the write is skipped once it has left the table.
  if (b && Buffer_IsInTable(b)) {
    int32_t count = r->m_bytesReceived;
    // A buffer that cannot grow takes only what fits after its position: with size 4, position 1
    // and 5 bytes received, 3 are written.
    if (b->m_kind != eBuffer_Grow && count > b->m_size - b->m_position) count = b->m_size - b->m_position;
    if (count > 0) b->WriteBlock(eBuffer_U8, r->m_pData, count);
    // Reported as the event's result: the place where writing stopped, not the number of bytes, if
    // the buffer did not start at 0.
    position = b->m_position;
  }
  *map = MakeMap(r, nullptr, position, Received(r) ? 0 : -1, true);
  return kHttpEvent;
}

void CleanupBuffer(HTTP_REQ_CONTEXT* r) {
  Buffer_ReleasePendingLoad(static_cast<IBuffer*>(r->m_pUserData));
  r->m_pUserData = nullptr;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Http_SetLogErrors(true);
  const char* url = ArgGetString(args, 0);
  RValue_ResultReal(result, IsHttpUrl(url) ? HTTP_Get(url, ProcessText, nullptr, nullptr) : -1);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Http_SetLogErrors(true);
  const char* url = ArgGetString(args, 0);
  const char* name = ArgGetString(args, 1);
  char path[4096];
  // The path is resolved here only to refuse a bad name before a request is made; ProcessFile
  // resolves it again for the event.
  if (!IsHttpUrl(url) || !name || !BufferFile_SavePath(path, sizeof path, name)) {
    RValue_ResultReal(result, -1);
    return;
  }
  // The name is copied because the argument need not last until the response arrives. HTTP_Get
  // returns -1 only for a null URL, excluded above, so a record takes over the copy.
  RValue_ResultReal(result, HTTP_Get(url, ProcessFile, CleanupFile, MemStrDup(name)));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Http_SetLogErrors(true);
  const char* url = ArgGetString(args, 0);
  const char* body = ArgGetString(args, 1);
  RValue_ResultReal(result, IsHttpUrl(url) ? HTTP_Post(url, body, ProcessText, nullptr, nullptr) : -1);
}

// The fourth argument has two uses. Text, or a buffer with used bytes, is the request body; a
// buffer with none used receives the response instead, and the request goes out without a body.
void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Http_SetLogErrors(true);
  RValue_ResultReal(result, -1);
  const char* url = ArgGetString(args, 0);
  if (!IsHttpUrl(url)) return;
  std::string method = ArgGetString(args, 1) ? ArgGetString(args, 1) : "GET";
  const bool textBody = RValue_GetKind(&args[3]) == VALUE_STRING;
  IBuffer* bodyBuffer = nullptr;
  IBuffer* responseBuffer = nullptr;
  int32_t bodyLength = -1;
  if (!textBody) {
    IBuffer* b = Buffer_Get(ArgGetInt32(args, 3));
    if (b && b->m_usedSize > 0) {
      bodyBuffer = b;
      bodyLength = b->m_usedSize;
    } else if (b) {
      responseBuffer = b;
    }
  }
  int32_t lengthFromHeaders = bodyLength;
  bool ownCookies = false;
  const std::string headers = Http_HeadersFromMap(ArgGetInt32(args, 2), &lengthFromHeaders, &ownCookies);
  // The header can shorten the body but not lengthen it: 100 used bytes with a "Content-Length" of
  // 10 send 10, while 200 still sends 100.
  if (bodyBuffer && lengthFromHeaders >= 0 && lengthFromHeaders < bodyLength) bodyLength = lengthFromHeaders;
  // Both pointers are borrowed only for the call, since HTTP_Request copies the bytes into its
  // record.
  const void* body = textBody ? static_cast<const void*>(ArgGetString(args, 3))
                              : bodyBuffer ? static_cast<const void*>(bodyBuffer->Data()) : nullptr;
  if (responseBuffer) {
    // Taken before the request starts, so the buffer is held for the whole transfer.
    Buffer_AddPendingLoad(responseBuffer);
    const int32_t id = HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, ProcessBuffer, CleanupBuffer,
                                    responseBuffer, -1, ownCookies);
    // Without a record CleanupBuffer will not run, so the hold is given back here. In the other
    // case releasing it here would release it twice.
    if (id < 0) Buffer_ReleasePendingLoad(responseBuffer);
    RValue_ResultReal(result, id);
    return;
  }
  RValue_ResultReal(result, HTTP_Request(url, method.c_str(), headers.c_str(), body, ProcessText, nullptr, nullptr,
                               textBody ? -1 : bodyLength, ownCookies));
}

void F_HttpGetCrossOrigin(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Destroy(&result);
  RValue_SetString(&result, "");
}

void F_HttpSetCrossOrigin(RValue&, CInstance*, CInstance*, int, RValue*) {}

}  // namespace

std::string Http_HeadersFromMap(int32_t mapIndex, int32_t* contentLength, bool* namesCookie) {
  std::string text;
  // Held for the whole walk, so that no other thread changes the map under the node pointers.
  DsMutexScope ds;
  const CDS_Map* map = DsMap_Get(mapIndex);
  if (!map) return text;
  for (HashNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = static_cast<const DsMapEntry*>(n->m_pData);
    if (RValue_GetKind(&e->m_key) != VALUE_STRING || !e->m_key.m_pString || !e->m_key.m_pString->m_text) continue;
    const char* key = e->m_key.m_pString->m_text;
    CTextForm value;
    value.Append(&e->m_value);
    if (strcasecmp(key, "Content-Length") == 0) {
      const double length = RValueToReal(&e->m_value);
      // The range is tested on the double before the cast, as converting a value outside int32_t
      // is undefined; NaN fails the comparisons too. Fractions are dropped, so 10.9 gives 10.
      if (length >= 0 && length < 2147483647.0 && (*contentLength < 0 || length < *contentLength))
        *contentLength = static_cast<int32_t>(length);
    }
    if (namesCookie && strcasecmp(key, "Cookie") == 0) *namesCookie = true;
    // A "Content-Length" entry is written out as well; Transfer leaves it out of the headers it
    // sends.
    text += key;
    text += ": ";
    text += value.Text();
    text += "\r\n";
  }
  return text;
}

// The last number is the argument count and must cover the highest args index its function reads:
// F_HttpRequest reads args[3], hence 4.
void Builtins_Register_Http() {
  Function_Add("http_get", F_HttpGet, 1);
  Function_Add("http_get_file", F_HttpGetFile, 2);
  Function_Add("http_post_string", F_HttpPostString, 2);
  Function_Add("http_request", F_HttpRequest, 4);
  Function_Add("http_get_request_crossorigin", F_HttpGetCrossOrigin, 0);
  Function_Add("http_set_request_crossorigin", F_HttpSetCrossOrigin, 1);
}
