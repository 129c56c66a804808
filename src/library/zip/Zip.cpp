#include "library/zip/Zip.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "library/AsyncRequests.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferAsync.h"
#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "os/FileSystem.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// A libzip source over two buffers: the archive is read from `archive`, a new one written
// into `output`, and committing moves the output into the archive buffer.
struct BufferSource {
  IBuffer* archive;
  IBuffer* output;
  zip_uint64_t readPos = 0;
  zip_uint64_t writePos = 0;
  zip_uint64_t writeLength = 0;
  zip_error_t error;
};

zip_uint64_t Used(const IBuffer* b) { return b->m_usedSize > 0 ? static_cast<zip_uint64_t>(b->m_usedSize) : 0; }

zip_int64_t Fail(BufferSource* s, int code) {
  zip_error_set(&s->error, code, 0);
  return -1;
}

zip_int64_t SourceCommand(BufferSource* s, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) return Fail(s, ZIP_ER_INVAL);
      zip_stat_t* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = Used(s->archive);
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
      s->readPos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t size = Used(s->archive);
      const zip_uint64_t n = s->readPos >= size ? 0 : (len < size - s->readPos ? len : size - s->readPos);
      if (n) std::memcpy(data, s->archive->Data() + s->readPos, n);
      s->readPos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(s->readPos, Used(s->archive), data, len, &s->error);
      if (at < 0) return -1;
      s->readPos = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s->readPos);
    case ZIP_SOURCE_BEGIN_WRITE:
      s->writePos = s->writeLength = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const zip_uint64_t end = s->writePos + len;
      if (end > 0x7FFFFFF0u) return Fail(s, ZIP_ER_MEMORY);
      if (end > static_cast<zip_uint64_t>(s->output->m_size)) {
        zip_uint64_t grown = static_cast<zip_uint64_t>(s->output->m_size) * 2;
        if (grown < end) grown = end;
        if (grown > 0x7FFFFFF0u) grown = end;
        s->output->Resize(static_cast<int32_t>(grown));
        if (static_cast<zip_uint64_t>(s->output->m_size) < end) return Fail(s, ZIP_ER_MEMORY);
      }
      std::memcpy(s->output->Data() + s->writePos, data, len);
      s->writePos = end;
      if (end > s->writeLength) s->writeLength = end;
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t at = zip_source_seek_compute_offset(s->writePos, s->writeLength, data, len, &s->error);
      if (at < 0) return -1;
      s->writePos = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(s->writePos);
    case ZIP_SOURCE_COMMIT_WRITE: {
      // As libzip replaces an archive file with its temporary file.
      const int32_t n = static_cast<int32_t>(s->writeLength);
      s->archive->Resize(n);
      if (s->archive->m_size < n) return Fail(s, ZIP_ER_MEMORY);
      if (n) std::memcpy(s->archive->Data(), s->output->Data(), static_cast<size_t>(n));
      s->archive->m_usedSize = n;
      s->archive->m_position = 0;
      return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
      s->writePos = s->writeLength = 0;
      return 0;
    case ZIP_SOURCE_REMOVE:
      s->archive->Resize(0);
      s->archive->m_usedSize = 0;
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    default:
      return Fail(s, ZIP_ER_OPNOTSUPP);
  }
}

// libzip calls this from C: nothing may be thrown through it.
zip_int64_t SourceCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) noexcept {
  BufferSource* s = static_cast<BufferSource*>(user);
  try {
    return SourceCommand(s, data, len, cmd);
  } catch (...) {
    return Fail(s, ZIP_ER_INTERNAL);
  }
}

struct LoadContext {
  ZQZipFile* zip;
  size_t entry;
};

void FreeLoadBuffers(ZQZipFile* zip) {
  for (ZipEntry& e : zip->m_entries) {
    if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
    e.loadBuffer = -1;
  }
}

