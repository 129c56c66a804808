// The file, directory, text-file, binary-file, INI and parameter built-ins.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/ds/CDS_Grid.h"
#include "library/file/FileHandle.h"
#include "library/file/FileBuiltins.h"
#include "library/file/IniFile.h"
#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferFiles.h"
#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Slot numbers run from 1 to 31: the searches start at 1 and the argument checks refuse 0. So at
// most 31 binary and 31 text files are open at once, and 0 is never a valid file number for a
// script.
constexpr int kSlots = 32;
constexpr size_t kPath = 4096;  // the system's own path limit: no longer name is cut

// One binary file. The slot owns `path`, a MemStrDup copy that FreePath gives back; it is kept so
// that F_BinRewrite can open the same file again. `mode` decides which of the byte calls may use
// the handle.
struct BinSlot {
  char* path;
  int mode;
  FileHandle* handle;
};
// One text file, with its path owned in the same way. Its mode is held apart in g_textMode, which
// also says whether the slot is in use.
struct TextSlot {
  char* path;
  FileHandle* handle;
};

BinSlot g_bin[kSlots];
// True while the slot holds a file a script may use. The number given to the script is the index
// into both arrays.
bool g_binOpen[kSlots];
TextSlot g_text[kSlots];
int g_textMode[kSlots];  // 0 closed, 1 reading, 2 writing

// The names of the current search, save area first and then bundle, each name once. The search is
// run in full by FileFind_First; the later calls only step through this list.
std::vector<std::string> g_found;
size_t g_foundIndex = 0;
bool g_findActive = false;

// The one open INI file, owned here; null when none is open. Opening another closes this one
// first.
IniFile* g_ini = nullptr;
std::vector<std::string> g_parameters;

void Real(RValue& r, double d) { RValue_SetReal(&r, d); }

// Takes the pointer by reference and clears it, so a second call on the same slot does nothing.
void FreePath(char*& p) {
  if (p) MemFree(p);
  p = nullptr;
}

// Fills `path` as it tests, so the caller can open the file without building the path again. The
// contents of `path` are of use only when the result is true.
bool SaveHas(const char* name, char* path) {
  return LoadSave_SavePath(path, kPath, name) == 0 && path[0] && LoadSave_Exists(path);
}
bool BundleHas(const char* name, char* path) {
  return LoadSave_BundlePath(path, kPath, name) == 0 && path[0] && LoadSave_Exists(path);
}

// Save area's file when it has it, else the bundle's, else "" (false).
bool ReadablePath(const char* name, char* path) { return SaveHas(name, path) || BundleHas(name, path); }

// Finds a slot without claiming it. The slot stays free until the caller sets its flag, so an open
// that fails afterwards has nothing to give back.
int FreeBinSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (!g_binOpen[i]) return i;
  return -1;
}
int FreeTextSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (g_textMode[i] == 0) return i;
  return -1;
}

// Reads argument 0 as a slot number and reports when it is out of range or closed. The range is
// tested before the array is indexed. Callers may test for `f > 0` or `f < 0` alike, since 0 is
// never returned.
int BinSlotArg(RValue* a) {
  const int32_t f = ArgGetInt32(a, 0);
  if (f < 1 || f >= kSlots || !g_binOpen[f]) {
    ReportRuntimeError("File is not opened.");
    return -1;
  }
  return f;
}

// A line read from a text file as a string (a NUL byte ends it), made once: a read builds no
// other string.
void SetLineText(RValue& r, std::string_view bytes) {
  // The data pointer of an empty view may be null, so "" stands in for it.
  RValue_SetStringBytes(&r, bytes.empty() ? "" : bytes.data(), bytes.size());
}

// The mode must match exactly: a file open for writing or appending is refused by the read calls,
// and one open for reading by the write calls. The text of the report follows the mode that was
// asked for.
int TextSlotArg(RValue* a, int mode) {
  const int32_t f = ArgGetInt32(a, 0);
  if (f < 1 || f >= kSlots || g_textMode[f] != mode) {
    ReportRuntimeError(mode == 1 ? "File is not opened for reading." : "File not opened for writing.");
    return -1;
  }
  return f;
}

// ---------------------------------------------------------------- binary files

void F_BinOpen(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The failure result is set first, since a report may unwind and skip the rest of the function.
  // Each early return then leaves -1 for the script.
  Real(r, -1);
  const char* name = ArgGetString(a, 0);
  const int32_t mode = ArgGetInt32(a, 1);
  const int slot = FreeBinSlot();
  if (slot < 0) {
    ReportRuntimeError("Cannot open another file (maximum exceeded).");
    return;
  }
  FreePath(g_bin[slot].path);
  if (g_bin[slot].handle) File_Close(g_bin[slot].handle);
  g_bin[slot].handle = nullptr;
  char path[kPath];
  // When neither area has the file, the save path is used, which is where a new file has its
  // place.
  if (!ReadablePath(name, path)) LoadSave_SavePath(path, kPath, name);
  if (mode == 1 || mode == 2) File_CreatePathDirectories(path);
  FileHandle* h = path[0] ? File_Open(path, mode == 0 ? "rb" : (mode == 1 ? "wb" : "rw")) : nullptr;
  if (!h) {
    // With saves off an empty path is expected for a write, so no message is printed here. A
    // failed read, or a failed open with saves on, still prints one.
    const bool saidOnce = !path[0] && mode != 0 && LoadSave_SavesOff();  // a write with saves off
    if (!saidOnce) DiagnosticConsole_Printf("Error opening binary file %s\n", name);
    return;
  }
  // The slot is filled and flagged only once the file is open; from here on the number in `r` is
  // valid.
  g_bin[slot] = {MemStrDup(path), mode, h};
  g_binOpen[slot] = true;
  Real(r, slot);
}

