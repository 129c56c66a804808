// The loader's own chunks: header, options, strings, code and its link tables, script lists.
#include <cstdlib>
#include <cstring>

#include "datafile/Format.h"
#include "runner/datafile/DataFileInternal.h"

using namespace DataFile;

namespace {

// Turns the header, options, strings, code, link tables, scripts, features and curves into the
// records of LoadedGameData. The header has to come first, because the option, code, function and
// variable readers choose their layout from the version it stores. Stored table counts are checked
// against the chunk before the tables are read, and a false result means the load failed.
// Functions and variables are tied to the byte code by chains that run through the CODE chunk,
// which one walker class follows for both.
size_t Word(size_t n) { return 4 * n; }

// A "count, then count words" list at the chunk start.
bool ReadIndexList(CChunkReader& chunk, std::vector<int32_t>& out) {
  out.clear();
  uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  // The count has already been found to fit, so the reservation is bounded by the chunk size.
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.push_back(chunk.I32(4 + 4 * size_t(i)));
  return !chunk.Failed();
}

// Null text gives 0, and so does text that starts with no number. Parsing stops at the first other
// character, so "12abc" gives 12.
long ParseDecimal(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }

}  // namespace

// Reads the fields that other readers need to choose a layout, and gives most fields that a format
// lacks a fixed default. GEN8_Load calls it first and adds the rest.
bool DataFile_ReadHeader(CChunkReader& chunk, LoadedGameData& game) {
  GameHeaderRecord& h = game.header;
  const uint32_t w0 = chunk.U32(Word(Gen8::kWordVersion));
  // The cast keeps the low byte, and the next byte is the format version: 0x00001101 gives 1 here
  // and version 17 below.
  h.debugDisabled = uint8_t(w0);
  h.formatVersion = (w0 >> 8) & 0xFF;
  const unsigned v = h.formatVersion;
  const char* config = chunk.String(Word(Gen8::kWordConfigName));
  h.configName = config ? config : "Default";
  h.gameName = chunk.String(Word(Gen8::kWordGameName));
  h.gameId = chunk.U32(Word(Gen8::kWordGameId));
  // The words from the room order on belong to it in formats that put it earlier.
  const size_t orderAt = Gen8::RoomOrderOffset(v);
  // If the room order starts at or before this word, the word holds order data, so the major
  // version is taken as 0.
  h.majorVersion = Word(Gen8::kWordMajorVersion) < orderAt ? chunk.U32(Word(Gen8::kWordMajorVersion)) : 0;
  h.hasWindow = v >= kVersionWindow;
  if (h.hasWindow) {
    h.windowWidth = chunk.U32(Word(Gen8::kWordWindowWidth));
    h.windowHeight = chunk.U32(Word(Gen8::kWordWindowHeight));
    h.windowFlags = chunk.U32(Word(Gen8::kWordWindowFlags));
    // The launch parameter overrides the file: the full-screen flag is removed before anything
    // else looks at the flags.
    if (DataFile_Params().inAWindow) h.windowFlags &= ~Gen8::kWindowFullScreen;
  }
  h.noNativeCalls = (h.windowFlags & Gen8::kWindowNoNativeCalls) != 0;
  h.extensionFlag = (h.windowFlags & Gen8::kWindowExtensionFlag) != 0;
  h.displayName = v >= 10 ? chunk.String(Word(Gen8::kWordDisplayName)) : nullptr;
  h.value26 = v >= 11 ? chunk.U64(Word(Gen8::kWordValue26)) : 0;
  // Formats without the mask get all bits set, so a test for any feature bit succeeds.
  h.featureMask = v >= 12 ? chunk.U64(Word(Gen8::kWordFeatureMask)) : ~uint64_t(0);
  h.value30 = v >= 13 ? chunk.U32(Word(Gen8::kWordValue30)) : 0;
  h.value31 = v >= 14 ? chunk.U32(Word(Gen8::kWordValue31)) : 0;
  h.version15 = v >= kVersionByteCode15;
  h.newFormat = h.majorVersion > 1;
  return !chunk.Failed();
}