void FinishSave(ZQZipFile* zip) {
  const AsyncMapPair pairs[2] = {{"id", static_cast<double>(zip->m_saveId), nullptr},
                                 {"status", static_cast<double>(zip->m_status), nullptr}};
  Async_PostMapEvent(AsyncMap_CreateFromPairs(2, pairs), kAsyncSaveLoadSubtype);
  FreeLoadBuffers(zip);
  if (zip->m_archiveBuffer >= 0) Buffer_Free(zip->m_archiveBuffer);
  zip->m_archiveBuffer = -1;
  zip->m_saving.store(false);
  GC_RemoveRoot(zip);
}

// What the build job works on. The job and the record that waits for it each hold one
// reference; the buffers keep a pending load so that freeing them (a script, the game's end)
// only detaches them while the job may still read or write them.
struct ZipBuild {
  struct Member {
    std::string name;
    IBuffer* buffer;
  };
  std::vector<Member> members;
  IBuffer* archive = nullptr;
  std::string outputPath;
  std::atomic<int32_t> status{0};
  std::atomic<bool> done{false};
  std::atomic<int32_t> references{2};

  void Release() {
    if (references.fetch_sub(1) != 1) return;
    for (Member& m : members) Buffer_ReleasePendingLoad(m.buffer);
    Buffer_ReleasePendingLoad(archive);
    delete this;
  }
};

void BuildArchive(ZipBuild* build) {
  std::vector<ZipMember> members;
  for (const ZipBuild::Member& m : build->members)
    members.push_back({m.name.c_str(), m.buffer->Data(), m.buffer->m_usedSize});
  std::string error;
  if (!Zip_BuildInBuffer(build->archive, members.data(), static_cast<int32_t>(members.size()), &error)) {
    if (error == kZipOpenFailed)
      LibraryConsole_Print("Couldn't start creation of zip: %s\n", build->outputPath.c_str());
    else
      LibraryConsole_Print("Couldn't finish creation of zip: %s\n", build->outputPath.c_str());
    build->status.store(-1);
  }
}

void BuildJob(void* argument) {
  ZipBuild* build = static_cast<ZipBuild*>(argument);
  BuildArchive(build);
  build->done.store(true, std::memory_order_release);
  build->Release();
}

// The asynchronous pass waits on this record for the build job.
struct ZipBuildRecord final : HTTP_REQ_CONTEXT {
  ZipBuildRecord(ZQZipFile* z, ZipBuild* b);
  ~ZipBuildRecord() override { build->Release(); }
  ZQZipFile* zip;
  ZipBuild* build;
};

void PollBuild(HTTP_REQ_CONTEXT* request) {
  if (static_cast<ZipBuildRecord*>(request)->build->done.load(std::memory_order_acquire))
    request->m_state = eAsync_Finished;
}

// The archive's save has ended, in the asynchronous pass; its own event is suppressed.
int32_t OnArchiveWritten(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  ZQZipFile* zip = static_cast<ZQZipFile*>(userData);
  const bool written = BufferAsync_Succeeded(request);
  if (!written) {
    LibraryConsole_Print("Couldn't write file: %s\n", zip->m_outputPath.c_str());
    zip->m_status = -1;
  }
  if (!Buffer_Get(zip->m_archiveBuffer)) {
    if (written)
      LibraryConsole_Print("File %s written, but buffer %d no longer exists\n", zip->m_outputPath.c_str(),
                           zip->m_archiveBuffer);
    else
      LibraryConsole_Print("Couldn't write file: %s - buffer %d no longer exists\n", zip->m_outputPath.c_str(),
                           zip->m_archiveBuffer);
    zip->m_archiveBuffer = -1;
  }
  *mapIndex = -1;
  FinishSave(zip);
  return 0;
}

// The build has ended: the archive goes to the save area through the asynchronous save.
int32_t OnArchiveBuilt(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  *mapIndex = -1;
  ZipBuildRecord* r = static_cast<ZipBuildRecord*>(request);
  ZQZipFile* zip = r->zip;
  if (r->build->status.load() != 0) zip->m_status = -1;
  FreeLoadBuffers(zip);
  if (zip->m_status == 0) {
    const int32_t id = BufferAsync_QueueSave(zip->m_archiveBuffer, zip->m_outputPath.c_str(), 0, -1, OnArchiveWritten,
                                             zip, zip, false, "");
    if (id >= 0) return 0;
    LibraryConsole_Print("Unable to start job to write zip file %s\n", zip->m_outputPath.c_str());
    zip->m_status = -1;
  }
  FinishSave(zip);
  return 0;
}

