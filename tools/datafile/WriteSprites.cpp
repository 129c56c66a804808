// The sprite chunk: a count, record offsets, then each record 4-aligned with its frame part;
// nine-slice and sequence records follow their sprite.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

// Writes one word per frame: 0 for a negative index, otherwise a reference to that page entry's
// position in TPAG. `entries` maps entry numbers to positions, so the page entries must be written
// before any sprite.
void PageEntryList(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries, const SpriteDef& s,
                   bool withCount) {
  if (withCount) c.U32(uint32_t(s.frames.size()));
  for (int32_t f : s.frames) {
    if (f < 0) {
      c.U32(0);
      continue;
    }
    if (size_t(f) >= entries.size())
      throw CWriteError("sprite \"" + s.name + "\" names page entry " + std::to_string(f) + ", which does not exist");
    c.OffsetRef(tpag, entries[size_t(f)]);
  }
}

void WriteSprite(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries, const SpriteDef& s,
                 uint32_t major) {
  c.StringRef(s.name);
  // The box goes out as left, right, bottom, top; the order of this list is the file layout.
  for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) c.I32(v);
  for (bool v : {s.transparent, s.smooth, s.preload}) c.U32(v ? 1 : 0);
  for (int32_t v : {s.bboxMode, s.collisionKind, s.xOrigin, s.yOrigin}) c.I32(v);
  // 0 means that no offset word was reserved. A reserved one can't lie at 0, because the head
  // comes before it.
  size_t sequenceAt = 0, nineSliceAt = 0;
  if (!s.extended) {
    if (s.kind != 0) throw CWriteError("sprite \"" + s.name + "\": the old layout holds bitmap sprites only");
    // The frame count takes the place where an extended record has its marker.
    c.I32(int32_t(s.frames.size()));
  } else {
    c.I32(Sprt::kExtendedMarker);
    c.I32(s.version);
    c.I32(s.kind);
    if (major > 1) {
      c.F32(s.playbackSpeed);
      c.I32(s.playbackSpeedType);
      // Version 2 reserves the sequence word alone, version 3 the sequence word and then the
      // nine-slice word. A word that is not patched further down reads as 0.
      if (s.version >= 2) sequenceAt = c.Table(1);
      if (s.version >= 3) nineSliceAt = c.Table(1);
    }
  }
  // An old record with frames has its count in the head already, so two frames give 2 and then two
  // references. An extended record, or an empty list, gets the count word here when the major
  // version is above 1.
  const bool countWord = major > 1 && (s.extended || s.frames.empty());
  switch (s.kind) {
    case 0: {
      if (s.extended && major <= 1) {
        // Such records carry no frame list.
        if (!s.frames.empty()) throw CWriteError("sprite \"" + s.name + "\": extended records of major version 1 have no frames");
      } else {
        PageEntryList(c, tpag, entries, s, countWord);
      }
      c.I32(int32_t(s.masks.size()));
      // Mask rows are padded to whole bytes: 8 x 2 pixels take 2 bytes, 9 x 2 take 4.
      const size_t size = size_t(s.height) * size_t((s.width + 7) / 8);
      for (const auto& m : s.masks) {
        if (m.size() != size)
          throw CWriteError("sprite \"" + s.name + "\": a mask of " + std::to_string(m.size()) + " bytes, not " +
                            std::to_string(size));
        c.Bytes(m.data(), m.size());
      }
      break;
    }
    case 1: {
      // A sprite holds either a decoded shape, encoded here, or raw bytes with their own version
      // number. Version and data must come from the same one of the two.
      const uint32_t version = s.hasVector ? s.vector.version : s.vectorVersion;
      c.U32(version);
      if (version >= Sprt::kVectorTPEVersion) PageEntryList(c, tpag, entries, s, true);
      const std::vector<uint8_t> data = s.hasVector ? DataFile_EncodeVectorSprite(s.vector) : s.vectorData;
      c.Bytes(data.data(), data.size());
      break;
    }
    case 2:
      PageEntryList(c, tpag, entries, s, true);
      DataFile_WriteSkeleton(c, s);
      break;
    default:
      break;  // an unknown kind: the head alone, for loaders to refuse
  }
  // These records can be written only now, after the frames and masks, as their position depends
  // on the size of the body.
  if (nineSliceAt && s.hasNineSlice) {
    c.Align(4);
    c.PatchOffset(nineSliceAt, c.Size());
    const SpriteNineSliceDef& n = s.nineSlice;
    for (int32_t v : {n.left, n.top, n.right, n.bottom}) c.I32(v);
    c.U32(n.enabled ? 1 : 0);
    for (int32_t v : n.tileModes) c.I32(v);
  }
  if (sequenceAt && (s.hasSequenceRecord || !s.sequence.empty())) {
    c.Align(4);
    c.PatchOffset(sequenceAt, c.Size());  // the record starts after a skipped word
    c.U32(0);
    // A decoded record takes precedence over raw sequence bytes.
    if (s.hasSequenceRecord) DataFile_WriteSequenceRecord(c, s.sequenceRecord);
    else c.Bytes(s.sequence.data(), s.sequence.size());
  }
}

}  // namespace

// Sprite numbers are table positions, so an absent sprite keeps its slot and its offset word is
// left unpatched. Each record is aligned before its offset is taken; the other way round the
// offset would point at padding.
void DataFile_WriteSprites(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries, const GameData& game) {
  c.U32(uint32_t(game.sprites.size()));
  const size_t table = c.Table(game.sprites.size());
  for (size_t i = 0; i < game.sprites.size(); ++i) {
    const SpriteDef& s = game.sprites[i];
    if (!s.present) continue;
    c.Align(4);
    c.PatchOffset(table + 4 * i, c.Size());
    WriteSprite(c, tpag, entries, s, game.header.majorVersion);
  }
}

}  // namespace DataFile
