// The FORM container, the two passes over it, the chunk table, the options file and the side
// file.
#include "runner/datafile/DataFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>

#include "datafile/Format.h"
#include "drawing/fonts/FontSDF.h"
#include "animation/AssetTags.h"
#include "library/buffer/BufferFiles.h"
#include "library/file/IniFile.h"
#include "library/file/LoadSave.h"
#include "runner/datafile/DataFileInternal.h"
#include "script/RuntimeError.h"

using namespace DataFile;

namespace {

// One instance, reached through State(), serves every function here. game.image points either into
// the image vector or into a buffer that the caller passed to LoadGameHeader or ProcessGameChunks.
struct LoaderState {
  LoadedGameData game;
  std::vector<uint8_t> image;  // the file read whole, plus a zeroed working margin
  size_t imageSize = 0;
  bool imageRenumbered = false;  // the main pass renumbers old byte code once per image
  std::string error;
  DataFileParams params;
  DataFileLogSink sink = nullptr;
  std::unordered_map<uint32_t, ChunkLoaderFn> mainLoaders;
  // Consulted only for tags that the switch in LoadGameHeader does not handle itself, so an entry
  // for STRG, CODE, VARI or GEN8 is never used.
  std::unordered_map<uint32_t, ChunkLoaderFn> headerLoaders;
};

// The local static is built on first use, so a module that registers a loader during its own
// static initialisation finds the maps ready.
LoaderState& State() {
  static LoaderState state;
  return state;
}

// imageSize leaves these extra bytes out, so the container walk and the readers' bounds end at the
// real file size.
constexpr size_t kWorkingMargin = 128;

// Assembles the word low byte first on any host and at any alignment: bytes 10 01 00 00 give
// 0x110, or 272.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Records a load failure: kept for DataFile_LastError and reported as a runtime error.
bool LoadFailed(const std::string& text) {
  State().error = text;
  // The text goes through "%s" because it can hold percent signs from file names or chunk tags,
  // which must not be read as format directives.
  ReportRuntimeError("%s", text.c_str());
  return false;
}

// Walks the container: every chunk header and its data must lie inside the file.
bool WalkContainer(const uint8_t* image, size_t size, std::vector<ChunkInfo>& chunks,
                   std::string& error) {
  chunks.clear();
  char text[256];
  if (!image || size < kFormHeaderSize) {
    std::snprintf(text, sizeof text, "the game data file is too small to be one (%zu bytes)", size);
    error = text;
    return false;
  }
  const uint32_t tag = ReadU32(image);
  if (tag != Tag::FORM && tag != Tag::FORMReversed) {
    error = "the game data file does not start with FORM";
    return false;
  }
  const uint32_t formSize = ReadU32(image + 4);
  // The size word counts the bytes after the form header and must match exactly, so surplus bytes
  // at the end are refused just like missing ones.
  if (size != size_t(formSize) + kFormHeaderSize) {
    std::snprintf(text, sizeof text,
                  "Error attempting to load wad file with unexpected size %d szFORM %d\n", int(size),
                  int(formSize));
    error = text;
    return false;
  }
  size_t at = kFormHeaderSize;
  while (at < size) {
    // The loop condition keeps `at` below `size`, so this subtraction cannot wrap.
    if (size - at < kChunkHeaderSize) {
      std::snprintf(text, sizeof text, "chunk header at offset %zu is cut off by the end of the file",
                    at);
      error = text;
      return false;
    }
    const ChunkInfo c{ReadU32(image + at), ReadU32(image + at + 4), at + kChunkHeaderSize};
    // The header check above guarantees c.offset <= size. With a 100-byte file and data at 60, a
    // chunk of 40 ends exactly at the end and passes, while 41 fails.
    if (c.size > size - c.offset) {
      std::snprintf(text, sizeof text,
                    "%s at offset %zu: chunk size %u runs past the end of the file (%zu bytes)",
                    Chunk_TagText(c.tag).c_str(), at, c.size, size);
      error = text;
      return false;
    }
    chunks.push_back(c);
    // Chunks follow each other without padding. Even an empty chunk moves `at` past its header, so
    // the walk always ends.
    at = c.offset + c.size;
  }
  return true;
}

// A loader can fail by returning false, by recording an error in the reader, or by throwing. All
// three come out of here as one LoadFailed text and a false return.
bool RunLoader(ChunkLoaderFn loader, uint8_t* image, size_t size, const ChunkInfo& c,
               LoadedGameData& game) {
  std::string error;
  // FindChunk looks in game.chunks, so the container must have been walked before any loader runs;
  // otherwise text references have no STRG bounds to be checked against.
  ChunkContext context{image, size, c.tag, c.offset, c.offset + c.size, game.FindChunk(Tag::STRG),
                       &error};
  CChunkReader reader(&context, c.offset, c.offset + c.size);
  bool ok = false;
  // Records are sized from counts that the chunk can hold, but a huge hostile file can still
  // exhaust memory; nothing may escape into the caller.
  try {
    ok = loader(reader, game);
  } catch (const std::bad_alloc&) {
    error = Chunk_TagText(c.tag) + ": out of memory while loading the chunk";
  } catch (const std::exception& e) {
    error = Chunk_TagText(c.tag) + ": " + e.what();
  }
  // A true result alone is not enough: reads that do not fit return 0 and record an error, so a
  // loader that never checks Failed() is still caught here.
  if (ok && error.empty()) return true;
  if (error.empty()) error = Chunk_TagText(c.tag) + ": the chunk could not be loaded";
  return LoadFailed(error);
}

// Forgets what the main pass reads (the pre-pass keeps the header, strings and variables).
void ResetAssets(LoadedGameData& game) {
  game.options = GameOptionsRecord{};
  // Only the flag is cleared. The other header fields come from the pre-pass, and Code needs
  // formatVersion to decide about renumbering.
  game.header.loaded = false;
  game.code.clear();
  game.scripts.clear();
  game.globalScripts.clear();
  game.gameEndScripts.clear();
  game.objects.clear();
  game.timelines.clear();
  game.rooms.clear();
  game.functions.clear();
  Tags_Reset();  // they point into the image
  Language_Reset();
  game.codeLocals.clear();
  game.features.clear();
}

// A new image: nothing read from the old one may stay (its texts point into it).
void ForgetImage(LoaderState& s) {
  // RunnerLoadGame fills these two before it calls this function, so they are carried across the
  // reset.
  RunnerIniRecord ini = std::move(s.game.ini);
  std::vector<uint8_t> debugFile = std::move(s.game.debugFile);
  s.game = LoadedGameData{};
  s.game.ini = std::move(ini);
  s.game.debugFile = std::move(debugFile);
  s.imageRenumbered = false;
}

bool CheckCodeIndex(const LoadedGameData& game, int32_t index, const char* tag, const char* what,
                    size_t item) {
  // -1 stands for no code. With 10 code entries, 0 to 9 pass, while 10 and -2 fail.
  if (index == -1 || (index >= 0 && size_t(index) < game.code.size())) return true;
  char text[256];
  std::snprintf(text, sizeof text, "%s: %s %zu names code index %d, outside the %zu code entries",
                tag, what, item, index, game.code.size());
  return LoadFailed(text);
}

// Cross-chunk checks, so the modules that build runtime objects from the records can index
// the code table and walk parent chains without checking again.
bool ValidateRecords(const LoadedGameData& game) {
  // Without a filled CODE chunk the built-in reader never ran and the code table is empty, so even
  // index 0 would be refused; the checks are skipped instead.
  if (game.FindChunk(Tag::CODE) && game.FindChunk(Tag::CODE)->size != 0) {
    for (size_t i = 0; i < game.scripts.size(); ++i)
      if (game.scripts[i].present &&
          !CheckCodeIndex(game, game.scripts[i].codeIndex, "SCPT", "script", i))
        return false;
    for (size_t i = 0; i < game.globalScripts.size(); ++i)
      if (!CheckCodeIndex(game, game.globalScripts[i], "GLOB", "entry", i)) return false;
    for (size_t i = 0; i < game.gameEndScripts.size(); ++i)
      if (!CheckCodeIndex(game, game.gameEndScripts[i], "KFEN", "entry", i)) return false;
    for (size_t i = 0; i < game.objects.size(); ++i)
      for (const EventRecord& e : game.objects[i].events)
        if (!CheckCodeIndex(game, e.codeIndex, "OBJT", "an event of object", i)) return false;
    for (size_t i = 0; i < game.rooms.size(); ++i) {
      const RoomRecord& r = game.rooms[i];
      if (!CheckCodeIndex(game, r.creationCode, "ROOM", "room", i)) return false;
      for (const RoomInstanceRecord& inst : r.instances)
        if (!CheckCodeIndex(game, inst.creationCode, "ROOM", "an instance of room", i) ||
            !CheckCodeIndex(game, inst.preCreateCode, "ROOM", "an instance of room", i))
          return false;
    }
  }
  // Parent chains must end: each object is walked once (0 new, 1 on the current path, 2 done).
  const size_t n = game.objects.size();
  std::vector<uint8_t> state(n, 0);
  std::vector<size_t> path;
  for (size_t i = 0; i < n; ++i) {
    path.clear();
    size_t at = i;
    bool loops = false;
    while (state[at] != 2) {
      // Meeting an object marked on this same walk means the chain came back on itself: with
      // parents 0 to 1, 1 to 2 and 2 to 0, the walk from 0 returns to 0 and stops here.
      if (state[at] == 1) {
        loops = true;
        break;
      }
      state[at] = 1;
      path.push_back(at);
      const int32_t p = game.objects[at].parent;
      // A negative, out-of-range or absent parent just ends the chain; it is not an error at this
      // point.
      if (p < 0 || size_t(p) >= n || !game.objects[size_t(p)].present) break;
      at = size_t(p);
    }
    if (loops) {
      char text[160];
      std::snprintf(text, sizeof text, "OBJT: the parent chain of object %zu loops", i);
      return LoadFailed(text);
    }
    // Marks left at 1 would make a later walk see a false loop. If objects 0 and 1 both have
    // parent 2, the walk from 1 must find 2 done.
    for (size_t v : path) state[v] = 2;
  }
  return true;
}

// Stands in for known tags that nobody has registered a loader for, so that they count as handled
// and do not fail the pass as unknown.
bool Nothing(CChunkReader&, LoadedGameData&) { return true; }

bool NineSlice(CChunkReader&, LoadedGameData&) {
  DataFile_Log(LoadConsole::Diagnostic, "Nine-slice resource type not handled yet\n");
  return true;
}

bool Code(CChunkReader& chunk, LoadedGameData& game) {
  // Old byte code is renumbered in place: once per image, however often the pass runs.
  LoaderState& s = State();
  const bool renumber = game.header.formatVersion < kVersionByteCode15 && !s.imageRenumbered;
  const bool ok = DataFile_ReadCodeEntries(chunk, game, renumber);
  // Set even when the read failed, because some entries may already be renumbered in place and a
  // second run would change them twice.
  if (renumber) s.imageRenumbered = true;
  return ok;
}

// Tags and languages keep pointers into the image, which lives as long as the game.
bool Tags(CChunkReader& chunk, LoadedGameData&) {
  const bool otherVersion = chunk.U32(0) != 1;
  // A read that does not fit returns 0, which also differs from 1, so a truncated chunk has to be
  // told apart from another version here.
  if (chunk.Failed()) return false;
  // Tags_Load stands first in the condition so that it runs for every version; its failure counts
  // only for version 1.
  if (Tags_Load(chunk.File(), chunk.FileSize(), chunk.FileOffset(0), chunk.Size()) || otherVersion)
    return true;  // another version printed its line and leaves no tags
  return chunk.Fail(0, "the tag table is truncated or refers outside the file");
}

bool Languages(CChunkReader& chunk, LoadedGameData&) {
  Language_Load(chunk.File(), chunk.FileSize(), chunk.FileOffset(0), chunk.Size());
  return true;
}

// The built-in handling of every chunk tag of the main pass. Chunks whose owners have not
// registered a loader yet are skipped; the chunk list keeps where they are.
ChunkLoaderFn BuiltInLoader(uint32_t tag, bool& known) {
  known = true;
  switch (tag) {
    case Tag::GEN8: return GEN8_Load;
    case Tag::OPTN: return Option_LoadChunk;
    case Tag::SCPT: return DataFile_ReadScripts;
    case Tag::GLOB: return DataFile_ReadGlobalScripts;
    case Tag::KFEN: return DataFile_ReadGameEndScripts;
    case Tag::OBJT: return DataFile_ReadObjects;
    case Tag::ROOM: return DataFile_ReadRooms;
    case Tag::TMLN: return DataFile_ReadTimelines;
    case Tag::FEAT: return DataFile_ReadFeatures;
    case Tag::ACRV: return DataFile_ReadAnimCurves;
    case Tag::PATH: return DataFile_ReadPaths;
    case Tag::CODE: return Code;
    case Tag::FUNC: return FUNC_Load;
    case Tag::NINE: return NineSlice;
    case Tag::TAGS: return Tags;
    case Tag::LANG: return Languages;
    // A new tag must be listed in this switch or have a registered loader, or else
    // ProcessGameChunks reports it as unknown and returns false.
    case Tag::EXTN: case Tag::SOND: case Tag::AGRP: case Tag::SPRT:
    case Tag::BGND: case Tag::SHDR: case Tag::FONT:
    case Tag::SEQN: case Tag::TPAG: case Tag::TGIN:
    case Tag::TXTR: case Tag::EMBI: case Tag::FEDS: case Tag::PSEM: case Tag::PSYS:
    case Tag::AUDO: case Tag::VARI: case Tag::STRG: case Tag::DAFL: case Tag::HELP:
    case Tag::RASP: case Tag::PSPS: case Tag::STAT:
      return Nothing;
    default:
      known = false;
      return nullptr;
  }
}

// A FIFO, device or socket is refused with one line naming it, never waited on.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t margin) {
  FILE* f = BufferFile_OpenRegular(path.c_str());
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(f) : -1;
  // A FORM file's size must fit its 32-bit size word.
  ok = ok && length >= 0 && uint64_t(length) <= uint64_t(UINT32_MAX) + kFormHeaderSize &&
       std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    // The buffer starts zeroed, so the margin after the file's bytes reads as 0.
    out.assign(size_t(length) + margin, 0);
    // A short read fails. An empty file succeeds with just the margin, and the container walk
    // refuses it later as too small.
    ok = std::fread(out.data(), 1, size_t(length), f) == size_t(length);
    out.resize(size_t(length) + margin);
  }
  std::fclose(f);
  // Callers never see part of a file: on failure the buffer is empty.
  if (!ok) out.clear();
  return ok;
}