ZipBuildRecord::ZipBuildRecord(ZQZipFile* z, ZipBuild* b)
    : HTTP_REQ_CONTEXT(nullptr, 0, OnArchiveBuilt, nullptr, nullptr, true), zip(z), build(b) {
  m_poll = PollBuild;
}

// Every entry is loaded: the archive is built on a job worker (in place without a job
// manager); entries whose load never started are left out.
void StartBuild(ZQZipFile* zip) {
  IBuffer* archive = Buffer_Get(zip->m_archiveBuffer);
  std::vector<ZipBuild::Member> members;
  for (const ZipEntry& e : zip->m_entries)
    if (IBuffer* b = Buffer_Get(e.loadBuffer)) members.push_back({e.destination, b});
  if (!archive) {
    LibraryConsole_Print("Couldn't save buffers for zip: %s\n", zip->m_outputPath.c_str());
    zip->m_status = -1;
    FinishSave(zip);
    return;
  }
  ZipBuild* build = new ZipBuild;
  build->members = std::move(members);
  build->archive = archive;
  build->outputPath = zip->m_outputPath;
  for (ZipBuild::Member& m : build->members) Buffer_AddPendingLoad(m.buffer);
  Buffer_AddPendingLoad(archive);
  new ZipBuildRecord(zip, build);  // the request list owns it
  if (!g_pJobManager || g_pJobManager->SubmitTask(BuildJob, 0, build, -1, nullptr, 0, false) < 0) BuildJob(build);
}

// Completion of one entry's load, in the asynchronous pass; its own event is suppressed.
int32_t OnEntryLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  const bool loaded = BufferAsync_Succeeded(request);  // by the load's own result
  BufferAsync_OnComplete(request, userData, mapIndex);  // releases the buffer's load
  if (*mapIndex >= 0 && AsyncMap_Exists(*mapIndex)) AsyncMap_Destroy(*mapIndex);
  *mapIndex = -1;
  LoadContext* c = static_cast<LoadContext*>(userData);
  ZQZipFile* zip = c->zip;
  const ZipEntry& e = zip->m_entries[c->entry];
  delete c;
  if (!loaded) {
    LibraryConsole_Print("Couldn't load file: %s to add to zip: %s\n", e.source.c_str(), zip->m_outputPath.c_str());
    zip->m_status = -1;
  } else if (!Buffer_Get(e.loadBuffer)) {
    LibraryConsole_Print("Couldn't load file: %s, as buffer %d no longer exists\n", e.source.c_str(), e.loadBuffer);
    zip->m_status = -1;
  }
  if (zip->m_pending.fetch_sub(1) != 1) return 0;
  if (zip->m_status == 0)
    StartBuild(zip);
  else
    FinishSave(zip);
  return 0;
}

}  // namespace

ZQZipFile::ZQZipFile(int32_t level) : ZQObjectBase(0, VALUE_UNSET), m_level(level) {
  m_kind = kObjectKindZipFile;
  RegisterWithCollector();
  m_className = "ZipFile";
}

ZQZipFile::~ZQZipFile() {
  for (ZipEntry& e : m_entries)
    if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
  if (m_archiveBuffer >= 0) Buffer_Free(m_archiveBuffer);
}

void ZQZipFile::Free() {
  PreFree();
  ReleaseValues(nullptr);
  delete this;
}

void ZQZipFile::ThreadFree(GCReleaseList* list) {
  ReleaseValues(list);
  delete this;
}

