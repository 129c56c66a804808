/*
 * Turns buffer saves and loads into polled requests. Queuing makes a record per file: a save
 * copies its bytes at once, while a load keeps a count on its target buffer so that it stays alive
 * meanwhile. A record goes straight into a request or, while a group is open, waits in a pending
 * list that the group's end hands over. The poll routine does the file work and the completion
 * routine reports the result in a map. The pending lists, group name and options are unlocked
 * globals.
 */
#include "library/buffer/BufferAsync.h"

#include <cstring>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryConsole.h"
#include "runtime/values/ValueGet.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

namespace {

// Owns its file records and group name; the destructor frees both, so a request dropped before
// completion still gives its buffers back.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
  explicit ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncComplete complete, void* userPointer)
      : HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, userPointer, true) {}
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  BufferAsyncFile* m_pFiles = nullptr;
  char* m_pGroupName = nullptr;
  uint8_t m_save = 0;
  // Starts as success. One failing file sets it to 0 and nothing sets it back.
  int32_t m_status = 1;
  int32_t m_error = 0;
  uint8_t m_grouped = 0;
  uint8_t m_nameEmpty = 0;
  void* m_pUserPointer = nullptr;
};

// Records waiting for their group to end, newest first. The queue routines refuse to mix grouped
// saves and loads, so at most one list is non-empty.
BufferAsyncFile* g_pendingSaves = nullptr;
BufferAsyncFile* g_pendingLoads = nullptr;
// Non-null exactly while a group is open; the pointer is tested, not the text, so an empty name
// can open a group.
char* g_groupName = nullptr;
BufferAsyncOptions g_options{};

constexpr size_t kPrefixCapacity = 1024;
constexpr size_t kPathCapacity = 4096;  // the system's own path limit

// holdsLoad guards against giving one count back twice, as BufferAsync_OnComplete may have
// released it already.
void FreeFile(BufferAsyncFile* f) {
  if (f->holdsLoad) {
    f->holdsLoad = false;
    Buffer_ReleasePendingLoad(f->buffer);
  }
  if (f->fileName) MemFree(f->fileName);
  if (f->data) MemFree(f->data);
  delete f;
}

void FreeFiles(BufferAsyncFile* f) {
  while (f) {
    BufferAsyncFile* next = f->next;
    FreeFile(f);
    f = next;
  }
}

BufferAsyncFile* NewFile(int32_t index, const char* name, int32_t size, int32_t offset, void* userData) {
  // The empty braces zero the remaining fields, so next ends the list and a save record never
  // releases a pending load.
  BufferAsyncFile* f = new BufferAsyncFile{};
  f->bufferIndex = index;
  f->fileName = MemStrDup(name ? name : "");
  f->size = size;
  f->offset = offset;
  f->userData = userData;
  return f;
}

// A save record holds a copy of its range of the used size.
BufferAsyncFile* NewSaveFile(int32_t index, IBuffer* b, const char* name, int32_t offset, int32_t size,
                             void* userData) {
  // With 10 bytes used, offset 4 and size 100 give e = 4 and n = 6; offset 20 is pulled back to 10
  // and gives n = 0. A negative size means all from e on. The sum is 64-bit because e + size could
  // overflow int32_t.
  const int32_t used = b->m_usedSize > 0 ? b->m_usedSize : 0;
  const int32_t e = offset < 0 ? 0 : (offset > used ? used : offset);
  const int32_t n = (size < 0 || static_cast<int64_t>(e) + size > used) ? used - e : size;
  BufferAsyncFile* f = NewFile(index, name, n, e, userData);
  f->data = static_cast<uint8_t*>(MemAlloc(n > 0 ? static_cast<size_t>(n) : 1, __FILE__, __LINE__, false));
  if (n > 0) std::memcpy(f->data, b->Data() + e, static_cast<size_t>(n));
  return f;
}

// Offset and size are stored unclamped, since the file's length is known only once
// BufferAsync_Process reads it. The count added here needs exactly one release, which holdsLoad
// tracks.
BufferAsyncFile* NewLoadFile(int32_t index, IBuffer* b, const char* name, int32_t offset, int32_t size,
                             void* userData) {
  BufferAsyncFile* f = NewFile(index, name, size, offset, userData);
  Buffer_AddPendingLoad(b);
  f->buffer = b;
  f->holdsLoad = true;
  return f;
}