// Walks the side file's chunks for the log; it is kept whole for the debugger.
void ListDebugChunks(const std::vector<uint8_t>& file) {
  std::vector<ChunkInfo> chunks;
  std::string error;
  // A malformed side file only costs a log line; the game load goes on.
  if (!WalkContainer(file.data(), file.size(), chunks, error)) {
    DataFile_Log(LoadConsole::Loader, "debug file not read: %s\n", error.c_str());
    return;
  }
  for (const ChunkInfo& c : chunks)
    DataFile_Log(LoadConsole::Loader, "Process Chunk: %s   %d\n", Chunk_TagText(c.tag).c_str(),
                 int(c.size));
}

// Parsing stops at the first character that is not part of a number: "250ms" gives 250, and text
// without a leading number gives 0.
int32_t IniInt(const IniKey* k) { return int32_t(std::strtol(k->value, nullptr, 10)); }

}  // namespace

void DataFile_Log(LoadConsole console, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Longer lines are cut to 1023 characters plus the terminator.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (DataFileLogSink sink = State().sink) {
    sink(console, text);
    return;
  }
  if (console != LoadConsole::Loader) std::fputs(text, stderr);
}

const DataFileParams& DataFile_Params() { return State().params; }
// Set these before loading: RunnerLoadGame consults the switches while it reads options.ini, and
// LoadGameHeader calls the hook.
void DataFile_SetParams(const DataFileParams& params) { State().params = params; }
void DataFile_SetLogSink(DataFileLogSink sink) { State().sink = sink; }