// Runs after no other reader and fills the whole header record. Its order of steps matters: the
// room order position depends on the version read first, and the game speed position on the number
// of rooms.
bool GEN8_Load(CChunkReader& chunk, LoadedGameData& game) {
  if (!DataFile_ReadHeader(chunk, game)) return false;
  GameHeaderRecord& h = game.header;
  h.nextInstanceId = chunk.U32(Word(Gen8::kWordNextInstanceId));
  h.nextElementId = chunk.U32(Word(Gen8::kWordNextElementId));
  // Copying from a null pointer is undefined, so the copy is made only if the bytes could be had.
  // A failed read still shows up in the result below.
  if (const uint8_t* guid = chunk.Bytes(Word(Gen8::kWordGuid), sizeof h.guid))
    std::memcpy(h.guid, guid, sizeof h.guid);

  const size_t orderAt = Gen8::RoomOrderOffset(h.formatVersion);
  const uint32_t rooms = chunk.U32(orderAt);
  if (!chunk.Fits(orderAt + 4, rooms, 4)) return false;
  h.roomOrder.clear();
  h.roomOrder.reserve(rooms);
  for (uint32_t i = 0; i < rooms; ++i) h.roomOrder.push_back(chunk.I32(orderAt + 4 + 4 * size_t(i)));
  h.hasGameSpeed = h.newFormat && h.formatVersion >= kVersionGameSpeed;
  // The speed lies behind a list of varying length: with 3 rooms it is 4 + 12 bytes plus the
  // reserved block after the start of the room order.
  if (h.hasGameSpeed)
    h.gameSpeed = chunk.F32(orderAt + 4 + 4 * size_t(rooms) + Gen8::kReservedAfterRoomOrder);
  h.loaded = !chunk.Failed();
  return h.loaded;
}

