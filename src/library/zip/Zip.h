#pragma once
// Zip archives built with libzip over the runner's byte buffers: entries are loaded by the
// asynchronous buffer loads, the archive is assembled in memory through a libzip source over
// an IBuffer, written to the save area, and the end is told by one save-and-load event.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/objects/ZQObject.h"

class IBuffer;

constexpr int32_t kObjectKindZipFile = 28;

struct ZipEntry {
  std::string destination;
  std::string source;
  int32_t level = 0;
  int32_t loadBuffer = -1;
};

class ZQZipFile : public ZQObjectBase {
 public:
  explicit ZQZipFile(int32_t level);
  ~ZQZipFile() override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  int32_t m_saveId = -1;
  int32_t m_level = 0;
  std::vector<ZipEntry> m_entries;
  std::atomic<int32_t> m_pending{0};
  std::atomic<bool> m_saving{false};
  std::string m_outputPath;
  int32_t m_archiveBuffer = -1;
  int32_t m_status = 0;
};

// Builds an archive of (name, bytes) pairs in the buffer (deflate, level 9), replacing its
// content. False (and the libzip message in *error) on failure.
struct ZipMember {
  const char* name;
  const uint8_t* data;
  int32_t size;
};
bool Zip_BuildInBuffer(IBuffer* archive, const ZipMember* members, int32_t count, std::string* error);
// The *error of a build whose archive could not even be opened.
inline constexpr const char* kZipOpenFailed = "zip_open";

// Starts the save pipeline: the save id, or -1 (with *message set) when it cannot start.
int32_t Zip_StartSave(ZQZipFile* zip, const char* outputPath, const char** message);

// Extracts every entry of the archive bytes into "directory/name" in the save area (folder
// entries become folders; an entry that reads short is written as far as it could be read).
// Names that are absolute or climb out of the directory are skipped and reported. The entry
// count, or -1 when the bytes are not an archive; *failures (when given) counts the files
// that could not be written.
int32_t Zip_ExtractToDirectory(const uint8_t* data, int32_t size, const char* directory, int32_t* failures = nullptr);
// Loads the archive asynchronously, decompresses it on a job worker into one buffer per file,
// writes each file by an asynchronous save and ends with one Save/Load event {"id", "status"}
// (status 0, or -1 on any failure). The id, or -1.
int32_t Zip_StartUnzip(const char* archivePath, const char* directory);
// An archive name that stays inside the folder it is extracted into.
bool Zip_IsSafeEntryName(const char* name);