void DataFile_RegisterChunkLoader(uint32_t tag, ChunkLoaderFn loader) {
  // Registering a tag again replaces its earlier loader.
  State().mainLoaders[tag] = loader;
}
void DataFile_RegisterHeaderLoader(uint32_t tag, ChunkLoaderFn loader) {
  State().headerLoaders[tag] = loader;
}
void DataFile_ClearChunkLoaders() {
  State().mainLoaders.clear();
  State().headerLoaders.clear();
}

const LoadedGameData& DataFile_Game() { return State().game; }
LoadedGameData& DataFile_MutableGame() { return State().game; }
// The pointer refers to the stored string, so copy the text if it must outlast the next load call.
const char* DataFile_LastError() { return State().error.c_str(); }

// Goes through the chunks in file order and reads only what must be known before the main pass:
// the header, strings, variables and whatever header loaders were registered.
bool LoadGameHeader(uint8_t* image, size_t size) {
  LoaderState& s = State();
  LoadedGameData& game = s.game;
  // A different buffer holds byte code not yet renumbered. The same pointer keeps the flag, so
  // repeating a pass over one image does not renumber it twice.
  if (game.image != image) s.imageRenumbered = false;
  s.error.clear();
  game.image = image;
  game.size = size;
  game.header = GameHeaderRecord{};
  game.strings.clear();
  game.variables = VariableTableRecord{};
  game.hasByteCode = false;
  std::string error;
  if (!WalkContainer(image, size, game.chunks, error)) return LoadFailed(error);
  for (const ChunkInfo& c : game.chunks) {
    // An empty CODE chunk is passed over too, so hasByteCode stays false for it.
    if (c.size == 0) continue;
    ChunkLoaderFn loader = nullptr;
    bool header = false;
    switch (c.tag) {
      case Tag::STRG:
        DataFile_Log(LoadConsole::Loader, "ID_STRG\n");
        loader = DataFile_ReadStrings;
        break;
      case Tag::CODE:
        DataFile_Log(LoadConsole::Loader, "Code_Load()\n");
        // Only the presence of byte code is noted now; the entries are read in the main pass.
        game.hasByteCode = true;
        break;
      case Tag::VARI:
        DataFile_Log(LoadConsole::Loader, "VARI_Load()\n");
        loader = VARI_Load;
        break;
      case MakeTag("GEN7"): case Tag::GEN8: case MakeTag("GENL"):
        DataFile_Log(LoadConsole::Loader, "Get Header Information\n");
        loader = DataFile_ReadHeader;
        header = true;
        break;
      default: {
        auto it = s.headerLoaders.find(c.tag);
        if (it != s.headerLoaders.end()) loader = it->second;
        break;
      }
    }
    if (loader && !RunLoader(loader, image, size, c, game)) return false;
    if (header) {
      DataFile_Log(LoadConsole::Loader, "InitKFLFunctions\n");
      // The hook runs only after the header loaded successfully, and before any chunk that lies
      // later in the file is visited.
      if (s.params.initFunctions) s.params.initFunctions();
    }
  }
  return true;
}

