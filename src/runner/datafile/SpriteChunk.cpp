/*
 * Turns each record of the SPRT chunk into a sprite at the same index of the sprite table.
 * Sprite_Load gathers the valid page entry offsets first, then LoadRecord reads the common fields
 * and branches by kind into bitmap, vector or skeletal data. Frames, masks, vector data and
 * sequence records are pointers into the loaded file, so its image must outlive the sprites.
 * Damaged records fail the load, while an unknown kind costs only that sprite and an unreadable
 * skeleton only the skeleton.
 */
#include "runner/datafile/SpriteChunk.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "datafile/Format.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "graphics/texture/TextureTable.h"
#include "runner/datafile/DataFileInternal.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/RoomLists.h"

namespace {

using namespace DataFile::Sprt;

// The record offsets of the TPAG table: frames name these and nothing else in the file.
std::unordered_set<uint32_t> g_pageEntries;

// Gathers the offsets a frame may name, so that PageEntry can turn an offset into a pointer after
// one lookup. Without a usable table the set stays empty and any nonzero frame offset fails.
void CollectPageEntries(const CChunkReader& chunk, const LoadedGameData& game) {
  g_pageEntries.clear();
  const ChunkInfo* tpag = game.FindChunk(DataFile::Tag::TPAG);
  if (!tpag || tpag->size < 4) return;
  const uint8_t* data = chunk.File() + tpag->offset;
  // Copied bytewise because the position need not be aligned for a 32-bit read.
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return v;
  };
  const uint32_t n = word(DataFile::Tpag::kOffCount);
  // The room is divided instead of multiplying the count, since 0x40000001 entries times 4 would
  // wrap to 4 in 32 bits.
  if (n > (tpag->size - DataFile::Tpag::kOffTable) / 4) return;  // TPAG reports its own damage
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = word(DataFile::Tpag::kOffTable + 4 * size_t(i));
    // The entries are file offsets. One is kept only if a whole record from there lies within
    // TPAG, because frames later read the record in place.
    if (offset % 2 == 0 && offset >= tpag->offset &&
        size_t(offset) + DataFile::Tpag::kRecordSize <= tpag->offset + tpag->size)
      g_pageEntries.insert(offset);
  }
}

// Offset 0 is a frame without a page entry: it gives null and no error, so a sprite's frame list
// can contain nulls. The null for an unlisted offset comes with a failure on `rec`, which is how
// callers tell the two apart.
TPE* PageEntry(CChunkReader& rec, uint32_t offset) {
  if (offset == 0) return nullptr;
  if (!g_pageEntries.count(offset)) {
    rec.Fail(0, "a sprite frame names offset %u, which is no page entry", offset);
    return nullptr;
  }
  return reinterpret_cast<TPE*>(const_cast<uint8_t*>(rec.File()) + offset);
}

// A u32 count and that many page entry offsets at `pos`; returns the position after them.
size_t ReadPageEntries(CChunkReader& rec, size_t pos, uint32_t count,
                       std::vector<TPE*>& out) {
  // The caller has already read the count and passes the position behind it. The bound is checked
  // before reserving, so a damaged count cannot ask for a huge allocation. A failure is left on
  // `rec` for the caller to test; the returned position does not show it.
  if (!rec.Fits(pos, count, 4)) return pos;
  out.reserve(count);
  for (uint32_t i = 0; i < count && !rec.Failed(); ++i) out.push_back(PageEntry(rec, rec.U32(pos + 4 * size_t(i))));
  return pos + 4 * size_t(count);
}

// Adds up over loads; nothing here sets it back.
int32_t g_skeletonErrors = 0;
std::string g_lastSkeletonError;

// Reports without failing the record, so loading goes on with a sprite that has no skeleton.
void SpineError(const CSprite& s, const char* why) {
  ++g_skeletonErrors;
  g_lastSkeletonError = why ? why : "";
  const char* banner = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
  for (int i = 0; i < 2; ++i) DataFile_Log(LoadConsole::Output, "%s", banner);
  DataFile_Log(LoadConsole::Output, "Spine Error Detected: %s - %s\n", s.m_name.c_str(), why);
  for (int i = 0; i < 2; ++i) DataFile_Log(LoadConsole::Output, "%s", banner);
}