// Opens the stored path again in a mode that empties the file. The slot number stays the same, so
// the script goes on with the number it has.
void F_BinRewrite(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t f = ArgGetInt32(a, 0);
  if (f < 1 || f >= kSlots || !g_binOpen[f]) {
    ReportRuntimeError("Trying to rewrite unopened file.");
    return;
  }
  File_Close(g_bin[f].handle);
  g_bin[f].handle = File_Open(g_bin[f].path, "wb+");
  g_bin[f].mode = 1;
}

// Closing a slot that isn't open is reported here, whereas F_TextClose lets a closed text slot
// pass without a word.
void F_BinClose(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t f = ArgGetInt32(a, 0);
  if (f < 1 || f >= kSlots || !g_binOpen[f]) {
    ReportRuntimeError("Trying to close unopened file.");
    return;
  }
  File_Close(g_bin[f].handle);
  g_bin[f].handle = nullptr;
  FreePath(g_bin[f].path);
  g_binOpen[f] = false;
}

void F_BinPosition(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = BinSlotArg(a);
  if (f > 0) Real(r, static_cast<double>(File_Tell(g_bin[f].handle)));
}

void F_BinSize(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = BinSlotArg(a);
  if (f < 0) return;
  FileHandle* h = g_bin[f].handle;
  // The size is the offset reached by seeking to the end. The position is noted first and put back
  // after, so asking for the size doesn't move the script's next read or write.
  const int64_t at = File_Tell(h);
  const int64_t size = File_Seek(h, 0, 2);
  File_Seek(h, at, 0);
  Real(r, static_cast<double>(size));
}

void F_BinSeek(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int f = BinSlotArg(a);
  // The offset counts from the start of the file, the 0 being SEEK_SET.
  if (f > 0) File_Seek(g_bin[f].handle, ArgGetInt64(a, 1), 0);
}

void F_BinReadByte(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = BinSlotArg(a);
  if (f < 0) return;
  uint8_t byte = 0;
  // Reading needs mode 0 or 2. The end of the file is reported in the same way as a wrong mode,
  // with 0 left as the result, so a script should compare position and size before it reads.
  if ((g_bin[f].mode != 0 && g_bin[f].mode != 2) || File_Read(&byte, 1, 1, g_bin[f].handle) != 1) {
    ReportRuntimeError("Error reading byte.");
    return;
  }
  Real(r, byte);
}

void F_BinWriteByte(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int f = BinSlotArg(a);
  // A file open for reading only ignores the write without a report; BinSlotArg has already
  // reported a slot that isn't open.
  if (f < 0 || (g_bin[f].mode != 1 && g_bin[f].mode != 2)) return;
  // Only the low eight bits are written: 300 is stored as 44 and -1 as 255.
  const uint8_t byte = static_cast<uint8_t>(ArgGetInt64(a, 1) & 0xff);
  File_Write(&byte, 1, 1, g_bin[f].handle);
}

// ---------------------------------------------------------------- text files

int TakeTextSlot(RValue& r) {
  // The shared start of the text opens: sets the failure result, finds a slot and frees a path
  // left in it. The slot isn't claimed yet; that happens when g_textMode is set, so a caller can
  // simply return on a later failure.
  Real(r, -1);
  const int slot = FreeTextSlot();
  if (slot < 0) {
    ReportRuntimeError("Cannot open another file (maximum exceeded).");
    return -1;
  }
  FreePath(g_text[slot].path);
  return slot;
}