bool Zip_BuildInBuffer(IBuffer* archive, const ZipMember* members, int32_t count, std::string* error) {
  IBuffer output(0, eBuffer_Grow, 1);
  BufferSource state{archive, &output, 0, 0, 0, {}};
  zip_error_init(&state.error);
  archive->Resize(0);
  archive->m_usedSize = 0;
  zip_error_t openError;
  zip_error_init(&openError);
  zip_source_t* source = zip_source_function_create(SourceCallback, &state, &openError);
  zip_t* za = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
  if (!za) {
    *error = kZipOpenFailed;
    if (source) zip_source_free(source);
    zip_error_fini(&openError);
    zip_error_fini(&state.error);
    return false;
  }
  zip_error_fini(&openError);
  zip_source_keep(source);  // the archive buffer stays ours after the close
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    zip_source_t* data = zip_source_buffer(za, members[i].data, static_cast<zip_uint64_t>(members[i].size), 0);
    const zip_int64_t index = data ? zip_file_add(za, members[i].name, data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      ok = false;
    } else {
      zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
  }
  if (!ok) {
    *error = zip_strerror(za);
    zip_discard(za);
  } else if (zip_close(za) < 0) {
    *error = zip_strerror(za);
    zip_discard(za);
    ok = false;
  }
  zip_source_free(source);
  zip_error_fini(&state.error);
  return ok;
}

int32_t Zip_StartSave(ZQZipFile* zip, const char* outputPath, const char** message) {
  *message = nullptr;
  GC_AddRoot(zip);
  zip->m_outputPath = outputPath;
  zip->m_saving.store(true);
  zip->m_status = 0;
  zip->m_archiveBuffer = Buffer_Create(0, eBuffer_Grow, 1);
  if (zip->m_archiveBuffer < 0) {
    zip->m_saving.store(false);
    GC_RemoveRoot(zip);
    *message = "zip_save() - couldn't create buffer for output zip";
    return -1;
  }
  for (ZipEntry& e : zip->m_entries) {
    if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
    e.loadBuffer = -1;
  }
  zip->m_pending.store(static_cast<int32_t>(zip->m_entries.size()));
  zip->m_saveId = -1;
  bool started = false;
  for (size_t i = 0; i < zip->m_entries.size(); ++i) {
    ZipEntry& e = zip->m_entries[i];
    e.loadBuffer = Buffer_Create(0, eBuffer_Grow, 1);
    LoadContext* c = new LoadContext{zip, i};
    const int32_t id =
        e.loadBuffer < 0 ? -1 : BufferAsync_QueueLoad(e.loadBuffer, e.source.c_str(), 0, -1, OnEntryLoaded, c, c, false, nullptr);
    if (id < 0) {
      delete c;
      zip->m_pending.fetch_sub(1);
      if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
      e.loadBuffer = -1;
      continue;
    }
    if (!started) zip->m_saveId = id;
    started = true;
  }
  if (started) return zip->m_saveId;
  zip->m_saving.store(false);
  Buffer_Free(zip->m_archiveBuffer);
  zip->m_archiveBuffer = -1;
  GC_RemoveRoot(zip);
  return -1;
}

bool Zip_IsSafeEntryName(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  const char* part = name;
  while (*part) {
    const char* end = part;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
    part = *end ? end + 1 : end;
  }
  return true;
}

namespace {

// Reads an entry in pieces, so that a size the archive merely claims is never allocated
// up front. False after a short read; `out` keeps what was read.
bool UnzipReadEntry(zip_t* za, zip_uint64_t index, zip_uint64_t size, std::vector<uint8_t>& out) {
  constexpr size_t kPiece = size_t{1} << 16;
  out.clear();
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) return false;
  while (out.size() < size) {
    const size_t at = out.size();
    const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kPiece, size - at));
    out.resize(at + want);
    const zip_int64_t n = zip_fread(f, out.data() + at, want);
    out.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n <= 0) break;
  }
  zip_fclose(f);
  return out.size() == size;
}