// Runs a loader for each non-empty chunk, then checks the records against each other. It relies on
// LoadGameHeader having run on the same image, since ResetAssets leaves the strings, variables and
// header version as they were.
bool ProcessGameChunks(uint8_t* image, size_t size) {
  LoaderState& s = State();
  LoadedGameData& game = s.game;
  if (game.image != image) s.imageRenumbered = false;
  s.error.clear();
  game.image = image;
  game.size = size;
  DataFile_Log(LoadConsole::Loader, "initialise everything! %p, %u\n", static_cast<void*>(image),
               unsigned(size));
  ResetAssets(game);
  std::string error;
  // Unlike a plain walk that would load nothing and report success, a bad container fails.
  if (!WalkContainer(image, size, game.chunks, error)) return LoadFailed(error);
  bool result = true;
  std::string unknown;
  for (const ChunkInfo& c : game.chunks) {
    DataFile_Log(LoadConsole::Loader, "Process Chunk: %s   %u  (%4.2fMB)\n",
                 Chunk_TagText(c.tag).c_str(), c.size, c.size / 1048576.0);
    if (c.size == 0) continue;
    auto it = s.mainLoaders.find(c.tag);
    bool known = true;
    // A registered loader wins over the built-in one, and `known` stays true for it even if the
    // switch lacks the tag.
    ChunkLoaderFn loader = it != s.mainLoaders.end() ? it->second : BuiltInLoader(c.tag, known);
    if (!known) {
      DataFile_Log(LoadConsole::Diagnostic, "unknown Chunk %s:%d\n", Chunk_TagText(c.tag).c_str(),
                   int(c.tag));
      // Only the first unknown tag is kept for the error text. The pass continues, so the
      // remaining chunks are still loaded although the result is false.
      if (unknown.empty()) unknown = "unknown Chunk " + Chunk_TagText(c.tag);
      result = false;
      continue;
    }
    if (!RunLoader(loader, image, size, c, game)) {
      // No half-filled tables remain after a failure; what the pre-pass read is kept.
      ResetAssets(game);
      return false;
    }
  }
  // This waits until all chunks are read, because a script or room chunk may come before the code
  // table it refers to.
  if (!ValidateRecords(game)) {
    ResetAssets(game);
    return false;
  }
  Font_InitSDFShaders();
  // Stored directly rather than through LoadFailed, so an unknown chunk raises no runtime error,
  // and the records that were read stay available.
  if (!result) s.error = unknown;
  return result;
}