// The shared end of the text opens. `mode` is handed to File_Open, while `textMode` is the 1 or 2
// that TextSlotArg compares with later. On failure the slot stays free and the -1 set by
// TakeTextSlot stands.
void OpenText(RValue& r, int slot, const char* path, const char* mode, int textMode) {
  FileHandle* h = File_Open(path, mode);
  if (!h) {
    DiagnosticConsole_Printf("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  g_text[slot] = {MemStrDup(path), h};
  g_textMode[slot] = textMode;
  Real(r, slot);
}

void F_TextOpenRead(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = ArgGetString(a, 0);
  const int slot = TakeTextSlot(r);
  if (slot < 0) return;
  char path[kPath];
  if (!ReadablePath(name, path)) {
    DiagnosticConsole_Printf("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  OpenText(r, slot, path, "rt", 1);
}

void F_TextOpenWrite(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = ArgGetString(a, 0);
  const int slot = TakeTextSlot(r);
  if (slot < 0) return;
  char path[kPath];
  LoadSave_SavePath(path, kPath, name);
  // An empty save path means there is nowhere to write. A message is printed only when saves are
  // on, since with saves off this is the expected outcome.
  if (!path[0]) {
    if (!LoadSave_SavesOff()) DiagnosticConsole_Printf("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  File_CreatePathDirectories(path);
  OpenText(r, slot, path, "w", 2);
}

void F_TextOpenAppend(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = ArgGetString(a, 0);
  const int slot = TakeTextSlot(r);
  if (slot < 0) return;
  char path[kPath], bundle[kPath];
  LoadSave_SavePath(path, kPath, name);
  if (!path[0]) {
    if (!LoadSave_SavesOff()) DiagnosticConsole_Printf("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  // The first append to a file that exists only in the bundle copies it to the save area, so the
  // new text follows the bundled text and the bundle's own file isn't written to. Once the save
  // copy exists, the bundle is no longer looked at.
  if (!LoadSave_Exists(path) && BundleHas(name, bundle)) {
    int32_t size = 0;
    if (uint8_t* data = LoadSave_ReadWholeFile(bundle, &size)) {
      LoadSave_WriteSaveFile(path, data, size);
      MemFree(data);
    }
  }
  File_CreatePathDirectories(path);
  OpenText(r, slot, path, "a+", 2);
}

void F_TextOpenFromString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* text = ArgGetString(a, 0);
  const int slot = TakeTextSlot(r);
  if (slot < 0) return;
  // Text from memory takes an ordinary slot in reading mode, so the read, end and close calls work
  // on it as on a file. The path is only a label here, but it must be an owned copy because
  // FreePath will free it.
  g_text[slot] = {MemStrDup("FileFromString"), File_OpenFromText(text)};
  g_textMode[slot] = 1;
  Real(r, slot);
}

void F_TextClose(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t f = ArgGetInt32(a, 0);
  if (f < 1 || f >= kSlots) {
    ReportRuntimeError("Trying to close text file that has not been opened.");
    return;
  }
  // A valid slot that is already closed is no error; the result stays undefined, which a script
  // can tell from the true or false of a real close.
  if (g_textMode[f] == 0) return;
  FreePath(g_text[f].path);
  // A script can tell a kept file from a lost one: false when the write failed (said once).
  RValue_ResultBool(r, File_Close(g_text[f].handle));
  g_text[f].handle = nullptr;
  g_textMode[f] = 0;
}

void F_TextReadString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int f = TextSlotArg(a, 1);
  // A wrong slot has been reported by TextSlotArg; the script then gets an empty string and not
  // undefined.
  SetLineText(r, f < 0 ? std::string_view() : File_ReadToLineBreak(g_text[f].handle));
}

void F_TextReadReal(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = TextSlotArg(a, 1);
  if (f < 0) return;
  // Starts at 0, so the result is 0 when the reader finds no number to store.
  double d = 0;
  File_ReadReal(g_text[f].handle, &d);
  Real(r, d);
}

void F_TextReadln(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int f = TextSlotArg(a, 1);
  SetLineText(r, f < 0 ? std::string_view() : File_ReadThroughLine(g_text[f].handle));
}

// A slot not open for reading gives 0, the same as "not at the end", besides the report. A loop
// that waits for 1 would not stop on that result alone.
void F_TextEof(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = TextSlotArg(a, 1);
  if (f > 0) Real(r, File_AtEnd(g_text[f].handle) ? 1 : 0);
}

void F_TextEoln(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const int f = TextSlotArg(a, 1);
  if (f > 0) Real(r, File_AtLineEnd(g_text[f].handle) ? 1 : 0);
}

void F_TextWriteString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int f = TextSlotArg(a, 2);
  if (f < 0) return;
  if (RValue_GetKind(&a[1]) != VALUE_STRING) {
    // Anything else is written in its text form.
    CTextForm form;
    form.Append(&a[1]);
    File_WriteText(g_text[f].handle, form.Text());
    return;
  }
  File_WriteText(g_text[f].handle, ArgGetString(a, 1));
}

void F_TextWriteReal(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int f = TextSlotArg(a, 2);
  if (f < 0) return;
  char text[64];
  // The space after the number keeps reals written in a row apart. %g gives six significant
  // digits: 0.5 is written as "0.5 " and 1234567 as "1.23457e+06 ".
  std::snprintf(text, sizeof text, "%g ", ArgGetReal(a, 1));
  File_WriteText(g_text[f].handle, text);
}

void F_TextWriteln(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int f = TextSlotArg(a, 2);
  // The line break is CR LF on this platform too, so a file has the same bytes wherever it was
  // written.
  if (f > 0) File_WriteText(g_text[f].handle, "\r\n");
}

// ---------------------------------------------------------------- files and directories

void F_FileExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // True when either area has the file. The order of the two tests doesn't change the result,
  // unlike in ReadablePath, where the save area wins.
  const char* name = ArgGetString(a, 0);
  Real(r, LoadSave_BundlePathWide(name) || LoadSave_SavePathWide(name) ? 1 : 0);
}

void F_FileDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, LoadSave_DeleteSaveFile(ArgGetString(a, 0)) ? 1 : 0);
}

void F_FileRename(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  const char* from = ArgGetString(a, 0);
  const char* to = ArgGetString(a, 1);
  char oldPath[kPath], newPath[kPath];
  // Only a file in the save area can be renamed. One that exists only in the bundle gives 0 and is
  // left as it is.
  if (!SaveHas(from, oldPath)) return;
  LoadSave_SavePath(newPath, kPath, to);
  if (!newPath[0]) return;
  Real(r, File_Rename(oldPath, newPath) == 0 ? 1 : 0);
}

void F_FileCopy(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The result is 0 for a finished copy and -1 for a failed one, unlike the rename above, which
  // gives 1 for success.
  Real(r, -1);
  const char* from = ArgGetString(a, 0);
  const char* to = ArgGetString(a, 1);
  char source[kPath], dest[kPath];
  ReadablePath(from, source);
  int32_t size = 0;
  uint8_t* data = source[0] ? LoadSave_ReadWholeFile(source, &size) : nullptr;
  // A second way to the source: when there is no path to it or the whole-file read gave nothing,
  // the bundle reader is asked by name. Either way the bytes are freed with MemFree.
  if (!data) data = LoadSave_ReadBundleFile(from, &size);
  if (!data) {
    DiagnosticConsole_Printf("Unable to open source file %s\n", from);
    return;
  }
  LoadSave_SavePath(dest, kPath, to);
  if (dest[0]) File_CreatePathDirectories(dest);
  if (!dest[0]) {
    // The source is already in memory at this point, so it has to be freed on this way out as
    // well.
    MemFree(data);
    DiagnosticConsole_Printf("Unable to open destination file %s\n", to);
    return;
  }
  const bool ok = BufferFile_WriteWhole(dest, data, size);  // the old copy stays when this fails
  MemFree(data);
  Real(r, ok ? 0 : -1);
}

void F_DirectoryExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = ArgGetString(a, 0);
  char path[kPath];
  // Looks in the save area first and builds the bundle path only when that has no such folder.
  // Both use the one buffer, which is fine as just the answer is kept.
  bool found = LoadSave_SavePath(path, kPath, name) == 0 && Directory_Exists(path);
  if (!found) found = LoadSave_BundlePath(path, kPath, name) == 0 && Directory_Exists(path);
  Real(r, found ? 1 : 0);
}

void F_DirectoryCreate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  char path[kPath];
  LoadSave_SavePath(path, kPath, ArgGetString(a, 0));
  Real(r, path[0] && Directory_CreateTree(path) ? 1 : 0);
}