// One pass over the entries of the archive bytes, in order: folder(name) for folder
// entries, file(name, bytes, whole) for files with content (`whole` false after a short
// read, with what was read). Names that would leave the destination are refused here, for
// every caller. The entry count, or -1 when the bytes are not an archive.
template <class OnFolder, class OnFile>
int32_t UnzipWalk(const uint8_t* data, int32_t size, OnFolder&& folder, OnFile&& file) {
  if (!data || size <= 0) return -1;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, static_cast<zip_uint64_t>(size), 0, &error);
  zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!za) {
    if (source) zip_source_free(source);
    return -1;
  }
  const zip_int64_t count = zip_get_num_entries(za, 0);
  std::vector<uint8_t> bytes;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    if (!Zip_IsSafeEntryName(st.name)) {
      LibraryConsole_Print("zip entry %s would leave the destination: skipped\n", st.name);
      continue;
    }
    const size_t nameLength = std::strlen(st.name);
    if (nameLength > 0 && (st.name[nameLength - 1] == '/' || st.name[nameLength - 1] == '\\')) {
      folder(st.name);
      continue;
    }
    if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;  // empties
    bytes.clear();
    const bool whole = st.size <= 0x7FFFFFF0u && UnzipReadEntry(za, static_cast<zip_uint64_t>(i), st.size, bytes);
    if (!whole) LibraryConsole_Print("read underflow detected\n");
    file(st.name, bytes, whole);
  }
  zip_close(za);
  return static_cast<int32_t>(count);
}

bool UnzipMakeFolder(const std::string& relative) {
  char folder[4096];
  if (BufferFile_SavePath(folder, sizeof folder, relative.c_str()) && Directory_CreateTree(folder)) return true;
  LibraryConsole_Print("UNZIP: Failed to write compressed file entry :o\n");
  return false;
}

std::string UnzipJoin(const char* directory, const char* name) {
  return std::string(directory ? directory : "") + "/" + name;
}

}  // namespace

int32_t Zip_ExtractToDirectory(const uint8_t* data, int32_t size, const char* directory, int32_t* failures) {
  int32_t failed = 0;
  const int32_t count = UnzipWalk(
      data, size, [&](const char* name) { failed += UnzipMakeFolder(UnzipJoin(directory, name)) ? 0 : 1; },
      [&](const char* name, const std::vector<uint8_t>& bytes, bool) {
        if (BufferFile_WriteSave(UnzipJoin(directory, name).c_str(), bytes.data(), static_cast<int32_t>(bytes.size())))
          return;
        LibraryConsole_Print("UNZIP: Failed to write compressed file entry :o\n");
        ++failed;
      });
  if (failures) *failures = count < 0 ? 0 : failed;
  return count;
}

namespace {

struct UnzipAsyncJob;

// One extracted file: where it goes and the buffer (held) that carries its bytes until
// written.
struct UnzipEntry {
  UnzipAsyncJob* job;
  std::string path;
  int32_t buffer = -1;
  IBuffer* held = nullptr;
};

// An asynchronous extraction: the archive is loaded on the main thread, decompressed into one
// buffer per file on a job worker, and the files are written by one asynchronous save each.
// Its record in the request list holds one reference and delivers the single event; the stage
// running on a worker holds another. When the game ends, the list frees the record without
// delivery: the stages then stop, write nothing, and the last reference frees every buffer.
struct UnzipAsyncJob {
  int32_t id = -1;
  std::string archivePath;
  std::string destination;
  int32_t archiveBuffer = -1;
  IBuffer* archive = nullptr;
  bool archiveHeld = false;  // its use count raised for the worker
  std::atomic<int32_t> pending{0};
  std::atomic<int32_t> status{0};
  int32_t entryCount = 0;
  std::vector<UnzipEntry> entries;
  std::vector<std::string> folders;
  int32_t recordId = -1;
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  std::atomic<int32_t> references{1};

  void Release() {
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (UnzipEntry& e : entries) Buffer_FreeHeld(e.buffer, e.held);
    if (archiveHeld) Buffer_FreeHeld(archiveBuffer, archive);
    delete this;
  }
  // The end of the extraction: the record sees it and delivers the event.
  void Finish(bool ok) {
    if (!ok) status.store(-1);
    finished.store(true, std::memory_order_release);
  }
  // One file's write has ended (or could not start); the last one ends the extraction.
  void EntryDone(bool ok) {
    if (!ok) status.store(-1);
    if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) Finish(ok);
  }
};

int32_t UnzipDeliver(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex);
void UnzipPoll(HTTP_REQ_CONTEXT* request);