// The skeleton part of a skeletal record at `pos`; a skeleton that does not read leaves the
// sprite without one (the error printed), a record too short for its lengths fails.
bool LoadSkeleton(CChunkReader& rec, size_t pos, CSprite& s) {
  const uint32_t version = rec.U32(pos);
  const uint32_t jsonLength = rec.U32(pos + 8), atlasLength = rec.U32(pos + 12);
  if (rec.Failed()) return false;
  if (version > 3) {
    SpineError(s, "unsupported skeleton version");
    return true;
  }
  const bool pages = version >= kSkeletonPagesVersion;
  // Both layouts start with the version, the two lengths at 8 and 12, and a word at 16. With pages
  // that word is the page count, the texts start at 20 and the page table follows them. Without
  // pages, three words at 16, 20 and 24 come before texts at 28.
  const size_t texts = pos + (pages ? 20 : 28);
  // Added in 64 bits: lengths of 0xFFFFFFFF and 1 would wrap to 0 in 32 and pass the check.
  const uint64_t textBytes = uint64_t(jsonLength) + atlasLength;
  if (!rec.Fits(texts, textBytes, 1)) return false;
  const uint8_t* data = rec.Bytes(texts, size_t(textBytes));
  auto skeleton = std::make_shared<CSkeletonSprite>();
  if (pages) {
    const uint32_t count = rec.U32(pos + 16);
    const size_t table = texts + size_t(textBytes);
    if (!rec.Fits(table, count, 12)) return false;
    // Read word by word into an aligned array, as the table follows texts of any length. Each page
    // takes three words, the 12 bytes checked above.
    std::vector<uint32_t> entries(size_t(count) * 3);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = rec.U32(table + 4 * i);
    CSkeletonSprite::LoadFromDataPages(skeleton.get(), data, jsonLength, atlasLength, count, entries.data(), &s);
  } else {
    CSkeletonSprite::LoadFromData(skeleton.get(), data, jsonLength, atlasLength, rec.U32(pos + 16), rec.U32(pos + 20),
                                  rec.U32(pos + 24));
  }
  if (skeleton->IsValid()) s.m_skeleton = std::move(skeleton);
  else SpineError(s, CSkeletonSprite::LastError());
  return !rec.Failed();
}

