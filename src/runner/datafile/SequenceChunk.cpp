/*
 * Reads sequence records through one reader class, CSeqnReader, that runs either checking or
 * building. The chunk loader walks the records with building off; Sequence_LoadGame walks the same
 * bytes later with building on and creates the objects. Each read method consumes its fields in
 * both modes and touches an object only when it was handed one, so a null sequence, track, store
 * or key means a checking pass. Sprite sequences get a single building pass, starting from the
 * pointers kept in the sprites. Sequence_PrepareAll comes last and turns the function indices and
 * names left by building into methods.
 */
#include "runner/datafile/SequenceChunk.h"

#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "datafile/Format.h"
#include "drawing/sprites/CSprite.h"
#include "runner/datafile/DataFileInternal.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

namespace {

using namespace DataFile::Seqn;

// Sub-tracks nest through recursion; real data is a few levels deep.
constexpr int kMaxTrackDepth = 64;

// One pass over the chunk. The checking pass (no `build`) reads exactly what the building pass
// reads, so the building pass, run later over the same bytes, cannot fail.
class CSeqnReader {
 public:
  // The chunk is held by reference and must outlive the reader; callers here use the reader within
  // a single expression.
  CSeqnReader(CChunkReader& chunk, bool build) : m_chunk(chunk), m_build(build) {}

  // One record at a file offset of this chunk.
  bool ReadRecord(uint32_t offset, CSequence* seq) {
    // A bad offset shows as a failure on the parent chunk, so that is asked before the first field
    // is read.
    CChunkReader r = m_chunk.At(offset);
    return !m_chunk.Failed() && ReadSequence(r, seq);
  }

  // The position in the offset table is the sequence's index. A zero offset still gets a sequence
  // when building, so later ones keep their numbers: offsets A, 0, B make sequences 0, 1 and 2,
  // with 1 left as created.
  bool ReadAll() {
    if (m_chunk.Size() == 0) return true;  // a game without sequences
    const uint32_t count = m_chunk.U32(kCount);
    if (m_chunk.Failed() || !m_chunk.Fits(kTable, count, 4)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      CSequence* seq = nullptr;
      if (m_build) {
        seq = CSequenceManager::CreateSequence();
        if (!seq) return false;
      }
      const uint32_t offset = m_chunk.U32(kTable + 4 * size_t(i));
      if (offset) {
        CChunkReader r = m_chunk.At(offset);
        if (m_chunk.Failed() || !ReadSequence(r, seq)) return false;
      }
      if (seq) {
        seq->m_index = int32_t(i);
        seq->m_fromGameData = true;
      }
    }
    // Set only after every record was built; the checking pass leaves the global count alone.
    if (m_build) g_SequencesFromData = int32_t(count);
    return true;
  }

 private:
  // These small readers move `pos` on even when a read fails, so callers read a group of fields
  // and ask Failed() once before using them. Several calls in one declaration run left to right,
  // because each declarator is evaluated in full before the next. As arguments of one function
  // call they would have no fixed order and could swap fields.
  int32_t I(CChunkReader& r, size_t& pos) {
    const int32_t v = r.I32(pos);
    pos += 4;
    return v;
  }
  float F(CChunkReader& r, size_t& pos) {
    const float v = r.F32(pos);
    pos += 4;
    return v;
  }
  // The field is four bytes whatever the length of the text, which is not stored inline. The
  // result can be null, so callers that look inside it test for that first.
  const char* S(CChunkReader& r, size_t& pos) {
    const char* v = r.String(pos);
    pos += 4;
    return v;
  }
  // Checking allocates no text. When building, the object gets a copy of its own and does not
  // depend on the file's bytes.
  char* Copy(const char* text) { return m_build ? AnimCurve_CopyText(text) : nullptr; }
  // A count read from the file, checked against what is left of the chunk.
  bool Count(CChunkReader& r, size_t& pos, size_t width, int32_t& count) {
    // A negative count is taken as zero: -1 gives an empty list and success. `width` is the least
    // one item can take, so passing here bounds the loop but does not prove that items of varying
    // length are whole; those are checked again as they are read.
    count = I(r, pos);
    if (count < 0) count = 0;
    return !r.Failed() && (count == 0 || r.Fits(pos, uint32_t(count), width));
  }

