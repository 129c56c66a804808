#pragma once
// Asynchronous buffer saves and loads: requests in the asynchronous request list whose file
// work runs in the asynchronous pass, each ending in one Save/Load event (subtype 72).
// Saves, or loads, queued between a group's begin and end form one request.
#include <cstdint>

struct HTTP_REQ_CONTEXT;
class IBuffer;

// Completion routine of a request: the process callback of the request list.
using BufferAsyncComplete = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);

struct BufferAsyncFile {
  BufferAsyncFile* next;
  int32_t bufferIndex;
  char* fileName;
  uint8_t* data;  // bytes to save; null for a load
  int32_t size;
  int32_t offset;
  void* userData;
  uint8_t done;
  // The buffer a load targets and whether its pending-load count is still held.
  IBuffer* buffer;
  bool holdsLoad;
};

constexpr int32_t kAsyncSaveLoadSubtype = 72;

// Returns the request id or -1.
int32_t BufferAsync_SaveBuiltin(int32_t index, const char* fileName, int32_t offset, int32_t size);
int32_t BufferAsync_LoadBuiltin(int32_t index, const char* fileName, int32_t offset, int32_t size);
void BufferAsync_GroupBegin(const char* name);
int32_t BufferAsync_GroupEnd();
double BufferAsync_GroupOption(const char* name, const struct RValue* value);
bool BufferAsync_GroupIsOpen();

int32_t BufferAsync_QueueLoad(int32_t index, const char* fileName, int32_t offset, int32_t size,
                              BufferAsyncComplete complete, void* userData, void* userPointer, bool grouped,
                              const char* groupName);
int32_t BufferAsync_QueueSave(int32_t index, const char* fileName, int32_t offset, int32_t size,
                              BufferAsyncComplete complete, void* userData, void* userPointer, bool grouped,
                              const char* groupName);
// An ungrouped save of the whole of a buffer the caller holds (the buffer is not looked up,
// so a worker may queue it while scripts free buffers); off the main thread, call it with the
// request list locked, as the pass must not see the record half made.
int32_t BufferAsync_QueueSaveHeld(IBuffer* buffer, int32_t index, const char* fileName, BufferAsyncComplete complete,
                                  void* userPointer);
int32_t BufferAsync_StartRequest(bool load, BufferAsyncFile* files, const char* groupName, bool grouped,
                                 BufferAsyncComplete complete, void* userPointer, bool emptyLists);

void BufferAsync_Process(HTTP_REQ_CONTEXT* request);
int32_t BufferAsync_OnComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex);
// Whether every file of a finished save or load request went through.
bool BufferAsync_Succeeded(const HTTP_REQ_CONTEXT* request);

// Drops the open group and everything queued in it (game end).
void BufferAsync_Reset();

// Kept values of buffer_async_group_option (no effect in this runner but "accountindex").
struct BufferAsyncOptions {
  char* subtitle;
  char* slotTitle;
  char* ps4TitleId;
  char* ps4Fingerprint;
  char* ps5TitleId;
  char* ps5Fingerprint;
  bool showDialog;
  int32_t savePadIndex;
  int32_t saveSlotSize;
  int32_t vitaOutOfSpaceMsg;
  int32_t accountIndex;
  int32_t psCreateBackup;
  bool ps5NoSpaceDialog;
  bool ps5RetrySaveWhenNoSpace;
};
const BufferAsyncOptions& BufferAsync_Options();