struct UnzipRecord final : HTTP_REQ_CONTEXT {
  explicit UnzipRecord(UnzipAsyncJob* j) : HTTP_REQ_CONTEXT(nullptr, 0, UnzipDeliver, nullptr, nullptr, true), job(j) {
    m_poll = UnzipPoll;
  }
  ~UnzipRecord() override {
    job->cancelled.store(true);  // also when delivered: nothing is left to do then
    job->Release();
  }
  UnzipAsyncJob* job;
};

void UnzipPoll(HTTP_REQ_CONTEXT* request) {
  if (static_cast<UnzipRecord*>(request)->job->finished.load(std::memory_order_acquire))
    request->m_state = eAsync_Finished;
}

int32_t UnzipDeliver(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  const UnzipAsyncJob* job = static_cast<UnzipRecord*>(request)->job;
  const AsyncMapPair pairs[2] = {{"id", static_cast<double>(job->id), nullptr},
                                 {"status", static_cast<double>(job->status.load()), nullptr}};
  *mapIndex = AsyncMap_CreateFromPairs(2, pairs);
  return kAsyncSaveLoadSubtype;
}

// Completion of one file's save, in the asynchronous pass; its own event is suppressed.
int32_t UnzipOnWritten(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  *mapIndex = -1;
  UnzipEntry* e = static_cast<UnzipEntry*>(userData);
  const bool written = BufferAsync_Succeeded(request);
  const bool vanished = Buffer_Get(e->buffer) != e->held;
  if (written) {
    if (vanished)
      LibraryConsole_Print("File %s written, but buffer %d no longer exists\n", e->path.c_str(), e->buffer);
    Buffer_FreeHeld(e->buffer, e->held);
    e->buffer = -1;
    e->held = nullptr;
  } else if (vanished) {
    LibraryConsole_Print("Couldn't write file: %s - buffer %d no longer exists\n", e->path.c_str(), e->buffer);
  } else {
    LibraryConsole_Print("Couldn't write file: %s\n", e->path.c_str());
  }
  e->job->EntryDone(written);
  return 0;
}

// The write stage, with the request list locked: the record is still there, so the game has
// not ended, and the pass sees no save before it is whole.
void UnzipStartSaves(HTTP_REQ_CONTEXT*, void* user) {
  UnzipAsyncJob* job = static_cast<UnzipAsyncJob*>(user);
  bool ok = true;
  for (const std::string& folder : job->folders) ok = UnzipMakeFolder(folder) && ok;
  if (job->entries.empty()) return job->Finish(ok);
  if (!ok) job->status.store(-1);
  job->pending.store(static_cast<int32_t>(job->entries.size()));
  for (UnzipEntry& e : job->entries) {
    if (!e.held) {  // no buffer could be made; said so already
      job->EntryDone(false);
      continue;
    }
    if (BufferAsync_QueueSaveHeld(e.held, e.buffer, e.path.c_str(), UnzipOnWritten, &e) >= 0) continue;
    LibraryConsole_Print("Couldn't write file: %s\n", e.path.c_str());
    job->EntryDone(false);
  }
}

void UnzipWriteStage(void* argument) {
  UnzipAsyncJob* job = static_cast<UnzipAsyncJob*>(argument);
  if (!job->cancelled.load()) Async_WithRequest(job->recordId, UnzipStartSaves, job);  // gone: the game ended
  job->Release();
}

// Every file of the archive into a buffer of its own, then the archive buffer goes. False
// when the bytes are not an archive.
bool UnzipDecompress(UnzipAsyncJob* job) {
  const int32_t count = UnzipWalk(
      job->archive->Data(), job->archive->m_usedSize,
      [&](const char* name) { job->folders.push_back(UnzipJoin(job->destination.c_str(), name)); },
      [&](const char* name, const std::vector<uint8_t>& bytes, bool whole) {
        if (job->cancelled.load(std::memory_order_relaxed)) return;  // the game ended: no point
        if (!whole) job->status.store(-1);
        UnzipEntry e{job, UnzipJoin(job->destination.c_str(), name)};
        e.buffer = Buffer_CreateHeld(bytes.data(), static_cast<int32_t>(bytes.size()), &e.held);
        if (!e.held) {
          LibraryConsole_Print("Couldn't allocate buffer for file %s in zip %s\n", name, job->archivePath.c_str());
          e.buffer = -1;
          job->status.store(-1);
        }
        job->entries.push_back(std::move(e));
      });
  Buffer_FreeHeld(job->archiveBuffer, job->archive);
  job->archiveHeld = false;
  job->archive = nullptr;
  job->archiveBuffer = -1;
  job->entryCount = static_cast<int32_t>(job->entries.size());
  return count >= 0;
}