  // The parts follow one another without offsets: fixed fields, message events, tracks, event
  // functions, moments. Each part must therefore consume exactly its own bytes, even when there is
  // no sequence to fill, or all that follows is read from the wrong place.
  bool ReadSequence(CChunkReader& r, CSequence* seq) {
    size_t pos = 0;
    const char* name = S(r, pos);
    m_sequenceName = name ? name : "";
    const int32_t loop = I(r, pos);
    const float speed = F(r, pos);
    const int32_t speedType = I(r, pos);
    const float length = F(r, pos);
    const int32_t xorigin = I(r, pos), yorigin = I(r, pos);
    const float volume = F(r, pos);
    if (r.Failed()) return false;
    if (seq) {
      seq->m_name = Copy(name);
      seq->m_loopmode = loop;
      seq->m_playbackSpeed = speed;
      seq->m_playbackSpeedType = speedType;
      seq->m_length = length;
      seq->m_xorigin = float(xorigin);
      seq->m_yorigin = float(yorigin);
      seq->m_volume = volume;
    }
    if (!ReadEventKeys<CMessageEventKey>(r, pos, length, seq ? seq->m_pMessageEvents : nullptr)) return false;

    int32_t tracks = 0;
    if (!Count(r, pos, kTrackHeader, tracks)) return false;
    for (int32_t t = 0; t < tracks; ++t) {
      CSequenceBaseTrack* track = nullptr;
      if (!ReadTrack(r, pos, 0, &track)) return false;
      // Attached only once ReadTrack has read the track with its whole subtree. `track` stays null
      // in the checking pass, as `seq` does.
      if (seq) seq->AddTrackFront(track);
    }

    int32_t functions = 0;
    if (!Count(r, pos, kEventFunctionSize, functions)) return false;
    for (int32_t f = 0; f < functions; ++f) {
      const int32_t id = I(r, pos);
      const char* function = S(r, pos);
      if (r.Failed()) return false;
      // An entry without a name is passed over uncounted. A named one is counted before its id and
      // function are looked at, so m_eventMapCount can exceed the number of map entries: three
      // named functions, one of them with id -1, give a count of 3 and at most 2 entries. The map
      // holds function indices until Sequence_PrepareAll makes methods of them.
      if (!seq || !function || !*function) continue;
      ++seq->m_eventMapCount;
      int32_t index = -1;
      if (id != -1 && Code_Function_Find(function, &index)) seq->m_pEventMap->Insert(id, index);
    }
    return ReadEventKeys<CMomentEventKey>(r, pos, length, seq ? seq->m_pMoments : nullptr);
  }

  // Event keyframes are instants: a key just short of the end is put at the end.
  template <class Key>
  bool ReadEventKeys(CChunkReader& r, size_t& pos, float sequenceLength, CKeyFrameStore<Key*>* store) {
    int32_t count = 0;
    if (!Count(r, pos, kKeyframeHeader, count)) return false;
    for (int32_t k = 0; k < count; ++k) {
      float key = F(r, pos);
      // Read only to step over the field; AddKeyframe below is given a plain 0.
      F(r, pos);  // length: always 0
      const bool stretch = I(r, pos) != 0, disabled = I(r, pos) != 0;
      int32_t channels = 0;
      if (!Count(r, pos, kEventChannelHeader, channels)) return false;
      // With a length of 60, a key at 59.9999 moves to 60 and one at 59.999 stays. Keys at or past
      // the end fail the first test and are left as they are.
      if (key < sequenceLength && sequenceLength - key < 0.0002f) key = sequenceLength;
      KeyframeChannelMap<Key*>* map = store ? new KeyframeChannelMap<Key*>(1) : nullptr;
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t channel = I(r, pos);
        int32_t texts = 0;
        if (!Count(r, pos, 4, texts)) return DropMap(map);
        std::vector<const char*> read;
        // A moment names one function whatever its count says.
        const int32_t stored = std::is_same_v<Key, CMomentEventKey> ? (texts > 0 ? 1 : 0) : texts;
        // Only the references counted in `stored` are consumed. A moment with a count of 0 takes
        // none and one with a count of 3 takes one, so the next channel is read right behind it.
        for (int32_t t = 0; t < stored; ++t) read.push_back(S(r, pos));
        if (r.Failed()) return DropMap(map);
        if (!map) continue;
        auto* event = new Key();
        event->m_channel = channel;
        if constexpr (std::is_same_v<Key, CMomentEventKey>) {
          event->m_event = read.empty() ? nullptr : AnimCurve_CopyText(read[0]);
        } else {
          event->SetEvents(read.data(), int32_t(read.size()));
        }
        map->Insert(channel, event);
      }
      // AddKeyframe takes the map over when it succeeds. When it refuses the keyframe, the map
      // still belongs to this function and is deleted here.
      if (map && !store->AddKeyframe(key, 0, stretch, disabled, map)) delete map;
    }
    return true;
  }