// Handles two layouts, told apart by the sign of the first marker: a negative one has the options
// packed in a 64-bit word, otherwise each option has a word of its own. Both branches leave the
// count and position of the constants, which are then read by shared code.
bool Option_LoadChunk(CChunkReader& chunk, LoadedGameData& game) {
  GameOptionsRecord& o = game.options;
  const unsigned version = game.header.formatVersion;
  size_t constantsAt;
  uint32_t count;
  if (chunk.I32(Optn::kOffMarker) < 0) {
    int32_t layout = chunk.I32(Optn::kOffVersion);
    if (chunk.Failed()) return false;
    if (layout != Optn::kLayoutVersion) {
      DataFile_Log(LoadConsole::Diagnostic, "OPTN: options layout %d is not supported\n", layout);
      // An unknown layout does not stop the load. The option values stay as they were and this
      // flag records the refusal.
      o.rejected = true;
      return true;
    }
    uint64_t bits = chunk.U64(Optn::kOffBits);
    const uint64_t bit23 = uint64_t(1) << Optn::kBitVersion5Only;
    // Below version 5 the stored bit 23 is ignored and the record keeps the value it had: a stored
    // 0 does not clear a bit that was set before.
    if (version < 5) bits = (bits & ~bit23) | (o.bits & bit23);
    o.bits = bits;
    o.scale = chunk.I32(Optn::kOffScale);
    o.windowColour = chunk.U32(Optn::kOffWindowColour);
    o.value36 = chunk.I32(Optn::kOffValue36);
    o.value40 = chunk.I32(Optn::kOffValue40);
    o.text = chunk.String(Optn::kOffText);
    o.flag56 = chunk.I32(Optn::kOffFlag56) != 0;
    count = chunk.U32(Optn::kOffConstantCount);
    constantsAt = Optn::kOffConstants;
  } else {
    for (const Optn::OldOption& opt : Optn::kOldOptions) {
      // Skipping has the same effect as the merge in the packed layout: the earlier value of this
      // bit survives.
      if (opt.bit == Optn::kBitVersion5Only && version < 5) continue;
      const uint64_t bit = uint64_t(1) << opt.bit;
      o.bits = chunk.I32(opt.offset) != 0 ? o.bits | bit : o.bits & ~bit;
    }
    // These two bits end up clear in the old layout, whatever the record or the loop put there.
    o.bits &= ~((uint64_t(1) << 24) | (uint64_t(1) << 25));
    o.scale = chunk.I32(Optn::kOldOffScale);
    o.windowColour = chunk.U32(Optn::kOldOffWindowColour);
    o.value36 = chunk.I32(Optn::kOldOffValue36);
    o.value40 = chunk.I32(Optn::kOldOffValue40);
    o.text = chunk.String(Optn::kOldOffText);
    o.flag56 = chunk.I32(Optn::kOldOffFlag56) != 0;
    count = chunk.U32(Optn::kOldOffConstantCount);
    constantsAt = Optn::kOldOffConstants;
  }
  // Done after both branches, so the parameter wins over the file in either layout.
  if (DataFile_Params().inAWindow) o.bits &= ~(uint64_t(1) << Optn::kBitFullScreen);

  if (!chunk.Fits(constantsAt, count, Optn::kConstantSize)) return false;
  o.constants.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = constantsAt + Optn::kConstantSize * i;
    const char* name = chunk.String(at);
    const char* value = chunk.String(at + 4);
    // Tested before the null check, so that a failed read is not reported as a missing name.
    if (chunk.Failed()) return false;
    if (!name) return chunk.Fail(at, "option constant %u has no name", i);
    // A missing value counts as empty text, which spares the parsers and the list below a null
    // pointer.
    if (!value) value = "";
    // The reserved names set fields and are not added to the constants. The match is exact, so any
    // other name, even one starting with @@, goes into the list.
    if (std::strcmp(name, "@@SleepMargin") == 0) {
      o.hasSleepMargin = true;
      o.sleepMargin = int32_t(ParseDecimal(value));
    } else if (std::strcmp(name, "@@DrawColour") == 0) {
      o.hasDrawColour = true;
      // Base 0 accepts "0xFF0000" as well as "255", and a leading 0 means octal. The 64-bit parse
      // keeps 0xFFFFFFFF from being clamped where long has 32 bits.
      o.drawColour = uint32_t(std::strtoll(value, nullptr, 0));
    } else if (std::strcmp(name, "@@VersionMajor") == 0) {
      o.version[0] = int32_t(ParseDecimal(value));
    } else if (std::strcmp(name, "@@VersionMinor") == 0) {
      o.version[1] = int32_t(ParseDecimal(value));
    } else if (std::strcmp(name, "@@VersionBuild") == 0) {
      o.version[2] = int32_t(ParseDecimal(value));
    } else if (std::strcmp(name, "@@VersionRevision") == 0) {
      o.version[3] = int32_t(ParseDecimal(value));
    } else {
      o.constants.emplace_back(name, value);
    }
  }
  return !chunk.Failed();
}

// Each table slot points to an entry that holds the length and then the text. Strings are appended
// in table order without gaps, so the position in the vector is the slot number.
bool DataFile_ReadStrings(CChunkReader& chunk, LoadedGameData& game) {
  game.strings.clear();
  const uint32_t count = chunk.U32(Strg::kOffCount);
  if (!chunk.Fits(Strg::kOffTable, count, 4)) return false;
  game.strings.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t slot = Strg::kOffTable + 4 * size_t(i);
    const uint32_t entry = chunk.U32(slot);
    CChunkReader e = chunk.At(entry);
    const uint32_t length = e.U32(0);
    const char* text = chunk.Text(uint32_t(entry + Strg::kEntryTextOffset));
    // Checked before the append, so an entry with a bad offset does not get into the list.
    if (chunk.Failed()) return false;
    game.strings.push_back({text, length});
  }
  return true;
}