void DataFile_SetImage(const void* bytes, size_t size) {
  LoaderState& s = State();
  ForgetImage(s);
  // `bytes` must lie outside the held image, since that buffer is overwritten before the copy.
  s.image.assign(size + kWorkingMargin, 0);
  if (size) std::memcpy(s.image.data(), bytes, size);
  s.imageSize = size;
}

bool DataFile_LoadHeader() {
  LoaderState& s = State();
  // The margin makes the vector non-empty even for a file of 0 bytes, so empty means that nothing
  // was ever set or that it was freed.
  if (s.image.empty()) return LoadFailed("no game data file is loaded");
  return LoadGameHeader(s.image.data(), s.imageSize);
}

bool LoadGameData() {
  LoaderState& s = State();
  DataFile_Log(LoadConsole::Loader, "LoadGameData()\n");
  if (s.image.empty()) return LoadFailed("no game data file is loaded");
  return ProcessGameChunks(s.image.data(), s.imageSize);
}

void Options_ReadIni(const IniFile& ini, LoadedGameData& game) {
  RunnerIniRecord& r = game.ini;
  const DataFileParams& params = DataFile_Params();
  r.found = true;
  r.preGraphicsInit.clear();
  // Oldest section first: the list is newest first.
  std::vector<const IniSection*> sections;
  for (const IniSection* sec = ini.Sections(); sec; sec = sec->next) sections.push_back(sec);
  std::reverse(sections.begin(), sections.end());
  for (const IniSection* sec : sections) {
    const IniKey* file = ini.FindSection(sec->name, "PreGraphicsInitFile");
    // When a section name occurs twice, only the section that a lookup by name returns adds an
    // entry, so the same pair is not listed again.
    if (!file || ini.GetSection(sec->name) != sec) continue;
    const IniKey* arg = ini.FindSection(sec->name, "PreGraphicsInitArg");
    r.preGraphicsInit.push_back({sec->name, file->value, arg ? arg->value : ""});
  }
  // A command-line switch beats the options file: the has flag is then not set here. The two
  // settings below follow the same rule.
  if (const IniKey* k = ini.FindSection("Windows", "VertexBufferMethod"); k && !params.vertexBufferGiven) {
    r.hasVertexBufferMethod = true;
    r.vertexBufferMethod = IniInt(k);
  }
  if (const IniKey* k = ini.FindSection("Windows", "AlternateSyncMethod"); k && !params.manualVSyncGiven) {
    r.hasManualVSync = true;
    r.manualVSync = IniInt(k) != 0;
  }
  if (const IniKey* k = ini.FindSection("Windows", "SleepMargin"); k && !params.sleepMarginGiven) {
    r.hasSleepMargin = true;
    // Negative margins become 0: "-5" gives 0 and "12" gives 12.
    r.sleepMargin = IniInt(k) < 0 ? 0 : IniInt(k);
  }
  static const char* const kOrient[4] = {"OrientLandscape", "OrientLandscapeFlipped",
                                         "OrientPortrait", "OrientPortraitFlipped"};
  for (int i = 0; i < 4; ++i) {
    if (const IniKey* k = ini.FindSection("DEFAULT", kOrient[i])) {
      r.hasOrientation[i] = true;
      // Only the exact spelling "True" counts as a word. Otherwise the value must be a non-zero
      // number of at most five characters: "1" is true, while "true" and "100000" are false.
      if (std::strcmp(k->value, "True") == 0)
        r.orientation[i] = true;
      else
        r.orientation[i] = std::strlen(k->value) <= 5 && IniInt(k) != 0;
    }
  }
  if (const IniKey* k = ini.FindSection("DEFAULT", "Debug")) {
    r.hasDebug = true;
    r.debug = IniInt(k) != 0;
  }
  if (const IniKey* k = ini.FindSection("DEFAULT", "Trace")) {
    r.hasTrace = true;
    r.trace = IniInt(k) != 0;
  }
}