void F_DirectoryDestroy(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  // Works on the save area alone: no bundle path is ever built here. The test for an empty path
  // keeps a name that can't be resolved from reaching the recursive delete.
  char path[kPath];
  LoadSave_SavePath(path, kPath, ArgGetString(a, 0));
  if (path[0]) Directory_DeleteTree(path);
}

void F_FindFirst(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Argument 1 is the set of attribute bits that FileFind_Scan filters by. An empty string means
  // that nothing was found.
  const std::string first = FileFind_First(ArgGetString(a, 0), ArgGetInt32(a, 1));
  RValue_SetString(&r, first.c_str());
}

void F_FindNext(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, FileFind_Next().c_str()); }

void F_FindClose(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  FileFind_Close();
}

void F_FileAttributes(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = ArgGetString(a, 0);
  // Only the bits asked for come back: a file with 35 (1 + 2 + 32) asked about 2 gives 2, and
  // asked about 16 gives 0.
  Real(r, static_cast<double>(File_GetAttributes(name) & ArgGetInt32(a, 1)));
}

// ---------------------------------------------------------------- file names

const char* StringOrEmpty(RValue* a, int i) {
  // For the file-name calls that treat a value of another kind as an empty name. F_FilenamePath
  // and F_FilenameDir test the kind themselves because they report it.
  return RValue_GetKind(&a[i]) == VALUE_STRING ? ArgGetString(a, i) : "";
}

void F_FilenameName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Path_GetName(StringOrEmpty(a, 0)));
}

void F_FilenameExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The name is cut off first, so a dot in a folder name isn't taken for the start of the
  // extension.
  RValue_SetString(&r, Path_GetExtension(Path_GetName(StringOrEmpty(a, 0))));
}

void F_FilenameDrive(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  char* drive = Path_GetDrive(StringOrEmpty(a, 0));
  RValue_SetString(&r, drive);
  // This string is released with std::free and not MemFree, so it must not be passed to FreePath
  // or a slot.
  std::free(drive);
}

void F_FilenamePath(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (RValue_GetKind(&a[0]) != VALUE_STRING) {
    // The result is set before the report, so it is there even when the report unwinds.
    RValue_SetString(&r, "");
    ReportRuntimeError("null string passed to filename_path");
    return;
  }
  RValue_SetString(&r, Filename_Directory(ArgGetString(a, 0), true).c_str());
}

void F_FilenameDir(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (RValue_GetKind(&a[0]) != VALUE_STRING) {
    RValue_SetString(&r, "");
    ReportRuntimeError("null string passed to filename_dir");
    return;
  }
  RValue_SetString(&r, Filename_Directory(ArgGetString(a, 0), false).c_str());
}