namespace {

// Byte code of formats before 15 uses other opcode numbers; renumbered in place.
bool RenumberByteCode(CChunkReader& entry, size_t at, uint32_t length) {
  // Indexed by the low five bits of the old opcode, so 32 entries cover every possible index.
  static const uint8_t kNewOpcode[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                         15, 16, 17, 18, 19, 20, 21, 21, 21, 21, 21,
                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
  uint8_t* code = entry.Bytes(at, length);
  if (!code) return false;
  size_t pos = 0;
  while (pos < length) {
    // Needed before the four bytes are read, and it also keeps the subtraction in the operand test
    // from wrapping.
    if (length - pos < 4) return entry.Fail(at + pos, "byte code ends inside an instruction");
    // Built byte by byte, so the result does not depend on the alignment or byte order of the
    // host.
    uint32_t word = uint32_t(code[pos]) | uint32_t(code[pos + 1]) << 8 |
                    uint32_t(code[pos + 2]) << 16 | uint32_t(code[pos + 3]) << 24;
    size_t operand = 0;
    // Bit 30 says that an operand follows, and bits 16 to 19 give its size. The size must be
    // right, or operand bytes would be taken for the next instruction and changed.
    if (word & 0x40000000u) {
      switch ((word >> 16) & 0xF) {
        case 0: case 3: operand = 8; break;
        case 1: case 2: case 4: case 5: case 6: operand = 4; break;
        default: break;
      }
    }
    if (operand > length - pos - 4)
      return entry.Fail(at + pos, "an operand runs past the end of the byte code");
    const uint32_t old = word >> 24;
    const uint32_t n = kNewOpcode[old & 0x1F];
    // Replaces only the low five bits of the top byte. The three above them stay, among them the
    // operand bit.
    word = (word & 0xE0FFFFFFu) | (n << 24);
    // Several old opcodes become 21, so the old number minus 16 goes into bits 8 to 15 to keep
    // them apart: 0x12000000 has old opcode 18 and becomes 0x15000200.
    if (n == 21) word = (word & 0xFFFF00FFu) | (((old - 16) & 0xFF) << 8);
    code[pos] = uint8_t(word);
    code[pos + 1] = uint8_t(word >> 8);
    code[pos + 2] = uint8_t(word >> 16);
    code[pos + 3] = uint8_t(word >> 24);
    pos += 4 + operand;
  }
  return true;
}

}  // namespace

bool DataFile_ReadCode(CChunkReader& chunk, LoadedGameData& game) {
  return DataFile_ReadCodeEntries(chunk, game, game.header.formatVersion < kVersionByteCode15);
}

// Renumbering overwrites the loaded bytes, so it must run once only: old opcode 1 becomes 5, and a
// second pass would make that 9.
bool DataFile_ReadCodeEntries(CChunkReader& chunk, LoadedGameData& game, bool renumber) {
  game.code.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  game.code.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CChunkReader e = chunk.At(chunk.U32(4 + 4 * size_t(i)));
    const char* name = e.String(Code::kOffName);
    const uint32_t length = e.U32(Code::kOffLength);
    // An entry of zero length gets a null pointer, and no bytes are requested for it.
    const uint8_t* bytes = length ? e.Bytes(Code::kOffBytes, length) : nullptr;
    if (chunk.Failed()) return false;
    if (!name) return e.Fail(0, "code entry %u has no name", i);
    // Comes after the checks for failure and name, and before the record is added, so a listed
    // entry already has the new opcodes.
    if (renumber && length && !RenumberByteCode(e, Code::kOffBytes, length)) return false;
    game.code.push_back({name, bytes, length});
  }
  return true;
}

// The vector is sized to the table and filled by slot, so scripts keep their index across empty
// slots, which stay not present.
bool DataFile_ReadScripts(CChunkReader& chunk, LoadedGameData& game) {
  game.scripts.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  game.scripts.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = chunk.U32(4 + 4 * size_t(i));
    if (offset == 0) continue;
    CChunkReader e = chunk.At(offset);
    ScriptRecord& s = game.scripts[i];
    s.name = e.String(Scpt::kOffName);
    const uint32_t index = e.U32(Scpt::kOffCodeIndex);
    if (chunk.Failed()) return false;
    s.present = true;
    // The code index word also carries the constructor flag. It is taken out first and masked off
    // below, leaving a plain index.
    s.constructor = (index & Scpt::kConstructorBit) != 0;
    s.codeIndex = int32_t(index & ~Scpt::kConstructorBit);
  }
  return true;
}

