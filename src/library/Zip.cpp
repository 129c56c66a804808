/*
 * Builds zip archives from files and extracts them, working on memory buffers through libzip. A
 * save starts in Zip_StartSave, which queues one load per entry; the last load to complete starts
 * a build job, a polled record waits for that job, and the finished archive is written by an
 * asynchronous save. FinishSave then posts the single event of the whole save. The zip object
 * stays a collector root from start to finish, and m_status carries the first failure through the
 * later steps. Unzipping is shorter: one load, whose completion extracts the entries and reports
 * the status in its own event.
 */
#include "library/Zip.h"

#include <zip.h>

#include <cstring>

#include "library/AsyncRequests.h"
#include "library/BufferAsync.h"
#include "library/BufferFiles.h"
#include "library/BufferTable.h"
#include "library/IBuffer.h"
#include "library/LibraryConsole.h"
#include "os/FileSystem.h"
#include "runtime/GarbageCollector.h"
#include "runtime/JobManager.h"
#include "runtime/MemoryManager.h"

namespace {

// A libzip source over two buffers: the archive is read from `archive`, a new one written
// into `output`, and committing moves the output into the archive buffer.
struct BufferSource {
  IBuffer* archive;
  IBuffer* output;
  zip_uint64_t readPos = 0;
  zip_uint64_t writePos = 0;
  // The furthest end written, which can lie beyond writePos after a seek back; a commit copies
  // this many bytes.
  zip_uint64_t writeLength = 0;
  zip_error_t error;
};

zip_uint64_t Used(const IBuffer* b) { return b->m_usedSize > 0 ? static_cast<zip_uint64_t>(b->m_usedSize) : 0; }

// Records the code where libzip fetches it with ZIP_SOURCE_ERROR, and gives the -1 that a failed
// command returns.
zip_int64_t Fail(BufferSource* s, int code) {
  zip_error_set(&s->error, code, 0);
  return -1;
}

// Reads see only the archive buffer and writes gather in the output buffer, so the archive keeps
// its content until the commit.
zip_int64_t SourceCommand(BufferSource* s, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      // libzip asks this first and uses only the commands named here, so a new case below must be
      // added to the list as well. The -1 ends the list.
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
      // Reads are cut at the used size: with 10 bytes used and readPos 8, a request for 5 gives 2,
      // and the next one gives 0, which libzip takes as the end.
      const zip_uint64_t n = s->readPos >= size ? 0 : (len < size - s->readPos ? len : size - s->readPos);
      if (n) std::memcpy(data, s->archive->Data() + s->readPos, n);
      s->readPos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_SEEK: {
      // The helper turns the offset and its origin into an absolute position, and sets the error
      // itself when that falls outside the data.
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
      // Buffer sizes are int32_t, so the limit keeps the casts below in range.
      if (end > 0x7FFFFFF0u) return Fail(s, ZIP_ER_MEMORY);
      if (end > static_cast<zip_uint64_t>(s->output->m_size)) {
        // Doubling keeps many small writes from resizing each time: from size 100, an end of 101
        // gives 200 and an end of 300 gives 300. Where doubling would pass the limit, the exact
        // end is used.
        zip_uint64_t grown = static_cast<zip_uint64_t>(s->output->m_size) * 2;
        if (grown < end) grown = end;
        if (grown > 0x7FFFFFF0u) grown = end;
        s->output->Resize(static_cast<int32_t>(grown));
        // Whether Resize worked is seen from the size it left, and this must be known before the
        // copy.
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
      // The bytes went straight into Data(), so the used size that Used() and the later steps rely
      // on is set here.
      s->archive->m_usedSize = n;
      s->archive->m_position = 0;
      return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
      s->writePos = s->writeLength = 0;
      return 0;
    // libzip removes an archive that would have no entries instead of writing it, so a build
    // without members ends with an empty buffer.
    case ZIP_SOURCE_REMOVE:
      s->archive->Resize(0);
      s->archive->m_usedSize = 0;
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    // Nothing to release: the state and both buffers belong to Zip_BuildInBuffer and its caller.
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

// One is allocated per queued load. OnEntryLoaded deletes it, or Zip_StartSave does when the load
// could not be queued.
struct LoadContext {
  ZQZipFile* zip;
  size_t entry;
};

// Resetting each index to -1 makes a second call harmless, as happens when OnArchiveBuilt frees
// the buffers and FinishSave comes later.
void FreeLoadBuffers(ZQZipFile* zip) {
  for (ZipEntry& e : zip->m_entries) {
    if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
    e.loadBuffer = -1;
  }
}

// The common end of a save that got at least one load started. It must run once per save, since it
// posts the script's event and gives up the root.
void FinishSave(ZQZipFile* zip) {
  const AsyncMapPair pairs[2] = {{"id", static_cast<double>(zip->m_saveId), nullptr},
                                 {"status", static_cast<double>(zip->m_status), nullptr}};
  Async_PostMapEvent(AsyncMap_CreateFromPairs(2, pairs), kAsyncSaveLoadSubtype);
  FreeLoadBuffers(zip);
  if (zip->m_archiveBuffer >= 0) Buffer_Free(zip->m_archiveBuffer);
  zip->m_archiveBuffer = -1;
  zip->m_saving.store(false);
  // Comes last, because this root is what keeps the zip alive while the save runs.
  GC_RemoveRoot(zip);
}

// What the build job works on. The job and the record that waits for it each hold one
// reference; the buffers keep a pending load so that freeing them (a script, the game's end)
// only detaches them while the job may still read or write them.
struct ZipBuild {
  struct Member {
    // A copy, so the worker never reads the zip's entries.
    std::string name;
    IBuffer* buffer;
  };
  std::vector<Member> members;
  IBuffer* archive = nullptr;
  std::string outputPath;
  // 0 until the build fails, then -1. It is stored before done, so whoever sees done also sees the
  // final status.
  std::atomic<int32_t> status{0};
  std::atomic<bool> done{false};
  std::atomic<int32_t> references{2};

  // fetch_sub gives the count before the subtraction: the first caller sees 2 and returns, the
  // second sees 1 and frees. Either the job or the record can be the last, so this may run on the
  // worker.
  void Release() {
    if (references.fetch_sub(1) != 1) return;
    for (Member& m : members) Buffer_ReleasePendingLoad(m.buffer);
    Buffer_ReleasePendingLoad(archive);
    delete this;
  }
};

// Runs on the worker. The member list only points at names and bytes that the build keeps alive,
// so nothing is copied.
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
  // Pairs with the acquire load in PollBuild, which makes the archive's bytes visible to the
  // thread that goes on. It must come before Release, after which the build may be gone.
  build->done.store(true, std::memory_order_release);
  build->Release();
}

// The asynchronous pass waits on this record for the build job.
struct ZipBuildRecord final : HTTP_REQ_CONTEXT {
  ZipBuildRecord(ZQZipFile* z, ZipBuild* b);
  // If the record goes before the job has ended, the job's own reference keeps the build alive.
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
  // A script may have freed the buffer while the file was being written. The index is then cleared
  // so that FinishSave does not free it. The status stays 0 if the write succeeded.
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
  // The entries' bytes are in the archive now, so their memory need not be held during the write.
  FreeLoadBuffers(zip);
  if (zip->m_status == 0) {
    const int32_t id = BufferAsync_QueueSave(zip->m_archiveBuffer, zip->m_outputPath.c_str(), 0, -1, OnArchiveWritten,
                                             zip, zip, false, "");
    // From here OnArchiveWritten ends the save. Calling FinishSave as well would post a second
    // event.
    if (id >= 0) return 0;
    LibraryConsole_Print("Unable to start job to write zip file %s\n", zip->m_outputPath.c_str());
    zip->m_status = -1;
  }
  FinishSave(zip);
  return 0;
}

ZipBuildRecord::ZipBuildRecord(ZQZipFile* z, ZipBuild* b)
    : HTTP_REQ_CONTEXT(nullptr, 0, OnArchiveBuilt, nullptr, nullptr, true), zip(z), build(b) {
  // Without the poll, nothing here would mark the record finished and OnArchiveBuilt would not
  // follow.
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
  // Taken before the job is submitted, as it may start at once; ZipBuild::Release gives them back.
  for (ZipBuild::Member& m : build->members) Buffer_AddPendingLoad(m.buffer);
  Buffer_AddPendingLoad(archive);
  new ZipBuildRecord(zip, build);  // the request list owns it
  // When the job is not accepted it runs right here. It still sets done, so the save continues
  // through the record in the same way.
  if (!g_pJobManager || g_pJobManager->SubmitTask(BuildJob, 0, build, -1, nullptr, 0, false) < 0) BuildJob(build);
}

// Completion of one entry's load, in the asynchronous pass; its own event is suppressed.
int32_t OnEntryLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  BufferAsync_OnComplete(request, userData, mapIndex);  // releases the buffer's load
  if (*mapIndex >= 0 && AsyncMap_Exists(*mapIndex)) AsyncMap_Destroy(*mapIndex);
  *mapIndex = -1;
  LoadContext* c = static_cast<LoadContext*>(userData);
  ZQZipFile* zip = c->zip;
  // The entry lives in the zip and not in the context, so the reference outlasts the delete below.
  // It does rely on m_entries staying unchanged during a save.
  const ZipEntry& e = zip->m_entries[c->entry];
  delete c;
  // A missing file is recognised by its absence from both the save area and the bundle, and it
  // fails the whole save.
  if (!BufferFile_ExistsInSave(e.source.c_str()) && !BufferFile_ExistsInBundle(e.source.c_str())) {
    LibraryConsole_Print("Couldn't load file: %s to add to zip: %s\n", e.source.c_str(), zip->m_outputPath.c_str());
    zip->m_status = -1;
  } else if (!Buffer_Get(e.loadBuffer)) {
    LibraryConsole_Print("Couldn't load file: %s, as buffer %d no longer exists\n", e.source.c_str(), e.loadBuffer);
    zip->m_status = -1;
  }
  // Only the completion that finds 1 goes on; with three loads the calls see 3, 2 and 1. A failure
  // therefore still waits for the other loads, whose buffers and contexts are in use until then.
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

// Covers buffers that are still held when the object goes; after a finished save the indices are
// -1 and nothing is freed.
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

// Replaces the archive buffer's content with a new zip of the members. On failure it returns false
// and sets error to kZipOpenFailed or to libzip's text. The members' bytes must stay valid
// throughout, because libzip reads and compresses them only in zip_close.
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
    // zip_open_from_source takes over the source only when it succeeds, so after a failure it is
    // still ours to free.
    if (source) zip_source_free(source);
    zip_error_fini(&openError);
    zip_error_fini(&state.error);
    return false;
  }
  zip_error_fini(&openError);
  zip_source_keep(source);  // the archive buffer stays ours after the close
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    // The final 0 tells libzip not to free the bytes, which belong to the member's buffer.
    zip_source_t* data = zip_source_buffer(za, members[i].data, static_cast<zip_uint64_t>(members[i].size), 0);
    // ZIP_FL_OVERWRITE lets a later member replace an earlier one of the same name instead of
    // failing. A successful add hands the data source to the archive; after a failed one it is
    // freed here.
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
    // Gives up the archive without writing. The error text had to be copied first, as it belongs
    // to za.
    zip_discard(za);
  } else if (zip_close(za) < 0) {
    *error = zip_strerror(za);
    // A failed zip_close leaves the archive open, so it must still be discarded.
    zip_discard(za);
    ok = false;
  }
  // Drops the reference taken by zip_source_keep. This calls SourceCallback again, so it must
  // happen while state and output still exist.
  zip_source_free(source);
  zip_error_fini(&state.error);
  return ok;
}