  // A keyframe that could not be read whole: its keys are left to the collector.
  template <class Map>
  static bool DropMap(Map* map) {
    // The map is null in the checking pass, where delete does nothing. The result is false in
    // either case, so callers can return it directly.
    delete map;
    return false;
  }

  // Reads a header, then tags, curves, sub-tracks and finally keyframes. `pos` is shared through
  // the recursion, so a sub-track leaves it where the next sibling starts.
  bool ReadTrack(CChunkReader& r, size_t& pos, int depth, CSequenceBaseTrack** out) {
    // Top-level tracks have depth 0, so depths 0 to 63 are read and 64 is refused. Without this
    // bound a damaged file could recurse until the stack runs out.
    if (depth >= kMaxTrackDepth)
      return r.Fail(pos, "sequence \"%s\" nests tracks deeper than %d", m_sequenceName.c_str(), kMaxTrackDepth);
    if (!r.Fits(pos, 1, kTrackHeader)) return false;
    // Kept so that an unknown model is reported at the start of its header and not at the field
    // behind it.
    const size_t at = pos;
    const char* modelName = S(r, pos);
    const char* name = S(r, pos);
    const int32_t subType = I(r, pos), traits = I(r, pos);
    const bool flag = I(r, pos) != 0;
    const int32_t tagCount = I(r, pos), curveCount = I(r, pos), subCount = I(r, pos);
    if (r.Failed()) return false;
    // The first two characters of the stored name are not part of the lookup: "xxAbc" is searched
    // as "Abc". A missing or shorter name counts as unknown. An unknown model has to fail the
    // read, because the model supplies the channel size and key kind needed to get past the
    // track's keyframes.
    const TrackModel* model =
        modelName && std::strlen(modelName) >= 2 ? FindTrackModel(modelName + 2) : nullptr;
    if (!model)
      return r.Fail(at, "sequence \"%s\" has a track of unknown model \"%s\"", m_sequenceName.c_str(),
                    modelName ? modelName : "");

    CSequenceBaseTrack* track = m_build ? SequenceTrack_CreateByModel(model->name) : nullptr;
    if (track) {
      track->m_name = Copy(name);
      track->m_subType = subType;
      track->m_traits = traits;
      track->m_creationFlag = flag;
    }
    *out = track;

    // Testing for a positive count first keeps a negative one from turning into a huge unsigned
    // number: -1 would be asked for as 4294967295 tags. A negative count simply runs no loop. The
    // curve and sub-track counts below are treated the same way.
    if (tagCount > 0 && !r.Fits(pos, uint32_t(tagCount), 4)) return false;
    for (int32_t t = 0; t < tagCount; ++t) {
      const int32_t kind = I(r, pos);
      // A link tag has a second word, the others only their kind. The check above allowed four
      // bytes per tag, so a link can still run past the end and Failed() is asked for each tag. A
      // kind that is none of the three is consumed and adds nothing.
      const int32_t linked = kind == kTagLink ? I(r, pos) : 0;
      if (r.Failed()) return false;
      if (!track) continue;
      if (kind == kTagLink) track->AddTag(new TagLink(linked));
      else if (kind == kTagInvisible) track->AddTag(new TagInvisible());
      else if (kind == kTagDisable) track->AddTag(new TagDisable());
    }

    if (curveCount > 0 && !r.Fits(pos, uint32_t(curveCount), 4)) return false;
    for (int32_t c = 0; c < curveCount; ++c) {
      const char* curveModel = S(r, pos);
      if (r.Failed()) return false;
      // An entry with another model name consists of that name alone, so nothing more is consumed
      // for it.
      if (!curveModel || std::strcmp(curveModel, kEmbeddedCurveModel) != 0) continue;
      CAnimCurve* curve = nullptr;
      if (!ReadCurve(r, pos, true, &curve)) return false;
      // `curve` is null when checking. When building, it was made in the curve table, and the
      // track is told that it owns it.
      if (track && curve) track->AddOwnedCurve(curve);
    }

    if (subCount > 0 && !r.Fits(pos, uint32_t(subCount), kTrackHeader)) return false;
    for (int32_t s = 0; s < subCount; ++s) {
      CSequenceBaseTrack* sub = nullptr;
      if (!ReadTrack(r, pos, depth + 1, &sub)) return false;
      if (track) SequenceTrack_AddSubTrackFront(track, sub);
    }

    // A model without channels has no keyframe part and no padding either, so this return must
    // come before the alignment. For the others the keyframes start at the next file offset
    // divisible by 4, for example 1024 after 1022. The offset is measured from the start of the
    // file, since a record need not begin on such a boundary itself.
    if (model->channelSize == 0) return true;
    while (r.FileOffset(pos) % 4) ++pos;
    // The key class given here decides how the track's store is cast in StoreOf, so each type must
    // be paired with the key class its track really stores. A wrong pair would compile and then
    // treat one kind of key as another.
    switch (model->type) {
      case kTrackReal: return ReadKeys<CRealTrackKey>(r, pos, track, *model);
      case kTrackColour: return ReadKeys<CColorTrackKey>(r, pos, track, *model);
      case kTrackGraphic: return ReadKeys<CGraphicTrackKey>(r, pos, track, *model);
      case kTrackAudio: return ReadKeys<CAudioTrackKey>(r, pos, track, *model);
      case kTrackBool: return ReadKeys<CBoolTrackKey>(r, pos, track, *model);
      case kTrackString: return ReadKeys<CStringTrackKey>(r, pos, track, *model);
      case kTrackSequence: return ReadKeys<CSequenceTrackKey>(r, pos, track, *model);
      case kTrackSpriteFrames: return ReadKeys<CSpriteFramesTrackKey>(r, pos, track, *model);
      case kTrackInstance: return ReadKeys<CInstanceTrackKey>(r, pos, track, *model);
      case kTrackText: return ReadKeys<CTextTrackKey>(r, pos, track, *model);
      case kTrackParticle: return ReadKeys<CParticleTrackKey>(r, pos, track, *model);
      default: return true;
    }
  }