bool RunnerLoadGame(const char* gameFile) {
  LoaderState& s = State();
  s.error.clear();
  DataFile_Log(LoadConsole::Loader, "RunnerLoadGame: %s\n", gameFile ? gameFile : "");
  if (!gameFile || !*gameFile) return LoadFailed("no game file was given");
  const std::string name = gameFile;
  // The game folder's file when there is one (a name given as a path that exists is taken as
  // it is), else the save area's copy.
  std::string readFrom = name;
  char mapped[4096];
  if (LoadSave_BundlePath(mapped, sizeof mapped, gameFile) == 0 && mapped[0] && LoadSave_Exists(mapped)) {
    readFrom = mapped;
  } else if (!LoadSave_Exists(name.c_str())) {
    DataFile_Log(LoadConsole::Loader, "not in bundle\n");
    // If no save path results either, readFrom stays the given name and the read below reports the
    // failure.
    if (LoadSave_SavePath(mapped, sizeof mapped, gameFile) == 0 && mapped[0]) readFrom = mapped;
  }
  DataFile_Log(LoadConsole::Loader, "RunnerLoadGame() - %s\n", gameFile);
  DataFile_Log(LoadConsole::Loader, "ZQG Game launching. Game file: %s\n", gameFile);

  // Cleared first, so settings from an earlier game do not remain when this one has no
  // options.ini.
  s.game.ini = RunnerIniRecord{};
  size_t sep = name.rfind('/');
  // A backslash counts only when the name holds no forward slash. A bare file name has no
  // separator, and no options.ini is looked for.
  if (sep == std::string::npos) sep = name.rfind('\\');
  if (sep != std::string::npos) {
    const std::string iniPath = name.substr(0, sep) + "/options.ini";
    DataFile_Log(LoadConsole::Loader, "Checking if INIFile exists at %s\n", iniPath.c_str());
    std::vector<uint8_t> text;
    if (LoadSave_Exists(iniPath.c_str())) {
      DataFile_Log(LoadConsole::Loader, "INIFile %s Exists, loading....\n", iniPath.c_str());
      if (ReadWholeFile(iniPath, text, 0)) {
        IniFile ini;
        ini.LoadFromString(reinterpret_cast<const char*>(text.data()), text.size());
        Options_ReadIni(ini, s.game);
      }
    }
  }

  s.game.debugFile.clear();
  const size_t dot = name.rfind('.');
  // The dot must belong to the file name, not to a folder: "v1.2/data.win" leads to
  // "v1.2/data.zqdebug", while "v1.2/data" has no side file.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    const std::string debugPath = name.substr(0, dot) + ".zqdebug";
    if (ReadWholeFile(debugPath, s.game.debugFile, 0)) ListDebugChunks(s.game.debugFile);
  }

  DataFile_Log(LoadConsole::Loader, "Reading File %s\n", gameFile);
  // Read into a local buffer, so that a failed read leaves the previous image and its records in
  // place; the options and side file have already been replaced by then.
  std::vector<uint8_t> image;
  if (!ReadWholeFile(readFrom, image, kWorkingMargin)) {
    DataFile_Log(LoadConsole::Output, "FAILED to load File %s\n", gameFile);
    char text[512];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", gameFile);
    return LoadFailed(text);
  }
  // The records must go before the old image is released by the move below.
  ForgetImage(s);
  s.imageSize = image.size() - kWorkingMargin;
  s.image = std::move(image);
  DataFile_Log(LoadConsole::Loader, "Loaded File %s(%d)\n", gameFile, int(s.imageSize));
  // This only logs. A file with another tag still returns true here and is judged by the container
  // walk in the next pass.
  if (s.imageSize >= 4 && ReadU32(s.image.data()) == Tag::FORM)
    DataFile_Log(LoadConsole::Loader, "IFF wad found\n");
  return true;
}

// Parameters, the log sink and registered loaders are kept, so another game can be loaded without
// setting them up again.
void Game_FreeLoadedData() {
  LoaderState& s = State();
  Tags_Reset();  // they point into the image
  Language_Reset();
  s.game = LoadedGameData{};
  s.image.clear();
  // clear() keeps the capacity; this asks for the memory of the whole file to be given back.
  s.image.shrink_to_fit();
  s.imageSize = 0;
  s.imageRenumbered = false;
  s.error.clear();
}