void F_FilenameChangeExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Filename_ChangeExtension(StringOrEmpty(a, 0), StringOrEmpty(a, 1)).c_str());
}

// ---------------------------------------------------------------- parameters and environment

void F_ParameterCount(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Parameter_Count()); }

void F_ParameterString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Parameter_Get(ArgGetInt32(a, 0)));
}

void F_EnvironmentGetVariable(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // getenv gives null for a variable that isn't set, so a script can't tell an unset variable from
  // an empty one.
  const char* value = std::getenv(ArgGetString(a, 0));
  RValue_SetString(&r, value ? value : "");
}

void F_LoadCsv(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, -1);
  if (RValue_GetKind(&a[0]) != VALUE_STRING) {
    ReportRuntimeError("load_csv - parameter should be a filename");
    return;
  }
  Real(r, CSV_ToGrid(ArgGetString(a, 0)));
}

// ---------------------------------------------------------------- INI files

void CloseIni() {
  if (!g_ini) return;
  // The global is cleared before the flush, so no other call can reach the object while it is
  // being closed. Flush hands over the file's text, which nobody needs here but which must still
  // be freed.
  IniFile* ini = g_ini;
  g_ini = nullptr;
  MemFree(ini->Flush());
  delete ini;
}

void F_IniOpenFromString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  // A value that isn't a string opens an empty INI. The old one is still closed and flushed in
  // that case.
  const char* text = RValue_GetKind(&a[0]) == VALUE_STRING ? ArgGetString(a, 0) : "";
  CloseIni();
  g_ini = new IniFile();
  g_ini->LoadFromString(text);
}

void F_IniOpen(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Ini_OpenDirect(ArgGetString(a, 0));
}

// Closes as CloseIni does, but gives the text from Flush to the script. With no INI open the
// result is an empty string and nothing is reported.
void F_IniClose(RValue& r, CInstance*, CInstance*, int, RValue*) {
  if (!g_ini) {
    RValue_SetString(&r, "");
    return;
  }
  IniFile* ini = g_ini;
  g_ini = nullptr;
  char* text = ini->Flush();
  delete ini;
  RValue_SetString(&r, text);
  MemFree(text);
}

void F_IniReadString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* section = ArgGetString(a, 0);
  const char* key = ArgGetString(a, 1);
  // The default is used both when the key is missing and when no INI is open.
  const IniKey* k = g_ini ? g_ini->FindSection(section, key) : nullptr;
  if (k) {
    RValue_SetString(&r, k->value);
  } else {
    CTextForm form;
    form.Append(&a[2]);
    RValue_SetString(&r, form.Text());
  }
  // Reported last, after the default has been stored in `r`, because the report may not return.
  if (!g_ini) ReportRuntimeError("Trying to read from undefined INI file");
}

void F_IniReadReal(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double fallback = ArgGetReal(a, 2);
  Real(r, fallback);  // the result stands even when the report unwinds
  Real(r, Ini_ReadRealDirect(ArgGetString(a, 0), ArgGetString(a, 1), fallback));
}

void F_IniWriteString(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (!g_ini) {
    ReportRuntimeError("Trying to write to undefined INI file");
    return;
  }
  const char* value = "";
  // Declared outside the branch because `value` may point at the text it holds; it has to live
  // until SetValue has run.
  CTextForm form;
  if (RValue_GetKind(&a[2]) == VALUE_STRING) {
    value = ArgGetString(a, 2);
  } else {
    form.Append(&a[2]);
    value = form.Text();
  }
  // Changes the INI held in memory; its text is gathered by the Flush at close.
  g_ini->SetValue(ArgGetString(a, 0), ArgGetString(a, 1), value);
}

void F_IniWriteReal(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Ini_WriteRealDirect(ArgGetString(a, 0), ArgGetString(a, 1), ArgGetReal(a, 2));
}

void F_IniKeyExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  if (!g_ini) {
    ReportRuntimeError("Trying to read from undefined INI file");
    return;
  }
  // The lookup result is tested for null only, so a key with an empty value still counts as
  // existing.
  Real(r, g_ini->FindSection(ArgGetString(a, 0), ArgGetString(a, 1)) ? 1 : 0);
}

void F_IniSectionExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, 0);
  if (!g_ini) {
    ReportRuntimeError("Trying to read from undefined INI file");
    return;
  }
  Real(r, g_ini->GetSection(ArgGetString(a, 0)) ? 1 : 0);
}

void F_IniKeyDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (!g_ini) {
    ReportRuntimeError("Trying to change undefined INI file");
    return;
  }
  g_ini->DeleteKey(ArgGetString(a, 0), ArgGetString(a, 1));
}

void F_IniSectionDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (!g_ini) {
    ReportRuntimeError("Trying to change undefined INI file");
    return;
  }
  g_ini->DeleteSection(ArgGetString(a, 0));
}

// ---------------------------------------------------------------- find