  // An embedded curve: in the curve table (a track's own curve) or stand-alone (a key's).
  bool ReadCurve(CChunkReader& r, size_t& pos, bool inTable, CAnimCurve** out) {
    pos += 4;  // an unread word
    const uint32_t channels = r.U32(pos);
    pos += 4;
    AnimCurveRecord record;
    // The channels are read in both passes, because they move `pos` on and carry bounds of their
    // own. The checking pass then drops the record.
    if (r.Failed() || !DataFile_ReadCurveChannels(r, pos, channels, record)) return false;
    *out = nullptr;
    if (!m_build) return true;
    // A track's curve takes a place in the curve table, which can refuse it. A key's curve is a
    // loose object that only its key refers to.
    CAnimCurve* curve = inTable ? AnimCurveTable_Create() : new CAnimCurve();
    if (!curve) return r.Fail(pos, "the curve table cannot take another curve");
    AnimCurve_Fill(curve, record);
    *out = curve;
    return true;
  }

  // The store a track's keyframes go into: its link's when that track holds keys of this kind.
  template <class Key>
  CKeyFrameStore<Key*>* StoreOf(CSequenceBaseTrack* track) {
    // The casts to a store of this key class hold only for tracks of one type, which is why the
    // link's target must match. A real track linked to another real track puts its keys in that
    // track's store; linked to a colour track, to itself or to nothing found, it uses its own. The
    // link tag has to be attached already, and ReadTrack reads tags before keyframes.
    if (!track) return nullptr;
    auto* own = static_cast<CKeyFrameStore<Key*>*>(track->GetKeyframeStore());
    auto* link = static_cast<TagLink*>(track->FindTag(kTagLink));
    CSequenceBaseTrack* target = link ? link->Target() : nullptr;
    if (target && target != track && target->m_type == track->m_type)
      if (IKeyframeStore* store = target->GetKeyframeStore()) return static_cast<CKeyFrameStore<Key*>*>(store);
    return own;
  }