// Fills `s` from the record; false (with the error recorded) for a record that cannot be read.
bool LoadRecord(CChunkReader& chunk, CChunkReader& rec, const LoadedGameData& game, CSprite& s) {
  s.Clear();
  const char* name = rec.String(kName);
  s.m_name = name ? name : "";
  s.m_width = rec.I32(kWidth);
  s.m_height = rec.I32(kHeight);
  s.m_bboxLeft = float(rec.I32(kBBoxLeft));
  s.m_bboxRight = float(rec.I32(kBBoxRight));
  s.m_bboxBottom = float(rec.I32(kBBoxBottom));
  s.m_bboxTop = float(rec.I32(kBBoxTop));
  s.m_transparent = rec.Bool(kTransparent);
  s.m_smooth = rec.Bool(kSmooth);
  s.m_preload = rec.Bool(kPreload);
  s.m_bboxMode = rec.I32(kBBoxMode);
  s.m_collisionKind = rec.I32(kCollisionKind);
  s.m_xOrigin = rec.I32(kXOrigin);
  s.m_yOrigin = rec.I32(kYOrigin);
  const int32_t marker = rec.I32(kFrameCount);
  s.m_fromGameData = true;
  // One test covers all the fields above, before any of them is relied on.
  if (rec.Failed()) return false;
  // Sizes beyond any texture page are corrupt data, not a sprite.
  if (s.m_width < 0 || s.m_height < 0 || s.m_width > 65535 || s.m_height > 65535)
    return rec.Fail(kWidth, "sprite \"%s\" has a frame size of %d x %d", s.m_name.c_str(), s.m_width, s.m_height);

  // The field has two uses: a plain record keeps its frame count there, an extended one a marker
  // saying that more header fields follow.
  const bool extended = marker == kExtendedMarker;
  const uint32_t major = game.header.majorVersion;
  int32_t version = 0;
  uint32_t sequence = 0, nineSlice = 0;
  if (extended) {
    version = rec.I32(kVersion);
    s.m_kind = rec.I32(kKind);
    if (major > 1) {
      s.m_playbackSpeed = rec.F32(kPlaybackSpeed);
      s.m_playbackSpeedType = rec.I32(kPlaybackSpeedType);
      // The version tells which fields exist. A version 2 record has a sequence and no nine-slice,
      // which then stays 0 for none; reading it anyway would take frame data for an offset.
      if (version >= 2) sequence = rec.U32(kSequence);
      if (version >= 3) nineSlice = rec.U32(kNineSlice);
    }
    s.m_frameCount = 0;
  } else {
    if (marker < 0) return rec.Fail(kFrameCount, "sprite \"%s\" has %d frames", s.m_name.c_str(), marker);
    s.m_kind = SPRITE_BITMAP;
    s.m_frameCount = marker;
  }
  size_t pos = FramesAt(extended, major, version);

  switch (s.m_kind) {
    case SPRITE_BITMAP: {
      // Zero means the count is not known yet: it then stands in front of the frame offsets.
      if (major > 1 && s.m_frameCount == 0) {
        const uint32_t n = rec.U32(pos);
        if (n > uint32_t(INT32_MAX)) return rec.Fail(pos, "sprite \"%s\" has %u frames", s.m_name.c_str(), n);
        s.m_frameCount = int32_t(n);
        pos += 4;
      }
      if (!rec.Fits(pos, uint32_t(s.m_frameCount), 4)) return false;
      s.m_frames.reserve(size_t(s.m_frameCount));
      for (int32_t i = 0; i < s.m_frameCount && !rec.Failed(); ++i)
        s.m_frames.push_back(PageEntry(rec, rec.U32(pos + 4 * size_t(i))));
      pos += 4 * size_t(s.m_frameCount);
      const int32_t masks = rec.I32(pos);
      pos += 4;
      if (masks > 0) {
        // A mask size of 0 is counted as 1, so the number of masks is still bounded by the data.
        if (!rec.Fits(pos, uint32_t(masks), std::max<size_t>(s.MaskSize(), 1))) return false;
        // Four masks for four frames are separate, one mask for four frames is not.
        s.m_separateMasks = masks == s.m_frameCount;
        s.m_dataMasks = s.MaskSize() ? rec.Bytes(pos, size_t(masks) * s.MaskSize()) : nullptr;
        s.m_dataMaskCount = s.m_dataMasks ? masks : 0;
      }
      s.ComputeRadius();
      break;
    }
    case SPRITE_VECTOR: {
      s.m_vectorVersion = rec.U32(pos);
      pos += 4;
      if (s.m_vectorVersion >= kVectorTPEVersion) pos = ReadPageEntries(rec, pos + 4, rec.U32(pos), s.m_frames);
      // No length is stored, so the data runs to the end of what the reader covers. Zero bytes are
      // asked for because only the address is needed. The test keeps the unsigned subtraction from
      // wrapping.
      if (pos <= rec.Size()) s.m_vectorData = rec.Bytes(pos, 0), s.m_vectorSize = rec.Size() - pos;
      // Shape data that cannot be read leaves a sprite that draws nothing.
      if (!rec.Failed() && !s.LoadVectorData(s.m_vectorData, s.m_vectorSize, s.m_xOrigin, s.m_yOrigin))
        DataFile_Log(LoadConsole::Diagnostic, "SPRT: sprite \"%s\": %s\n", s.m_name.c_str(),
                     VectorSprite_LastError().c_str());
      break;
    }
    case SPRITE_SKELETAL: {
      pos = ReadPageEntries(rec, pos + 4, rec.U32(pos), s.m_frames);
      // A fixed number, whatever the length of the page entry list.
      s.m_frameCount = int32_t(kSkeletalFrameCount);
      if (!LoadSkeleton(rec, pos, s)) return false;
      break;
    }
    default:
      DataFile_Log(LoadConsole::Diagnostic, "SPRT: sprite \"%s\" is of unknown kind %d\n", s.m_name.c_str(), s.m_kind);
      // False without a failure on the reader, which is how Sprite_Load knows to go on with the
      // next sprite.
      return false;
  }
  if (rec.Failed()) return false;

  if (major > 1 && sequence) {
    // The sequence record stays in the image for its reader.
    const size_t at = size_t(sequence) + kSequenceSkip;
    // Checked against the file and not the chunk. The record's length is unknown here, so the size
    // runs to the end of the file.
    if (at >= rec.FileSize()) return rec.Fail(kSequence, "sprite \"%s\" names a sequence outside the file", s.m_name.c_str());
    s.m_sequenceData = rec.File() + at;
    s.m_sequenceSize = rec.FileSize() - at;
  }
  if (major > 1 && nineSlice) {
    // Unlike the sequence, this offset is resolved through the chunk's reader. The record is four
    // edges, the enabled flag at 16 and five tile modes from 20 to 36.
    CChunkReader n = chunk.At(nineSlice);
    auto* data = new CNineSliceData();  // the collector's; held by the sprite
    data->left = n.I32(0), data->top = n.I32(4), data->right = n.I32(8), data->bottom = n.I32(12);
    data->enabled = n.Bool(16);
    for (size_t k = 0; k < 5; ++k) data->tileModes[k] = n.I32(20 + 4 * k);
    data->changed = true;
    if (n.Failed()) return false;
    Sprite_SetNineSlice(&s, data);
  }
  return true;
}

}  // namespace