bool DataFile_ReadGlobalScripts(CChunkReader& chunk, LoadedGameData& game) {
  return ReadIndexList(chunk, game.globalScripts);
}

bool DataFile_ReadGameEndScripts(CChunkReader& chunk, LoadedGameData& game) {
  return ReadIndexList(chunk, game.gameEndScripts);
}

// The names are kept in file order. A slot without a name fails the chunk instead of being
// skipped.
bool DataFile_ReadFeatures(CChunkReader& chunk, LoadedGameData& game) {
  game.features.clear();
  const uint32_t count = chunk.U32(0);
  if (!chunk.Fits(4, count, 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = chunk.String(4 + 4 * size_t(i));
    if (chunk.Failed()) return false;
    if (!name) return chunk.Fail(4 + 4 * size_t(i), "feature %u has no name", i);
    game.features.push_back(name);
  }
  return true;
}

bool DataFile_ReadAnimCurves(CChunkReader& chunk, LoadedGameData& game) {
  game.curves.clear();
  const uint32_t count = chunk.U32(Acrv::kCount);
  if (!chunk.Fits(Acrv::kTable, count, 4)) return false;
  game.curves.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    AnimCurveRecord& curve = game.curves[i];
    const uint32_t offset = chunk.U32(Acrv::kTable + 4 * size_t(i));
    if (offset == 0) {
      // Here the flag is switched off for an empty slot, where the script reader switches it on
      // after a read.
      curve.present = false;
      continue;
    }
    CChunkReader r = chunk.At(offset);
    curve.name = r.String(0);
    const uint32_t channels = r.U32(Acrv::kCurveChannels);
    size_t pos = Acrv::kCurveHeader;
    // The failure test comes first, so a channel count from a failed read is not used. `pos`
    // starts behind the curve header and is moved on by the call.
    if (r.Failed() || !DataFile_ReadCurveChannels(r, pos, channels, curve)) return false;
  }
  return true;
}

// Each channel header is followed by its own points, so the next header can be found only by
// walking. `pos` is both input and output, and on success it ends behind the last point.
bool DataFile_ReadCurveChannels(CChunkReader& r, size_t& pos, uint32_t channels, AnimCurveRecord& curve) {
  // Counts the headers alone, the least space the channels can take, which is enough to bound the
  // resize. Points are checked per channel.
  if (!r.Fits(pos, channels, Acrv::kChannelHeader)) return false;
  curve.channels.resize(channels);
  for (AnimCurveChannelRecord& ch : curve.channels) {
    ch.name = r.String(pos);
    ch.type = r.I32(pos + 4);
    ch.iterations = r.I32(pos + 8);
    const uint32_t points = r.U32(pos + 12);
    pos += Acrv::kChannelHeader;
    if (r.Failed() || !r.Fits(pos, points, Acrv::kPointSize)) return false;
    ch.points.resize(points);
    for (AnimCurvePointRecord& p : ch.points) {
      p = {r.F32(pos), r.F32(pos + 4), r.F32(pos + 8), r.F32(pos + 12), r.F32(pos + 16), r.F32(pos + 20)};
      pos += Acrv::kPointSize;
    }
  }
  return !r.Failed();
}

namespace {

// Byte-code chains run through the CODE chunk: every link must lie inside it.
class CChainWalker {
 public:
  // The budget is built from m_code, so m_code must stay declared before m_budget: members are
  // initialised in declaration order.
  CChainWalker(CChunkReader& owner, const LoadedGameData& game)
      : m_owner(owner), m_code(game.FindChunk(Tag::CODE)), m_budget(m_code ? m_code->size : 0) {}