bool WildMatch(const char* mask, const char* name) {
  // '*' any run, '?' one character, the rest without regard to ASCII case.
  const char* star = nullptr;
  // Where in the name to try again when the characters after the latest '*' fail to match.
  // Remembering only the latest star is enough, as an earlier one never has to take more.
  const char* resume = nullptr;
  while (*name) {
    if (*mask == '*') {
      // The star first takes nothing; matching goes on with the mask character after it.
      star = mask++;
      resume = name;
    } else if (*mask == '?' || (*mask && std::tolower(static_cast<unsigned char>(*mask)) ==
                                             std::tolower(static_cast<unsigned char>(*name)))) {
      ++mask;
      ++name;
    } else if (star) {
      // A mismatch after a star lets the star take one more character and starts again from there.
      // With "*.txt" and "a.b.txt", the try at ".b.txt" fails on 'b', the star grows to "a.b", and
      // ".txt" then matches.
      mask = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  // The name is used up, so only stars may be left in the mask. "*.*" therefore doesn't match a
  // name without a dot.
  return *mask == 0;
}

}  // namespace

void Builtins_Register_Files() {
  // Must come before the loop: the loop overwrites the handles and paths, and whatever is still
  // open has to be closed and freed while the slots still point at it.
  File_CloseAll();
  for (int i = 0; i < kSlots; ++i) {
    g_bin[i] = {};
    g_binOpen[i] = false;
    g_text[i] = {};
    g_textMode[i] = 0;
  }
  LoadSave_InstallHooks();
  // The number after each handler is how many arguments it takes, one more than the highest `a`
  // index it reads: F_IniReadString uses a[2] and is added with 3. Change the two together.
  Function_Add("file_bin_open", F_BinOpen, 2);
  Function_Add("file_bin_rewrite", F_BinRewrite, 1);
  Function_Add("file_bin_close", F_BinClose, 1);
  Function_Add("file_bin_position", F_BinPosition, 1);
  Function_Add("file_bin_size", F_BinSize, 1);
  Function_Add("file_bin_seek", F_BinSeek, 2);
  Function_Add("file_bin_read_byte", F_BinReadByte, 1);
  Function_Add("file_bin_write_byte", F_BinWriteByte, 2);
  Function_Add("file_text_open_from_string", F_TextOpenFromString, 1);
  Function_Add("file_text_open_read", F_TextOpenRead, 1);
  Function_Add("file_text_open_write", F_TextOpenWrite, 1);
  Function_Add("file_text_open_append", F_TextOpenAppend, 1);
  Function_Add("file_text_close", F_TextClose, 1);
  Function_Add("file_text_read_string", F_TextReadString, 1);
  Function_Add("file_text_read_real", F_TextReadReal, 1);
  Function_Add("file_text_readln", F_TextReadln, 1);
  Function_Add("file_text_eof", F_TextEof, 1);
  Function_Add("file_text_eoln", F_TextEoln, 1);
  Function_Add("file_text_write_string", F_TextWriteString, 2);
  Function_Add("file_text_write_real", F_TextWriteReal, 2);
  Function_Add("file_text_writeln", F_TextWriteln, 1);
  Function_Add("file_exists", F_FileExists, 1);
  Function_Add("file_delete", F_FileDelete, 1);
  Function_Add("file_rename", F_FileRename, 2);
  Function_Add("file_copy", F_FileCopy, 2);
  Function_Add("directory_exists", F_DirectoryExists, 1);
  Function_Add("directory_create", F_DirectoryCreate, 1);
  Function_Add("directory_destroy", F_DirectoryDestroy, 1);
  Function_Add("file_find_first", F_FindFirst, 2);
  Function_Add("file_find_next", F_FindNext, 0);
  Function_Add("file_find_close", F_FindClose, 0);
  Function_Add("file_attributes", F_FileAttributes, 2);
  Function_Add("filename_name", F_FilenameName, 1);
  Function_Add("filename_path", F_FilenamePath, 1);
  Function_Add("filename_dir", F_FilenameDir, 1);
  Function_Add("filename_drive", F_FilenameDrive, 1);
  Function_Add("filename_ext", F_FilenameExt, 1);
  Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
  Function_Add("parameter_count", F_ParameterCount, 0);
  Function_Add("parameter_string", F_ParameterString, 1);
  Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1);
  Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
  Function_Add("ini_open", F_IniOpen, 1);
  Function_Add("ini_close", F_IniClose, 0);
  Function_Add("ini_read_string", F_IniReadString, 3);
  Function_Add("ini_read_real", F_IniReadReal, 3);
  Function_Add("ini_write_string", F_IniWriteString, 3);
  Function_Add("ini_write_real", F_IniWriteReal, 3);
  Function_Add("ini_key_exists", F_IniKeyExists, 2);
  Function_Add("ini_section_exists", F_IniSectionExists, 1);
  Function_Add("ini_key_delete", F_IniKeyDelete, 2);
  Function_Add("ini_section_delete", F_IniSectionDelete, 1);
  Function_Add("load_csv", F_LoadCsv, 1);
}