  template <class Key>
  bool ReadKeys(CChunkReader& r, size_t& pos, CSequenceBaseTrack* track, const TrackModel& model) {
    // Only these types have the extra word in front of the keyframe count, and only their tracks
    // may be cast to a parameter track.
    if (HasInterpolation(model.type)) {
      const int32_t interpolation = I(r, pos);
      if (track) static_cast<CSequenceParameterTrack*>(track)->m_interpolation = interpolation;
    }
    CKeyFrameStore<Key*>* store = StoreOf<Key>(track);
    int32_t count = 0;
    if (!Count(r, pos, kKeyframeHeader, count)) return false;
    for (int32_t k = 0; k < count; ++k) {
      const float key = F(r, pos), length = F(r, pos);
      const bool stretch = I(r, pos) != 0, disabled = I(r, pos) != 0;
      int32_t channels = 0;
      // The channel size is the least a channel takes; an embedded curve comes on top and is
      // bounded by its own reader.
      if (!Count(r, pos, model.channelSize, channels)) return false;
      KeyframeChannelMap<Key*>* map = store ? new KeyframeChannelMap<Key*>(1) : nullptr;
      for (int32_t c = 0; c < channels; ++c) {
        Key* channelKey = map ? new Key() : nullptr;
        const int32_t channel = I(r, pos);
        if (!ReadChannel(r, pos, channelKey)) return DropMap(map);
        if (!channelKey) continue;
        channelKey->m_channel = channel;
        map->Insert(channel, channelKey);
      }
      if (r.Failed()) return DropMap(map);
      // As with event keys, a keyframe that the store refuses leaves its map here to be deleted.
      if (map && !store->AddKeyframe(key, length, stretch, disabled, map)) delete map;
    }
    // Curves that real keys name by id stay reachable through the store.
    return true;
  }