void UnzipDecompressStage(void* argument) {
  UnzipAsyncJob* job = static_cast<UnzipAsyncJob*>(argument);
  if (job->cancelled.load()) return job->Release();
  if (!UnzipDecompress(job)) {
    LibraryConsole_Print("Unable to open %s for decompression\n", job->archivePath.c_str());
    job->Finish(false);
    return job->Release();
  }
  if (!g_pJobManager) return UnzipWriteStage(job);
  if (g_pJobManager->SubmitTask(UnzipWriteStage, 0, job, -1, nullptr, 0, false) >= 0) return;
  LibraryConsole_Print("Unable to start job to write files from zip %s\n", job->archivePath.c_str());
  job->Finish(false);
  job->Release();
}

// Completion of the archive's load, in the asynchronous pass. Once loaded, the archive goes
// to a job worker (in place without a job manager) and a record of the list waits for the
// end; a failure here replaces the load's own event by one with status -1.
int32_t OnArchiveLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  const int32_t subtype = BufferAsync_OnComplete(request, userData, mapIndex);  // releases the load
  if (*mapIndex >= 0 && AsyncMap_Exists(*mapIndex)) AsyncMap_Destroy(*mapIndex);
  *mapIndex = -1;
  UnzipAsyncJob* job = static_cast<UnzipAsyncJob*>(userData);
  // The slot may hold another buffer by now: the load's own one is known by its address.
  if (Buffer_Get(job->archiveBuffer) != job->archive) {
    LibraryConsole_Print("Couldn't load zip file: %s, as buffer %d no longer exists\n", job->archivePath.c_str(),
                         job->archiveBuffer);
  } else if (!BufferAsync_Succeeded(request)) {
    LibraryConsole_Print("Couldn't load zip file: %s\n", job->archivePath.c_str());
    Buffer_Free(job->archiveBuffer);
  } else {
    Buffer_AddPendingLoad(job->archive);
    job->archiveHeld = true;
    job->pending.store(0);
    job->references.store(2);  // the record and the stage
    job->recordId = (new UnzipRecord(job))->m_id;  // the request list owns it
    if (!g_pJobManager) {
      UnzipDecompressStage(job);
    } else if (g_pJobManager->SubmitTask(UnzipDecompressStage, 0, job, -1, nullptr, 0, false) < 0) {
      job->Finish(false);
      job->Release();
    }
    return 0;
  }
  const AsyncMapPair pairs[2] = {{"id", static_cast<double>(job->id), nullptr}, {"status", -1.0, nullptr}};
  *mapIndex = AsyncMap_CreateFromPairs(2, pairs);
  job->Release();
  return subtype;
}

}  // namespace

int32_t Zip_StartUnzip(const char* archivePath, const char* directory) {
  if (!archivePath || !directory) return -1;
  UnzipAsyncJob* job = new UnzipAsyncJob;
  job->archivePath = archivePath;
  job->destination = directory;
  job->archiveBuffer = Buffer_Create(0, eBuffer_Grow, 1);
  job->archive = Buffer_Get(job->archiveBuffer);
  const int32_t id = job->archive ? BufferAsync_QueueLoad(job->archiveBuffer, archivePath, 0, -1, OnArchiveLoaded, job,
                                                          job, false, nullptr)
                                  : -1;
  if (id < 0) {
    if (job->archive) Buffer_Free(job->archiveBuffer);
    job->Release();
    return -1;
  }
  job->id = id;
  return id;
}