  // Follows `count` occurrences from `first`; `before` and `after` are the bytes around the
  // occurrence that the link step reads. `next` turns the chain word into the distance.
  template <typename Next>
  bool Walk(size_t pos, uint32_t count, uint32_t first, size_t before, size_t wordAt,
            std::vector<uint32_t>& chain, Next next) {
    chain.clear();
    // Comes before the test for byte code, so a name that is never used loads even if the file has
    // no CODE chunk.
    if (count == 0) return true;
    if (!m_code) return m_owner.Fail(pos, "%u occurrences but the file has no byte code", count);
    // Charged before the reserve, so a huge count is refused before memory is requested.
    if (!m_budget.Take(m_owner, pos, count)) return false;
    // Signed 64-bit positions let a chain step backwards and keep an addition from wrapping before
    // the range test.
    const int64_t begin = int64_t(m_code->offset), end = begin + m_code->size;
    int64_t at = first;
    chain.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
      // Covers all bytes the link step touches. With before 4 and wordAt 0, an occurrence needs
      // four bytes on each side inside the chunk.
      if (at - int64_t(before) < begin || at + int64_t(wordAt) + 4 > end)
        return m_owner.Fail(pos, "occurrence %u at offset %lld lies outside the byte code", k,
                            static_cast<long long>(at));
      const size_t word = size_t(at) + wordAt;
      // The chain keeps the file offset of the word to be patched, not of the occurrence, so the
      // two differ when wordAt is 4.
      chain.push_back(uint32_t(word));
      const uint32_t value = m_owner.FileU32(word);
      if (m_owner.Failed()) return false;
      // The count ends the chain, not a marker. The distance in the last word is added but no
      // longer followed, so its value does not matter.
      at += next(value);
    }
    return true;
  }

 private:
  CChunkReader& m_owner;
  // Null when the file has no CODE chunk.
  const ChunkInfo* m_code;
  // Shared by all chains of one walker, so many long chains over the same bytes are limited
  // together.
  CWorkBudget m_budget;
};

}  // namespace

// The new layout stores a count, the entries and then tables of local names. The old one is
// entries only and takes their number from the chunk size. Each entry has a name, a number of
// occurrences and the first occurrence, from which the walker builds the chain.
bool FUNC_Load(CChunkReader& chunk, LoadedGameData& game) {
  game.functions.clear();
  game.codeLocals.clear();
  const bool newLayout = game.header.version15;
  uint32_t count;
  size_t at = 0;
  if (newLayout) {
    count = chunk.U32(0);
    at = 4;
    if (!chunk.Fits(at, count, Func::kEntrySize)) return false;
  } else {
    if (chunk.Size() % Func::kEntrySize != 0)
      return chunk.Fail(0, "chunk size %zu is not a whole number of entries", chunk.Size());
    count = uint32_t(chunk.Size() / Func::kEntrySize);
  }
  CChainWalker chains(chunk, game);
  game.functions.reserve(count);
  for (uint32_t i = 0; i < count; ++i, at += Func::kEntrySize) {
    FunctionRecord f{chunk.String(at), chunk.U32(at + 4), {}};
    const uint32_t first = chunk.U32(at + 8);
    if (chunk.Failed()) return false;
    if (!f.name) return chunk.Fail(at, "function %u has no name", i);
    // New layout: the occurrence holds the distance (its 16-bit neighbour before it is read);
    // old layout: the word after it does.
    bool ok = newLayout ? chains.Walk(at, f.occurrenceCount, first, 4, 0, f.chain,
                                      [](uint32_t w) { return int64_t(int32_t(w)); })
                        : chains.Walk(at, f.occurrenceCount, first, 0, 4, f.chain,
                                      [](uint32_t w) { return int64_t(int32_t(w)); });
    if (!ok) return false;
    game.functions.push_back(std::move(f));
  }
  // The old layout ends with the entries, so there are no local names to read.
  if (!newLayout) return true;

  const uint32_t tables = chunk.U32(at);
  at += 4;
  // Checks the headers only. The tables vary in length, so each one's locals are checked when `at`
  // reaches them.
  if (!chunk.Fits(at, tables, Func::kLocalEntryHeaderSize)) return false;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint32_t locals = chunk.U32(at);
    CodeLocalsRecord r{chunk.String(at + 4), {}};
    at += Func::kLocalEntryHeaderSize;
    if (!chunk.Fits(at, locals, Func::kLocalSize)) return false;
    r.locals.reserve(locals);
    for (uint32_t k = 0; k < locals; ++k, at += Func::kLocalSize)
      r.locals.emplace_back(chunk.U32(at), chunk.String(at + 4));
    if (chunk.Failed()) return false;
    game.codeLocals.push_back(std::move(r));
  }
  return true;
}