// Returns the shared file state to empty: both slot tables, the search and the open INI. It can be
// called repeatedly, since each close is guarded by its flag and handle and these are cleared
// afterwards.
void File_CloseAll() {
  for (int i = 1; i < kSlots; ++i) {
    if (g_binOpen[i] && g_bin[i].handle) File_Close(g_bin[i].handle);
    g_bin[i].handle = nullptr;
    FreePath(g_bin[i].path);
    g_binOpen[i] = false;
    if (g_textMode[i] && g_text[i].handle) File_Close(g_text[i].handle);
    g_text[i].handle = nullptr;
    FreePath(g_text[i].path);
    g_textMode[i] = 0;
  }
  FileFind_Close();
  // Closing flushes the INI, so what a script has changed isn't dropped when it never called
  // ini_close.
  CloseIni();
}

// Starts a new search, dropping the old one, and returns the first name. The mask is resolved as a
// path in each area and then split at the last '/': only the last part may hold wildcards, the
// rest is the folder to list.
std::string FileFind_First(const char* mask, int32_t attributes) {
  FileFind_Close();
  char savePath[kPath], bundlePath[kPath];
  LoadSave_SavePath(savePath, kPath, mask);
  LoadSave_BundlePath(bundlePath, kPath, mask);
  for (const char* full : {static_cast<const char*>(savePath), static_cast<const char*>(bundlePath)}) {
    if (!full[0]) continue;
    const std::string path = full;
    const size_t cut = path.rfind('/');
    // A path without '/' means the current folder. A '/' at the very start is kept as "/", since
    // cutting there would leave an empty folder name.
    const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    const std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
    FileFind_Scan(dir.c_str(), pattern.c_str(), attributes);
  }
  // With nothing found the search stays inactive, so FileFind_Next goes on giving "".
  if (g_found.empty()) return "";
  g_findActive = true;
  g_foundIndex = 0;
  return g_found[0];
}

// Adds the matching names of one folder, without going into subfolders, to the shared list. A
// folder that can't be listed adds nothing, which is normal when only one of the two areas has it.
void FileFind_Scan(const char* dir, const char* pattern, int32_t attributes) {
  std::vector<std::string> names;
  if (!Directory_List(dir, names)) return;
  for (const std::string& name : names) {
    if (!WildMatch(pattern, name.c_str())) continue;
    const std::string full = std::string(dir) + "/" + name;
    const int32_t attrs = File_GetAttributesOf(full.c_str());
    const bool isDir = attrs & 16;
    // A folder is taken only when bit 16 is asked for. Other entries are all taken when no further
    // bit is asked for, else when they have at least one of those asked for. So 0 gives files
    // only, 16 gives files and folders, and 2 gives only files with a leading dot.
    const bool take = isDir ? (attributes & 16) != 0 : ((attributes & ~16) == 0 || (attrs & attributes & (1 | 2 | 4 | 32)));
    if (take) FileFind_AddName(name.c_str());
  }
}

// Leaves out the entries for the folder itself and its parent, and any name already found. A file
// present in both areas is therefore listed once.
void FileFind_AddName(const char* name) {
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return;
  for (const std::string& n : g_found)
    if (n == name) return;
  g_found.emplace_back(name);
}

std::string FileFind_Next() {
  // Without an active search the index isn't moved. Past the last name each further call gives ""
  // again until a new search starts.
  if (!g_findActive) return "";
  ++g_foundIndex;
  return g_foundIndex < g_found.size() ? g_found[g_foundIndex] : std::string();
}

void FileFind_Close() {
  g_found.clear();
  g_foundIndex = 0;
  g_findActive = false;
}

int32_t File_GetAttributesOf(const char* fullPath) {
  struct stat info;
  // 0 is the answer for an empty or missing path. It can't be mistaken for an existing file, which
  // has at least one of 4, 16 and 32. stat follows symbolic links, so a link shows the type and
  // permissions of its target.
  if (!fullPath || !fullPath[0] || ::stat(fullPath, &info) != 0) return 0;
  // Linux has no attribute bits: read-only is the owner's missing write permission, hidden a
  // leading dot, directory the folder type; every plain file counts as archived.
  int32_t attrs = 0;
  // The bits add up: a plain file named ".cfg" without owner write permission gives 1 + 2 + 32 =
  // 35.
  if (!(info.st_mode & S_IWUSR)) attrs |= 1;
  if (Path_GetName(fullPath)[0] == '.') attrs |= 2;
  if (S_ISDIR(info.st_mode)) attrs |= 16;
  else if (!S_ISREG(info.st_mode)) attrs |= 4;
  else attrs |= 32;
  return attrs;
}

int32_t File_GetAttributes(const char* name) {
  char path[kPath];
  LoadSave_SavePath(path, kPath, name);
  int32_t attrs = path[0] ? File_GetAttributesOf(path) : 0;
  // Any bit at all means that the save area has the file, and its answer wins; the bundle is asked
  // only when there was none.
  if (attrs) return attrs;
  LoadSave_BundlePath(path, kPath, name);
  return path[0] ? File_GetAttributesOf(path) : 0;
}

std::string Filename_Directory(const char* path, bool withSeparator) {
  if (!path || !path[0]) return "";
  std::string p = path;
  // Compares pointers, not text: the name begins at the start of the path just when there is no
  // folder part.
  if (Path_GetName(path) == path) {
    // A bare name: the folder of the file it names, when there is one.
    char full[kPath];
    if (!ReadablePath(path, full)) return "";
    p = full;
  }
  // Both kinds of slash count as separators. "saves/a.txt" gives "saves/" with the separator and
  // "saves" without it.
  const size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return "";
  return withSeparator ? p.substr(0, cut + 1) : p.substr(0, cut);
}