  // The fields after the channel number, by key kind; `key` is null in the checking pass.
  bool ReadChannel(CChunkReader& r, size_t& pos, CGraphicTrackKey* key) { return Int(r, pos, key, &CGraphicTrackKey::m_spriteIndex); }
  // The overload is chosen by the pointer's declared type and not by its value, so a null key
  // still reads the right fields for its kind.
  bool ReadChannel(CChunkReader& r, size_t& pos, CSequenceTrackKey* key) { return Int(r, pos, key, &CSequenceTrackKey::m_sequence); }
  bool ReadChannel(CChunkReader& r, size_t& pos, CSpriteFramesTrackKey* key) {
    return Int(r, pos, key, &CSpriteFramesTrackKey::m_imageIndex);
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CInstanceTrackKey* key) {
    return Int(r, pos, key, &CInstanceTrackKey::m_objectIndex);
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CParticleTrackKey* key) {
    return Int(r, pos, key, &CParticleTrackKey::m_particleSystemIndex);
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CAudioTrackKey* key) {
    const int32_t sound = I(r, pos), emitter = I(r, pos), mode = I(r, pos);
    if (key) key->m_soundIndex = sound, key->m_emitterIndex = emitter, key->m_playbackMode = mode;
    return !r.Failed();
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CBoolTrackKey* key) {
    // The field takes four bytes but only the lowest one decides: 1 is true and 256 is false.
    const uint32_t value = uint32_t(I(r, pos));
    if (key) key->m_value = (value & 0xFF) != 0;
    return !r.Failed();
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CStringTrackKey* key) {
    const char* text = S(r, pos);
    if (key) key->m_value = Copy(text);
    return !r.Failed();
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CTextTrackKey* key) {
    const char* text = S(r, pos);
    const int32_t wrap = I(r, pos), alignment = I(r, pos), font = I(r, pos);
    if (key) {
      key->m_text = Copy(text);
      // Only exactly 1 turns wrapping on, unlike the bool key, which takes any nonzero low byte.
      key->m_wrap = wrap == 1;
      key->m_alignment = alignment;
      key->m_fontIndex = font;
    }
    return !r.Failed();
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CRealTrackKey* key) {
    // No check is needed here, since a failed read is noticed by CurveFields before it uses
    // anything.
    const float value = F(r, pos);
    if (key) key->m_value = value;
    return CurveFields(r, pos, key);
  }
  bool ReadChannel(CChunkReader& r, size_t& pos, CColorTrackKey* key) {
    const uint32_t colour = uint32_t(I(r, pos));
    if (key) key->m_colour = colour;
    return CurveFields(r, pos, key);
  }

  template <class Key>
  bool Int(CChunkReader& r, size_t& pos, Key* key, int32_t Key::*field) {
    // The word is consumed whether or not there is a key to store it in.
    const int32_t v = I(r, pos);
    if (key) key->*field = v;
    return !r.Failed();
  }

  // Real and colour keys: the curve flag and id, then the embedded curve when flagged.
  template <class Key>
  bool CurveFields(CChunkReader& r, size_t& pos, Key* key) {
    // Both words are present in every such key and the id is stored either way; a curve follows
    // only when the first word is nonzero.
    const int32_t embedded = I(r, pos), curveId = I(r, pos);
    if (r.Failed()) return false;
    if (key) key->m_embeddedCurve = embedded != 0, key->m_curveId = curveId;
    if (!embedded) return true;
    CAnimCurve* curve = nullptr;
    if (!ReadCurve(r, pos, false, &curve)) return false;
    if (key && curve) {
      key->m_pCurve = curve;
      // The curve is in no table, so this key is what keeps it alive, and the collector has to be
      // told of the new reference.
      GC_WriteBarrier(key, curve);
    }
    return true;
  }

  CChunkReader& m_chunk;
  bool m_build;
  // The sequence being read, kept for the messages of tracks nested below it.
  std::string m_sequenceName;
};

}  // namespace

void Sequence_RegisterChunkLoader() { DataFile_RegisterChunkLoader(DataFile::Tag::SEQN, Sequence_LoadChunk); }

bool Sequence_LoadChunk(CChunkReader& chunk, LoadedGameData&) { return CSeqnReader(chunk, false).ReadAll(); }

namespace {

// A reader over a loaded game's chunk, after the main pass.
struct CLoadedChunk {
  // The context points at `error` and the reader at the context, so the members are declared in
  // that order. A copy would still point into the object it was made from.
  CLoadedChunk(const LoadedGameData& game, const ChunkInfo& c)
      : context{const_cast<uint8_t*>(game.image), game.size, c.tag, c.offset, c.offset + c.size,
                game.FindChunk(DataFile::Tag::STRG), &error},
        reader(&context, c.offset, c.offset + c.size) {}
  std::string error;
  ChunkContext context;
  CChunkReader reader;
};

}  // namespace

bool Sequence_LoadGame(const LoadedGameData& game) {
  const ChunkInfo* seqn = game.FindChunk(DataFile::Tag::SEQN);
  // A game without the chunk, or without its image in memory, has nothing to build and counts as
  // success.
  if (!seqn || !game.image) return true;
  CLoadedChunk chunk(game, *seqn);
  return CSeqnReader(chunk.reader, true).ReadAll();
}

