#pragma once
// The HTTP client: each request is a record of the asynchronous request list, transferred
// by libcurl on its own worker thread (at most 8 at a time, the rest wait in arrival
// order), redirects followed, TLS peers verified. The record's process callback builds
// the event map when the asynchronous pass delivers it.
#include <cstdint>
#include <string>

#include "library/AsyncRequests.h"

constexpr int32_t kHttpMaxWorkers = 8;

// Request ids (the record's id), or -1 when the record could not be made or started.
int32_t HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
int32_t HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData);
// body: bodyLength bytes, or a NUL-terminated text when bodyLength is negative; may be null.
// headers: "Name: value" lines, each ended by CR LF. Requests share the process's cookie
// store unless noCookies is set (the headers carry their own "Cookie").
int32_t HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                     AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData, int32_t bodyLength,
                     bool noCookies = false);

// The request-headers text of http_request from a ds_map ("Key: value" CR LF for each
// string key; empty for an invalid map). A "Content-Length" entry (any case) lowers
// *contentLength to its value, or sets it when negative; a "Cookie" entry (any case) sets
// *namesCookie.
std::string Http_HeadersFromMap(int32_t map, int32_t* contentLength, bool* namesCookie = nullptr);

// First step of every asynchronous pass: ended workers are joined, their records finish,
// and waiting records start in the freed places.
void Http_PollThreads();
// Shut-down: aborts running transfers and joins their threads; waiting records stay in the
// request list for Async_FreeAll.
void Http_Shutdown();
int32_t Http_RunningCount();

// Whether the transfer failed (connection, TLS, a body cut short...): an HTTP error status
// with its page is not a failure.
bool Http_RequestFailed(const HTTP_REQ_CONTEXT* request);
// The record's error text (empty when none).
const char* Http_ErrorText(const HTTP_REQ_CONTEXT* request);
// Log lines "HttpError:%s\n", turned on by the http built-ins.
void Http_SetLogErrors(bool on);

// Extra certificate authorities for TLS (a PEM file), for tests and private servers.
void Http_SetCertificateFile(const char* path);