int32_t Sprite_SkeletonErrorCount() { return g_skeletonErrors; }
// The pointer is good until the next skeleton error replaces the text; before the first one the
// text is empty.
const char* Sprite_LastSkeletonError() { return g_lastSkeletonError.c_str(); }

void Sprite_RegisterChunkLoader() { DataFile_RegisterChunkLoader(DataFile::Tag::SPRT, Sprite_Load); }

bool Sprite_Load(CChunkReader& chunk, LoadedGameData& game) {
  Sprite_Reset();
  CollectPageEntries(chunk, game);
  // Clears the set on every way out, failures included, since its offsets belong to this file
  // alone.
  struct Forget {
    ~Forget() { g_pageEntries.clear(); }
  } forget;
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  // Safe to size by `n` only because the offset table was found to fit the chunk.
  Sprite_Resize(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = chunk.U32(kOffTable + 4 * size_t(i));
    if (offset == 0) continue;
    CChunkReader rec = chunk.At(offset);
    auto sprite = std::make_unique<CSprite>();
    if (!LoadRecord(chunk, rec, game, *sprite)) {
      if (chunk.Failed()) return false;
      continue;  // an unknown kind leaves the slot empty; later sprites keep their indices
    }
    // The table takes the sprite over here; until then a failed record frees it.
    Sprite_Set(int32_t(i), sprite.release());
  }
  return !chunk.Failed();
}

void Sprite_RefreshInstanceBoxes(int32_t sprite) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  // Deactivated instances are included so that their boxes are not stale when they return. The
  // boxes are only marked here, and an instance counts whether it uses the sprite as its image or
  // as its mask.
  for (CInstanceChain* chain : {&room->m_active, &room->m_deactivated})
    for (CInstance* i = chain->m_pFirst; i; i = i->m_pNextInstance)
      if (i->m_spriteIndex == sprite || i->m_maskIndex == sprite) i->MarkBBoxDirty();
}