bool Sequence_LoadSpriteSequences(const LoadedGameData& game) {
  const ChunkInfo* sprt = game.FindChunk(DataFile::Tag::SPRT);
  if (!sprt || !game.image) return true;
  CLoadedChunk chunk(game, *sprt);
  CChunkReader& reader = chunk.reader;
  const std::string& error = chunk.error;
  for (int32_t i = 0, n = Sprite_Count(); i < n; ++i) {
    CSprite* sprite = Sprite_Get(i);
    // Sprites that already have their sequence are passed over, so a repeated call builds only
    // what is absent.
    if (!sprite || !sprite->m_sequenceData || sprite->m_pSequence) continue;
    // The pointer was set by the sprite loader into the same image, so the difference is the
    // record's offset in the file. It would mean nothing against another image.
    const auto offset = static_cast<uint32_t>(sprite->m_sequenceData - game.image);
    auto* seq = new CSequence();
    // This sequence has no slot in the sequence table. It is handed over before the read begins to
    // allocate, and so also when the read fails.
    Sequence_KeepLoose(seq);
    // The sprite chunk keeps the record as it is: it is checked here, as it is built.
    if (!CSeqnReader(reader, true).ReadRecord(offset, seq)) {
      DataFile_Log(LoadConsole::Diagnostic, "sprite \"%s\": %s\n", sprite->m_name.c_str(), error.c_str());
      return false;
    }
    // Reached only after a whole read, so a sprite never holds a partly read sequence. The origin
    // replaces the one from the sprite's own record.
    sprite->m_pSequence = seq;
    sprite->m_xOrigin = static_cast<int32_t>(seq->m_xorigin);
    sprite->m_yOrigin = static_cast<int32_t>(seq->m_yorigin);
  }
  return true;
}

// Clears the pointers and deletes nothing. Afterwards Sequence_LoadSpriteSequences would build
// these sequences again, as it looks for sprites without one.
void Sequence_ForgetSpriteSequences() {
  for (int32_t i = 0, n = Sprite_Count(); i < n; ++i)
    if (CSprite* sprite = Sprite_Get(i)) sprite->m_pSequence = nullptr;
}

// Functions that cannot be found or bound are passed over, so the result is true in every case.
bool Sequence_PrepareAll() {
  for (int32_t i = 0, n = CSequenceManager::SequenceCapacity(); i < n; ++i) {
    CSequence* seq = CSequenceManager::GetSequence(i);
    if (!seq) continue;
    auto* e = seq->m_pEventMap->Elements();
    for (int32_t k = 0, size = seq->m_pEventMap->Size(); k < size; ++k) {
      // Size() covers the map's slots and not just its entries; a zero hash marks an empty slot.
      // The key is the event id and the value a function index. Ids without a member name are
      // skipped.
      const char* member = e[k].hash ? Sequence_EventMemberName(e[k].key) : nullptr;
      if (!member) continue;
      RValueHolder method;
      if (Script_MakeMethodFromIndex(method.Get(), e[k].value) && RValue_GetKind(method.Get()) == VALUE_OBJECT)
        seq->AddValue(member, method.Get(), kRVEnumerable | kRVConfigurable | kRVWritable);
    }
    MomentStore* moments = seq->m_pMoments;
    for (int32_t k = 0; k < moments->m_count; ++k) {
      CMomentEventKey* first = nullptr;
      // Only the first key visited in a keyframe is bound; further channels keep their names
      // untouched.
      moments->m_pKeyframes[k]->ForEachKey([&](CMomentEventKey* key) {
        if (!first) first = key;
      });
      // The name is cleared after binding, so a second call finds nothing to do for this moment.
      if (!first || !first->m_event) continue;
      int32_t index = -1;
      RValueHolder method;
      if (Code_Function_Find(first->m_event, &index) && Script_MakeMethodFromIndex(method.Get(), index))
        first->AddValue("event", method.Get(), kRVEnumerable | kRVConfigurable | kRVWritable);
      // The copied name is released even when no function was found, since it is not looked up
      // again.
      MemFree(first->m_event);
      first->m_event = nullptr;
    }
  }
  return true;
}