// Gives the id of the first load that started, which the final event carries too. With no entries,
// or when no load starts, it gives -1 and no event follows. The message is set only when the
// archive buffer could not be made.
int32_t Zip_StartSave(ZQZipFile* zip, const char* outputPath, const char** message) {
  *message = nullptr;
  // Rooted before any load is queued, since the script may drop its last reference at once. Each
  // path that returns -1 takes the root away again.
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
  // The full count is set before the first load is queued, and entries that fail to start take
  // themselves off: three entries with one failure leave two completions to wait for.
  zip->m_pending.store(static_cast<int32_t>(zip->m_entries.size()));
  zip->m_saveId = -1;
  bool started = false;
  for (size_t i = 0; i < zip->m_entries.size(); ++i) {
    ZipEntry& e = zip->m_entries[i];
    e.loadBuffer = Buffer_Create(0, eBuffer_Grow, 1);
    // The context holds an index, from which OnEntryLoaded finds the entry again.
    LoadContext* c = new LoadContext{zip, i};
    const int32_t id =
        e.loadBuffer < 0 ? -1 : BufferAsync_QueueLoad(e.loadBuffer, e.source.c_str(), 0, -1, OnEntryLoaded, c, c, false, nullptr);
    if (id < 0) {
      delete c;
      zip->m_pending.fetch_sub(1);
      if (e.loadBuffer >= 0) Buffer_Free(e.loadBuffer);
      // With -1 here StartBuild finds no buffer and leaves this entry out, while the others are
      // still saved.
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

// Accepts only names that stay below the destination as text: not null or empty, no leading
// separator, no ":", and no part that is exactly "..". Both slashes separate parts, so "a\\..\\b"
// is refused while "a..b/c" passes.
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

// Gives the number of entries in the archive, skipped ones included, or -1 when it cannot be
// opened. The optional failures counts the folders and files that could not be written.
int32_t Zip_ExtractToDirectory(const uint8_t* data, int32_t size, const char* directory, int32_t* failures) {
  if (failures) *failures = 0;
  if (!data || size <= 0) return -1;
  zip_error_t error;
  zip_error_init(&error);
  // libzip reads straight from data without copying it, so the bytes must stay in place until
  // zip_close.
  zip_source_t* source = zip_source_buffer_create(data, static_cast<zip_uint64_t>(size), 0, &error);
  zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!za) {
    if (source) zip_source_free(source);
    return -1;
  }
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    if (!Zip_IsSafeEntryName(st.name)) {
      LibraryConsole_Print("zip entry %s would leave the destination: skipped\n", st.name);
      continue;
    }
    const size_t nameLength = std::strlen(st.name);
    // A name ending in a separator stands for a folder, which has no bytes to read and is only
    // created.
    if (nameLength > 0 && (st.name[nameLength - 1] == '/' || st.name[nameLength - 1] == '\\')) {
      char folder[4096];
      const std::string relative = std::string(directory ? directory : "") + "/" + st.name;
      if (!BufferFile_SavePath(folder, sizeof folder, relative.c_str()) || !Directory_CreateTree(folder)) {
        LibraryConsole_Print("UNZIP: Failed to write compressed file entry :o\n");
        if (failures) ++*failures;
      }
      continue;
    }
    // The upper limit also keeps the int32_t length passed to BufferFile_WriteSave in range.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0 || st.size > 0x7FFFFFF0u) continue;  // empties
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
    const zip_int64_t n = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    // After a short or failed read nothing is written, so no partial file results.
    if (n != static_cast<zip_int64_t>(st.size)) continue;
    const std::string path = std::string(directory ? directory : "") + "/" + st.name;
    if (!BufferFile_WriteSave(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()))) {
      LibraryConsole_Print("UNZIP: Failed to write compressed file entry :o\n");
      if (failures) ++*failures;
    }
  }
  zip_close(za);
  return static_cast<int32_t>(count);
}