// Entries run to a zero name or to the end of the chunk, with no stored count. The new layout has
// a header and adds the instance type and id to each entry.
bool VARI_Load(CChunkReader& chunk, LoadedGameData& game) {
  VariableTableRecord& t = game.variables;
  // Clears what an earlier load left, so a chunk that is too short leaves an empty table with
  // `loaded` false, although the function returns true.
  t = VariableTableRecord{};
  if (chunk.Size() < Vari::kMinChunkSize) {
    DataFile_Log(LoadConsole::Loader, "VARI chunk of %zu bytes rejected\n", chunk.Size());
    return true;
  }
  t.newLayout = game.header.version15;
  t.sizeInWords = uint32_t(chunk.Size() / 4);
  CChainWalker chains(chunk, game);
  size_t at = 0;
  if (t.newLayout) {
    t.globalCount = chunk.U32(0);
    t.instanceCount = chunk.U32(4);
    if (t.instanceCount == 0) t.instanceCount = 2;
    t.maxLocalCount = chunk.U32(8);
    at = Vari::kHeaderSize;
    // Rounds up, so a part of an entry counts as one: with entries of 20 bytes, 45 bytes behind
    // the header give 3.
    t.memberCapacity =
        uint32_t((chunk.Size() - Vari::kHeaderSize + Vari::kEntrySize - 1) / Vari::kEntrySize);
  } else if (chunk.Size() % Vari::kOldEntrySize != 0) {
    return chunk.Fail(0, "chunk size %zu is not a whole number of entries", chunk.Size());
  }
  const size_t entrySize = t.newLayout ? Vari::kEntrySize : Vari::kOldEntrySize;
  for (uint32_t i = 0; at + 4 <= chunk.Size(); ++i, at += entrySize) {
    const uint32_t name = chunk.U32(at);
    if (name == 0) break;  // ends the list
    // Comes after the zero test, so a list may end in a single zero word with less than a whole
    // entry behind it.
    if (!chunk.Fits(at, 1, entrySize)) return false;
    VariableRecord v{chunk.Text(name), 0, 0, 0, {}};
    uint32_t first;
    if (t.newLayout) {
      v.instanceType = chunk.I32(at + 4);
      v.id = chunk.I32(at + 8);
      v.occurrenceCount = chunk.U32(at + 12);
      first = chunk.U32(at + 16);
    } else {
      // The old entry has no instance type or id, so both stay 0 in the record.
      v.occurrenceCount = chunk.U32(at + 4);
      first = chunk.U32(at + 8);
    }
    if (chunk.Failed()) return false;
    // The operand word after the instruction keeps the distance in its low bits.
    bool ok = t.newLayout
                  ? chains.Walk(at, v.occurrenceCount, first, 0, 4, v.chain,
                                [](uint32_t w) { return int64_t(int32_t(w << 4) >> 4); })
                  : chains.Walk(at, v.occurrenceCount, first, 0, 4, v.chain,
                                [](uint32_t w) { return int64_t(int32_t(w << 3) >> 3); });
    // The shifts above drop the top 4 bits, or 3 in the old layout, and extend the sign of the
    // rest. In the new layout 0x0FFFFFF8 gives a distance of -8.
    if (!ok) return false;
    t.variables.push_back(std::move(v));
  }
  t.loaded = true;
  return true;
}