std::string Filename_ChangeExtension(const char* path, const char* extension) {
  std::string p = path ? path : "";
  const std::string ext = extension ? extension : "";
  const size_t dot = p.rfind('.');
  // The old extension goes along with its dot, so the new one brings its own: "save.dat" with
  // ".bak" gives "save.bak", and with "" gives "save".
  if (dot != std::string::npos) return p.substr(0, dot) + ext;
  // A name without any dot gets one when the extension lacks it: "save" with "bak" gives
  // "save.bak".
  if (!ext.empty() && ext[0] != '.') return p + "." + ext;
  return p + ext;
}

void Parameter_Set(int count, const char* const* values) {
  g_parameters.clear();
  // A null list gives no parameters, and a null entry becomes an empty string so that the later
  // ones keep their index.
  for (int i = 0; i < count && values; ++i) g_parameters.emplace_back(values[i] ? values[i] : "");
}

int Parameter_Count() { return static_cast<int>(g_parameters.size()); }

// An index out of range, negative ones included, gives "". The pointer belongs to the stored list
// and is good only until the next Parameter_Set.
const char* Parameter_Get(int index) {
  return index >= 0 && index < Parameter_Count() ? g_parameters[static_cast<size_t>(index)].c_str() : "";
}

void Ini_OpenDirect(const char* name) {
  // An empty name leaves the INI that is open now as it is; it is neither closed nor flushed.
  if (!name || !name[0]) return;
  // The earlier INI is flushed before the next is created, so opening the same name again doesn't
  // get ahead of its pending changes.
  CloseIni();
  g_ini = new IniFile(name, true);
}

double Ini_ReadRealDirect(const char* section, const char* key, double defaultValue) {
  if (!g_ini) {
    ReportRuntimeError("Trying to read from undefined INI file");
    return defaultValue;
  }
  const IniKey* k = g_ini->FindSection(section, key);
  // The default is for a missing key only. strtod reads as far as the text is a number: "12px"
  // gives 12, and text that doesn't begin with a number gives 0.
  return k ? std::strtod(k->value, nullptr) : defaultValue;
}

void Ini_WriteRealDirect(const char* section, const char* key, double value) {
  if (!g_ini) {
    ReportRuntimeError("Trying to write to undefined INI file");
    return;
  }
  // Large enough for %f with any double: the longest has a sign, 309 digits, the point and six
  // decimals, 317 characters in all. 0.5 is stored as "0.500000".
  char text[512];
  std::snprintf(text, sizeof text, "%f", value);
  g_ini->SetValue(section, key, text);
}

namespace {
// The full-screen mark handed to a follow-on runner: set to 0 or 1 on every launch, so a
// mark this runner inherited never reaches a child started from a window.
constexpr const char* kFullscreenMark = "KILNFORGE_RUNNER_FULLSCREEN";
}  // namespace

bool Runner_StartsFullscreen() {
  const char* mark = std::getenv(kFullscreenMark);
  // Only the exact text "1" counts; an unset mark or any other value means a window.
  return mark && std::strcmp(mark, "1") == 0;
}

// Starts `executable`, or this very program again when that is null or empty, and returns the
// process id, negative on failure. Only a restart of this program makes `directory` absolute; for
// another program it is passed on as given.
int Runner_LaunchProcess(const char* executable, const std::vector<std::string>& arguments, const char* directory,
                         bool fullscreen) {
  std::string exe = executable ? executable : "";
  std::string dir = directory ? directory : "";
  if (exe.empty()) {
    char self[4096];
    // The link names the running program. readlink adds no zero byte, which is why its length is
    // used to build the string below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    exe.assign(self, static_cast<size_t>(n));
    char* cwd = Directory_GetWorking();
    std::string work = cwd;
    std::free(cwd);
    for (char& c : dir)
      if (c == '\\') c = '/';
    // With "/games" as the working folder, "demo\data" becomes "/games/demo/data". An empty
    // directory gives "/games" itself without a slash added, and one that begins with '/' is used
    // unchanged.
    if (!dir.empty() && dir[0] != '/' && !work.empty() && work.back() != '/') work += '/';
    dir = dir.empty() || dir[0] != '/' ? work + dir : dir;
    DiagnosticConsole_Printf("Setting workingdir to %s\n", dir.c_str());
  }
  // Holds bare pointers into `exe` and `arguments`, so neither may change until the launch below.
  // The program comes first and a null ends the list.
  std::vector<const char*> argv;
  argv.push_back(exe.c_str());
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const std::string mark = std::string(kFullscreenMark) + (fullscreen ? "=1" : "=0");
  const char* environment[] = {mark.c_str(), nullptr};
  // An empty directory is passed as null, not as an empty path.
  const int pid = Process_Launch(exe.c_str(), argv.data(), dir.empty() ? nullptr : dir.c_str(), environment);
  if (pid < 0) DiagnosticConsole_Printf("CreateProcess() failed with error code: 0x%x\n", static_cast<unsigned>(errno));
  return pid;
}