namespace {

// Owned by the queued load: OnArchiveLoaded deletes it, or Zip_StartUnzip does when nothing was
// queued.
struct UnzipAsyncJob {
  int32_t id = -1;
  std::string archivePath;
  std::string destination;
  int32_t archiveBuffer = -1;
};

// Completion of the archive's load, in the asynchronous pass: extracts and replaces the
// load's own event by one carrying the extraction's status.
int32_t OnArchiveLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapIndex) {
  // The subtype is kept and returned at the end, so the new map is delivered as the same kind of
  // event as the load's own.
  const int32_t subtype = BufferAsync_OnComplete(request, userData, mapIndex);  // releases the load
  if (*mapIndex >= 0 && AsyncMap_Exists(*mapIndex)) AsyncMap_Destroy(*mapIndex);
  UnzipAsyncJob* job = static_cast<UnzipAsyncJob*>(userData);
  int32_t status = 0;
  IBuffer* archive = Buffer_Get(job->archiveBuffer);
  if (!archive) {
    LibraryConsole_Print("Couldn't load zip file: %s, as buffer %d no longer exists\n", job->archivePath.c_str(),
                         job->archiveBuffer);
    status = -1;
  } else if (archive->m_usedSize <= 0 && !BufferFile_ExistsInSave(job->archivePath.c_str()) &&
             !BufferFile_ExistsInBundle(job->archivePath.c_str())) {
    LibraryConsole_Print("Couldn't load zip file: %s\n", job->archivePath.c_str());
    status = -1;
  } else {
    // A file that exists but is empty also comes here; Zip_ExtractToDirectory gives -1 for size 0,
    // so the status is -1 as well.
    int32_t failures = 0;
    if (Zip_ExtractToDirectory(archive->Data(), archive->m_usedSize, job->destination.c_str(), &failures) < 0) {
      LibraryConsole_Print("Unable to open %s for decompression\n", job->archivePath.c_str());
      status = -1;
    } else if (failures > 0) {
      status = -1;
    }
  }
  if (archive) Buffer_Free(job->archiveBuffer);
  const AsyncMapPair pairs[2] = {{"id", static_cast<double>(job->id), nullptr},
                                 {"status", static_cast<double>(status), nullptr}};
  *mapIndex = AsyncMap_CreateFromPairs(2, pairs);
  delete job;
  return subtype;
}

}  // namespace

// Returns the load's id, which the final event repeats, or -1 when nothing was started and no
// event will come.
int32_t Zip_StartUnzip(const char* archivePath, const char* directory) {
  if (!archivePath || !directory) return -1;
  UnzipAsyncJob* job = new UnzipAsyncJob{-1, archivePath, directory, Buffer_Create(0, eBuffer_Grow, 1)};
  const int32_t id = job->archiveBuffer < 0 ? -1
                                            : BufferAsync_QueueLoad(job->archiveBuffer, archivePath, 0, -1,
                                                                    OnArchiveLoaded, job, job, false, nullptr);
  if (id < 0) {
    if (job->archiveBuffer >= 0) Buffer_Free(job->archiveBuffer);
    delete job;
    return -1;
  }
  // Relies on the completion running later and not inside BufferAsync_QueueLoad, as it reads this
  // id and deletes the job.
  job->id = id;
  return id;
}
