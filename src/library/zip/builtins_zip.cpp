// The zip built-ins: building archives (zip_create, zip_add_file, zip_save) and extracting
// them (zip_unzip, zip_unzip_async) into the save area.
#include "library/LibraryBuiltins.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferAsync.h"
#include "library/buffer/BufferFiles.h"
#include "library/zip/Zip.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Gives null for a value that is not an object, for a null object pointer and for an object of
// another kind, so callers need one test. The kind must be compared before the downcast, because
// static_cast does not check it.
ZQZipFile* ZipArg(const RValue* v) {
  if (RValue_GetKind(v) != VALUE_OBJECT || !v->m_pObj || v->m_pObj->m_kind != kObjectKindZipFile) return nullptr;
  return static_cast<ZQZipFile*>(v->m_pObj);
}

// A number is not turned into text here: it gives null, which the callers report as a wrong
// argument. The pointer is borrowed from the string value, so it must not be freed or kept beyond
// it.
const char* StringArg(const RValue* v) {
  return RValue_GetKind(v) == VALUE_STRING && v->m_pString ? v->m_pString->m_text : nullptr;
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t level = argc > 0 ? ArgGetInt32(args, 0) : 0;
  // A level out of range does not fail the call. With 12, a line is printed, 0 is used instead and
  // the script still gets its zip object.
  if (level < 0 || level > 9) {
    LibraryConsole_Print(
        "zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to "
        "default\n",
        level);
    level = 0;
  }
  ZQZipFile* zip = new ZQZipFile(level);
  // The old result is released before its fields are overwritten, or whatever it held would be
  // lost.
  RValue_Destroy(&result);
  result.m_pObj = zip;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Failure is stored first, so each early return below leaves -1; 0 is set once the entry is in
  // the list.
  RValue_ResultReal(result, -1);
  if (argc < 3) return ReportRuntimeError("zip_add_file() - wrong number of arguments passed to function");
  ZQZipFile* zip = ZipArg(&args[0]);
  if (!zip) return ReportRuntimeError("zip_add_file() - first argument should be zip file object");
  const char* destination = StringArg(&args[1]);
  if (!destination)
    return ReportRuntimeError("zip_add_file() - second argument should be path to destination location in zip file");
  const char* source = StringArg(&args[2]);
  if (!source) return ReportRuntimeError("zip_add_file() - third argument should be path to source file");
  // The archive may be built on a worker while the script runs on, so the entry list must not grow
  // during a save.
  if (zip->m_saving.load())
    return ReportRuntimeError("zip_add_file() - can't add new file as specified zip file is currently being saved");
  // The source file is not opened here. A path that does not exist is still accepted with 0, and
  // the failure shows up when the archive is saved.
  ZipEntry e;
  e.destination = destination;
  e.source = source;
  e.level = argc > 3 ? ArgGetInt32(args, 3) : 0;
  zip->m_entries.push_back(e);
  RValue_ResultReal(result, 0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(result, -1);
  if (BufferAsync_GroupIsOpen())
    return ReportRuntimeError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
  if (argc != 2) return ReportRuntimeError("zip_save() - wrong number of arguments passed to function");
  ZQZipFile* zip = ZipArg(&args[0]);
  if (!zip) return ReportRuntimeError("zip_save() - first argument should be zip file object");
  const char* path = StringArg(&args[1]);
  if (!path) return ReportRuntimeError("zip_save() - second argument should be output path");
  if (zip->m_saving.load())
    return ReportRuntimeError(
        "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
  const char* message = nullptr;
  // The id or -1 from the start goes into the result before any message is reported. A script
  // matches the id with the one in the later asynchronous event, which carries the real outcome.
  const int32_t id = Zip_StartSave(zip, path, &message);
  RValue_ResultReal(result, id);
  if (message) ReportRuntimeError("%s", message);
}

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, 0);
  const char* archive = ArgGetString(args, 0);
  const char* directory = ArgGetString(args, 1);
  if (!archive || !directory) return;
  int32_t size = 0;
  // The save area wins when the archive is in both places. If it is in neither, the save area is
  // still tried, so a missing archive ends in the same null data and the same printed line as an
  // unreadable one.
  uint8_t* data = BufferFile_ExistsInSave(archive) || !BufferFile_ExistsInBundle(archive)
                      ? BufferFile_ReadSave(archive, &size)
                      : BufferFile_ReadBundle(archive, &size);
  // The data is owned here and freed after extraction, whether or not that worked. A negative
  // count means failure, but the script then sees the 0 stored at the top.
  const int32_t count = data ? Zip_ExtractToDirectory(data, size, directory) : -1;
  if (data) MemFree(data);
  if (count < 0) {
    LibraryConsole_Print("Unable to open %s for decompression\n", archive);
    return;
  }
  RValue_ResultReal(result, count);
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, -1);
  if (BufferAsync_GroupIsOpen())
    return ReportRuntimeError(
        "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
  const char* archive = ArgGetString(args, 0);
  const char* directory = ArgGetString(args, 1);
  if (!archive || !directory) return;
  // With a missing path the result stays -1 and no event follows.
  RValue_ResultReal(result, Zip_StartUnzip(archive, directory));
}

}  // namespace

// The built-ins added with -1 look at argc themselves; the two added with 2 read args[0] and
// args[1] without looking at it.
void Builtins_Register_Zip() {
  Function_Add("zip_create", F_ZipCreate, -1);
  Function_Add("zip_add_file", F_ZipAddFile, -1);
  Function_Add("zip_save", F_ZipSave, -1);
  Function_Add("zip_unzip", F_ZipUnzip, 2);
  Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2);
}
