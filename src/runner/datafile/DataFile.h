#pragma once
// The game data file: the "FORM" container, the header pre-pass, the main pass over every chunk
// and the table that hands each chunk tag to its loader. Every read goes through CChunkReader,
// so a truncated or corrupt file ends the load with an error naming the chunk and the offset.
// Failures return false; the text is in DataFile_LastError() and was reported as a runtime error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/datafile/LoadRecords.h"

class IniFile;

// What one chunk loader's reads share: the file, the chunk's bounds and the first error.
struct ChunkContext {
  uint8_t* file;
  size_t fileSize;
  uint32_t tag;
  size_t begin, end;       // the chunk data, as file offsets
  const ChunkInfo* strings;  // the STRG chunk that text references must lie in, or null
  std::string* error;
};

// A bounded view of part of one chunk. Positions are bytes from the view's start; a read that
// does not fit records an error (once) and returns 0, and every later read returns 0 too.
class CChunkReader {
 public:
  CChunkReader(ChunkContext* context, size_t begin, size_t end);

  uint32_t Tag() const { return m_context->tag; }
  size_t Size() const { return m_end - m_begin; }
  size_t FileOffset(size_t pos) const { return m_begin + pos; }
  bool Failed() const { return !m_context->error->empty(); }
  // The whole file, for readers whose records hold offsets from its start.
  const uint8_t* File() const { return m_context->file; }
  size_t FileSize() const { return m_context->fileSize; }

  uint8_t U8(size_t pos);
  uint16_t U16(size_t pos);
  uint32_t U32(size_t pos);
  int32_t I32(size_t pos) { return int32_t(U32(pos)); }
  uint64_t U64(size_t pos);
  float F32(size_t pos);
  bool Bool(size_t pos) { return U32(pos) != 0; }
  // The word at a file offset anywhere in the file (byte-code chains run outside the chunk).
  uint32_t FileU32(size_t fileOffset);
  // `length` bytes at `pos`, or null (with an error) when they do not fit.
  uint8_t* Bytes(size_t pos, size_t length);

  // True when `count` entries of `width` bytes fit from `pos`; otherwise records an error.
  // Call it before sizing anything from a count read from the file.
  bool Fits(size_t pos, uint64_t count, size_t width);
  // The view from file offset `offset` (which must lie in this chunk) to the chunk's end.
  CChunkReader At(uint32_t offset);
  // The text that the string reference `offset` names; null for 0 (none). The text must be a
  // STRG entry's: its length word before it and its NUL inside the chunk.
  const char* Text(uint32_t offset);
  // The text named by the word at `pos`.
  const char* String(size_t pos) { return Text(U32(pos)); }

  // Records `text` as the error (unless one is already recorded), with the chunk tag and the
  // file offset of `pos`. Returns false.
  bool Fail(size_t pos, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

 private:
  bool Need(size_t pos, size_t width);
  ChunkContext* m_context;
  size_t m_begin, m_end;
};

// A chunk loader: reads `chunk` into `game`. Returns false on failure (after chunk.Fail).
using ChunkLoaderFn = bool (*)(CChunkReader& chunk, LoadedGameData& game);

// Modules hand in their own loaders; a registered loader replaces the built-in handling of its
// tag. Main pass: every tag. Header pre-pass: tags read before the window exists (EXTN).
void DataFile_RegisterChunkLoader(uint32_t tag, ChunkLoaderFn loader);
void DataFile_RegisterHeaderLoader(uint32_t tag, ChunkLoaderFn loader);
// Forgets every registered loader (tests).
void DataFile_ClearChunkLoaders();

// Command-line switches the loader obeys, and the hook the pre-pass runs once the header is
// known (the built-in registration).
struct DataFileParams {
  bool inAWindow = false;          // -inawindow
  bool sleepMarginGiven = false;   // -sleepmargin
  bool manualVSyncGiven = false;   // -manualvsync
  bool vertexBufferGiven = false;  // -multivb or -novb
  void (*initFunctions)() = nullptr;
};
void DataFile_SetParams(const DataFileParams& params);

// The consoles the loader prints on; until the console module exists, a sink set here gets
// every line (the loader console is silent without one, the others go to stderr).
enum class LoadConsole { Loader, Diagnostic, Output };
using DataFileLogSink = void (*)(LoadConsole console, const char* text);
void DataFile_SetLogSink(DataFileLogSink sink);

// Reads the game file whole, with "options.ini" from its folder and its ".zqdebug" side file.
bool RunnerLoadGame(const char* gameFile);
// Takes a copy of `size` bytes as the game file image (what RunnerLoadGame reads from disk).
void DataFile_SetImage(const void* bytes, size_t size);
// The header pre-pass and the main pass over an image that stays alive, unchanged but for the
// byte-code renumbering of old formats, while the records are used.
bool LoadGameHeader(uint8_t* image, size_t size);
bool ProcessGameChunks(uint8_t* image, size_t size);
// Pre-pass and main pass over the image that RunnerLoadGame or DataFile_SetImage holds.
bool DataFile_LoadHeader();
bool LoadGameData();

// Chunk readers of this module.
bool GEN8_Load(CChunkReader& chunk, LoadedGameData& game);
bool Option_LoadChunk(CChunkReader& chunk, LoadedGameData& game);
bool FUNC_Load(CChunkReader& chunk, LoadedGameData& game);
bool VARI_Load(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadHeader(CChunkReader& chunk, LoadedGameData& game);  // the pre-pass part of GEN8
bool DataFile_ReadStrings(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadCode(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadScripts(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadGlobalScripts(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadGameEndScripts(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadFeatures(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadObjects(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadRooms(CChunkReader& chunk, LoadedGameData& game);
bool DataFile_ReadTimelines(CChunkReader& chunk, LoadedGameData& game);
// ACRV into game.curves; the animation module builds the curves from them (AnimCurve_Load).
bool DataFile_ReadAnimCurves(CChunkReader& chunk, LoadedGameData& game);
// `channels` curve channels from `pos` (advanced past them) into `curve`: the ACRV layout, also
// used by curves embedded in other chunks.
bool DataFile_ReadCurveChannels(CChunkReader& r, size_t& pos, uint32_t channels, AnimCurveRecord& curve);
// PATH straight into the path table (the animation module's).
bool DataFile_ReadPaths(CChunkReader& chunk, LoadedGameData& game);
// Applies the runner options file to game.ini.
void Options_ReadIni(const IniFile& ini, LoadedGameData& game);

// The records of the loaded game, and the last load error ("" when none).
const LoadedGameData& DataFile_Game();
// The same records for the few that grow at run time (rooms made by scripts).
LoadedGameData& DataFile_MutableGame();
const char* DataFile_LastError();
// Forgets the records, the image and the side file.
void Game_FreeLoadedData();

// A tag's four letters.
std::string Chunk_TagText(uint32_t tag);