// Each test guards the next read, so a short name is not read past its terminator. "C:\x" and "/x"
// pass; "C:x" and "a/b" do not.
bool IsAbsolute(const char* name) {
  if (!name[0]) return false;
  if (name[0] == '\\' || name[0] == '/') return true;  // also "\\?\"
  return name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

// A result that would not fit with its terminator leaves out empty, which counts as a failed save,
// or as not found in ReadEither. "default" and "save.dat" need 7 + 1 + 8 = 16 characters plus the
// terminator.
void ComposePath(char* out, const char* prefix, const ASYNC_SAVE_LOAD_REQ_CONTEXT* r, const char* name) {
  out[0] = 0;
  if (IsAbsolute(name) || !prefix[0] || r->m_nameEmpty) {
    if (std::strlen(name) < kPathCapacity) std::strcpy(out, name);
    return;
  }
  if (std::strlen(prefix) + 1 + std::strlen(name) < kPathCapacity) {
    std::strcpy(out, prefix);
    std::strcat(out, "/");
    std::strcat(out, name);
  }
}

// A file in the save area hides one of the same name in the bundle. The caller frees the result
// with MemFree.
uint8_t* ReadEither(const char* name, int32_t* length) {
  if (!name[0]) return nullptr;
  if (BufferFile_ExistsInSave(name)) return BufferFile_ReadSave(name, length);
  return BufferFile_ReadBundle(name, length);
}

// The old text is freed before the new one is copied, so text must not point into *slot. With
// emptyMeansNone an empty text leaves the slot null.
void SetText(char** slot, const char* text, bool emptyMeansNone) {
  if (*slot) MemFree(*slot);
  *slot = nullptr;
  if (text && !(emptyMeansNone && !text[0])) *slot = MemStrDup(text);
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  FreeFiles(m_pFiles);
  m_pFiles = nullptr;
  if (m_pGroupName) MemFree(m_pGroupName);
  m_pGroupName = nullptr;
}

bool BufferAsync_GroupIsOpen() { return g_groupName != nullptr; }

// Takes ownership of files even when it refuses them and returns -1. groupName is copied, so the
// caller keeps its own.
int32_t BufferAsync_StartRequest(bool load, BufferAsyncFile* files, const char* groupName, bool grouped,
                                 BufferAsyncComplete complete, void* userPointer, bool emptyLists) {
  // Must come before the bundle check, whose refusal frees the records and would leave the lists
  // pointing at them.
  if (emptyLists) g_pendingSaves = g_pendingLoads = nullptr;  // the request takes the records over
  if (load) {
    int32_t count = 0;
    for (BufferAsyncFile* f = files; f; f = f->next) ++count;
    // A single load may come from either place. The check uses the file name without the group
    // folder.
    if (count > 1) {
      for (BufferAsyncFile* f = files; f; f = f->next) {
        LibraryConsole_Print("LOAD: checking file %s\n", f->fileName);
        if (BufferFile_ExistsInBundle(f->fileName)) {
          LibraryConsole_Print("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
          FreeFiles(files);  // releases the buffers' pending loads too
          ReportRuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
          return -1;
        }
      }
    }
    LibraryConsole_Print("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
  }
  ASYNC_SAVE_LOAD_REQ_CONTEXT* r =
      new ASYNC_SAVE_LOAD_REQ_CONTEXT(complete ? complete : BufferAsync_OnComplete, userPointer);
  r->m_pFiles = files;
  r->m_pGroupName = groupName ? MemStrDup(groupName) : nullptr;
  r->m_save = load ? 0 : 1;
  r->m_grouped = grouped ? 1 : 0;
  r->m_nameEmpty = (!groupName || !groupName[0]) ? 1 : 0;
  r->m_pUserPointer = userPointer;
  r->m_poll = BufferAsync_Process;
  return r->m_id;
}

// Handles the whole list in one call and finishes even if files fail: a failure clears m_status
// and the loop goes on.
void BufferAsync_Process(HTTP_REQ_CONTEXT* request) {
  ASYNC_SAVE_LOAD_REQ_CONTEXT* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  if (r->m_state == eAsync_Finished) return;
  char prefix[kPrefixCapacity] = "";
  const char* group = r->m_pGroupName ? r->m_pGroupName : "";
  if (r->m_save) {
    if (!r->m_nameEmpty) BufferFile_SavePath(prefix, sizeof prefix, group);
  } else if (std::strlen(group) < sizeof prefix) {
    // Loads use the plain group name as folder, because ReadEither looks the joined name up in
    // both places itself.
    std::strcpy(prefix, group);
  }
  char path[kPathCapacity];
  for (BufferAsyncFile* f = r->m_pFiles; f; f = f->next) {
    ComposePath(path, prefix, r, f->fileName);
    if (r->m_save) {
      if (!path[0] || !BufferFile_WriteSave(path, f->data, f->size)) r->m_status = 0;
      continue;
    }
    int32_t length = 0;
    uint8_t* data = ReadEither(path, &length);
    // Second try without the group folder: "default/bare.bin" is followed by "bare.bin".
    if (!data) data = ReadEither(f->fileName, &length);
    if (!data) {
      r->m_status = 0;
      continue;
    }
    // A buffer freed meanwhile is still alive (its load holds it) but gets nothing.
    if (f->buffer && Buffer_IsInTable(f->buffer))
      IBuffer_CopyRegion(f->buffer, data, length, 0, f->size, f->offset, true, false, false);
    MemFree(data);
  }
  r->m_state = eAsync_Finished;
}

// Releases the buffers and clears holdsLoad, so the destructor does not release them again. A
// request with its own completion routine skips this and keeps its counts until it is destroyed.
int32_t BufferAsync_OnComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  (void)userData;
  ASYNC_SAVE_LOAD_REQ_CONTEXT* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  if (!r->m_save) {
    for (BufferAsyncFile* f = r->m_pFiles; f; f = f->next) {
      if (!f->holdsLoad) continue;
      f->holdsLoad = false;
      Buffer_ReleasePendingLoad(f->buffer);
    }
  }
  const AsyncMapPair pairs[3] = {{"id", static_cast<double>(r->m_id), nullptr},
                                 {"status", static_cast<double>(r->m_status ? 1 : 0), nullptr},
                                 {"error", static_cast<double>(r->m_error), nullptr}};
  *mapIndex = AsyncMap_CreateFromPairs(3, pairs);
  return kAsyncSaveLoadSubtype;
}

bool BufferAsync_Succeeded(const HTTP_REQ_CONTEXT* request) {
  // The cast gives null for a null request or another kind of request, so both count as not
  // succeeded.
  const auto* r = dynamic_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  return r && r->m_status != 0;
}

// Returns -1 on error, but also for a save queued in an open group, whose id comes from
// BufferAsync_GroupEnd.
int32_t BufferAsync_QueueSave(int32_t index, const char* fileName, int32_t offset, int32_t size,
                              BufferAsyncComplete complete, void* userData, void* userPointer, bool grouped,
                              const char* groupName) {
  if (grouped && g_pendingLoads) {
    ReportRuntimeError("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Illegal Buffer Index %d", index);
    return -1;
  }
  BufferAsyncFile* f = NewSaveFile(index, b, fileName, offset, size, userData);
  if (!grouped) return BufferAsync_StartRequest(false, f, groupName ? groupName : "default", false, complete, userPointer, false);
  f->next = g_pendingSaves;
  g_pendingSaves = f;
  if (g_groupName) return -1;
  return BufferAsync_StartRequest(false, g_pendingSaves, groupName ? groupName : "default", false, complete,
                                  userPointer, true);
}

int32_t BufferAsync_QueueSaveHeld(IBuffer* buffer, int32_t index, const char* fileName, BufferAsyncComplete complete,
                                  void* userPointer) {
  if (!buffer) return -1;
  // Offset 0 and size -1 select the whole used size; the empty group name below means no folder is
  // put in front.
  BufferAsyncFile* f = NewSaveFile(index, buffer, fileName, 0, -1, userPointer);
  return BufferAsync_StartRequest(false, f, "", false, complete, userPointer, false);
}

int32_t BufferAsync_QueueLoad(int32_t index, const char* fileName, int32_t offset, int32_t size,
                              BufferAsyncComplete complete, void* userData, void* userPointer, bool grouped,
                              const char* groupName) {
  if (grouped && g_pendingSaves) {
    ReportRuntimeError("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("Illegal Buffer Index %d", index);
    return -1;
  }
  BufferAsyncFile* f = NewLoadFile(index, b, fileName, offset, size, userData);
  if (!grouped) return BufferAsync_StartRequest(true, f, groupName ? groupName : "default", false, complete, userPointer, false);
  f->next = g_pendingLoads;
  g_pendingLoads = f;
  if (g_groupName) return -1;
  return BufferAsync_StartRequest(true, g_pendingLoads, groupName ? groupName : "default", false, complete,
                                  userPointer, true);
}

// Passes grouped as true even outside a group, as the queue routine checks g_groupName itself. The
// null completion selects BufferAsync_OnComplete.
int32_t BufferAsync_SaveBuiltin(int32_t index, const char* fileName, int32_t offset, int32_t size) {
  return BufferAsync_QueueSave(index, fileName, offset, size, nullptr, nullptr, nullptr, true, nullptr);
}

int32_t BufferAsync_LoadBuiltin(int32_t index, const char* fileName, int32_t offset, int32_t size) {
  return BufferAsync_QueueLoad(index, fileName, offset, size, nullptr, nullptr, nullptr, true, nullptr);
}

void BufferAsync_GroupBegin(const char* name) {
  if (g_groupName) {
    ReportRuntimeError("only one buffer group at a time");
    return;
  }
  if (!name) name = "";
  if (std::strpbrk(name, " \t\r\n\\/")) {
    ReportRuntimeError("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_groupName = MemStrDup(name);
}

int32_t BufferAsync_GroupEnd() {
  if (!g_groupName) {
    ReportRuntimeError("no matching buffer_group_begin");
    return -1;
  }
  if (!g_pendingLoads && !g_pendingSaves) {
    ReportRuntimeError("no content in group to save");
    return -1;  // the group stays open
  }
  // The group is closed first, so that a refused request leaves no half-open state.
  struct OwnedName {
    char* text;
    // Runs after the return value is computed, when BufferAsync_StartRequest has already copied
    // the name.
    ~OwnedName() { MemFree(text); }
  } name{g_groupName};
  g_groupName = nullptr;
  g_options.accountIndex = -1;
  const bool load = g_pendingLoads != nullptr;
  return BufferAsync_StartRequest(load, load ? g_pendingLoads : g_pendingSaves, name.text, true, nullptr, nullptr,
                                  true);
}

// Returns 1 for the text options and showdialog, 0 for the others and for unknown names, so 0 does
// not mean failure.
double BufferAsync_GroupOption(const char* name, const RValue* value) {
  if (!name) name = "";
  struct TextOption {
    const char* name;
    char** slot;
    bool emptyMeansNone;
  };
  const TextOption texts[] = {
      {"subtitle", &g_options.subtitle, false},         {"slottitle", &g_options.slotTitle, false},
      {"ps4_titleid", &g_options.ps4TitleId, true},     {"ps4_fingerprint", &g_options.ps4Fingerprint, true},
      {"ps5_titleid", &g_options.ps5TitleId, true},     {"ps5_fingerprint", &g_options.ps5Fingerprint, true},
  };
  for (const TextOption& t : texts) {
    if (std::strcmp(name, t.name) == 0) {
      SetText(t.slot, ValueGetString(value), t.emptyMeansNone);
      return 1;
    }
  }
  if (std::strcmp(name, "showdialog") == 0) {
    g_options.showDialog = ValueGetBool(value);
    return 1;
  }
  struct IntOption {
    const char* name;
    int32_t* slot;
  };
  const IntOption ints[] = {{"savepadindex", &g_options.savePadIndex},
                            {"saveslotsize", &g_options.saveSlotSize},
                            {"vita_outofspace_msg", &g_options.vitaOutOfSpaceMsg},
                            {"accountindex", &g_options.accountIndex},
                            {"ps_create_backup", &g_options.psCreateBackup}};
  for (const IntOption& o : ints) {
    if (std::strcmp(name, o.name) == 0) {
      *o.slot = ValueGetInt32(value);
      return 0;
    }
  }
  if (std::strcmp(name, "ps5_nospace_dialog") == 0) {
    g_options.ps5NoSpaceDialog = ValueGetInt32(value) != 0;
    return 0;
  }
  if (std::strcmp(name, "ps5_retrysavewhennospace") == 0) {
    g_options.ps5RetrySaveWhenNoSpace = ValueGetInt32(value) != 0;
    return 0;
  }
  if (std::strcmp(name, "temprloc") == 0) {
    BufferFile_AllowSaveDirectory(ValueGetString(value));
    return 0;
  }
  LibraryConsole_Print("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name);
  return 0;
}

const BufferAsyncOptions& BufferAsync_Options() { return g_options; }

// Frees the records not yet handed to a request, which also releases their pending loads. Requests
// already started are untouched.
void BufferAsync_Reset() {
  FreeFiles(g_pendingSaves);
  FreeFiles(g_pendingLoads);
  g_pendingSaves = g_pendingLoads = nullptr;
  if (g_groupName) MemFree(g_groupName);
  g_groupName = nullptr;
}
