#pragma once
// Layouts of the game data file: a "FORM" container of tagged chunks. The writer (kfdata) and the
// runner's loader share these definitions, so a file we write is a file the runner reads.
//
// All integers are little-endian. Every offset stored inside a chunk counts from the first byte of
// the file (the "FORM" tag); offset 0 means none. Strings live in the STRG chunk and are referenced
// by the offset of their first character (the text after the entry's u32 length), NUL-terminated.
//
// Code indices: the CODE chunk holds one entry per code index, in index order, each carrying the
// compiled function's name (and, when not empty, byte code). The runner builds its compiled-code
// table in exactly that order: entry i binds to the registered function named by entry i, or runs
// entry i's byte code. Every code index stored elsewhere (object events, SCPT, room and instance
// creation code, GLOB, KFEN) is a position in that entry list; -1 means none. kfdata numbers code
// in the order it writes the names, so indices never have to be written by hand.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace DataFile {

// A chunk tag is its four letters read as a little-endian u32.
constexpr uint32_t MakeTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

namespace Tag {
constexpr uint32_t FORM = MakeTag("FORM");
constexpr uint32_t FORMReversed = MakeTag("MROF");  // also accepted by the loader
constexpr uint32_t GEN8 = MakeTag("GEN8");
constexpr uint32_t OPTN = MakeTag("OPTN");
constexpr uint32_t LANG = MakeTag("LANG");
constexpr uint32_t EXTN = MakeTag("EXTN");
constexpr uint32_t SOND = MakeTag("SOND");
constexpr uint32_t AGRP = MakeTag("AGRP");
constexpr uint32_t SPRT = MakeTag("SPRT");
constexpr uint32_t BGND = MakeTag("BGND");
constexpr uint32_t PATH = MakeTag("PATH");
constexpr uint32_t SCPT = MakeTag("SCPT");
constexpr uint32_t GLOB = MakeTag("GLOB");
constexpr uint32_t KFEN = MakeTag("KFEN");
constexpr uint32_t SHDR = MakeTag("SHDR");
constexpr uint32_t FONT = MakeTag("FONT");
constexpr uint32_t TMLN = MakeTag("TMLN");
constexpr uint32_t OBJT = MakeTag("OBJT");
constexpr uint32_t ACRV = MakeTag("ACRV");
constexpr uint32_t SEQN = MakeTag("SEQN");
constexpr uint32_t TAGS = MakeTag("TAGS");
constexpr uint32_t ROOM = MakeTag("ROOM");
constexpr uint32_t TPAG = MakeTag("TPAG");
constexpr uint32_t TGIN = MakeTag("TGIN");
constexpr uint32_t TXTR = MakeTag("TXTR");
constexpr uint32_t EMBI = MakeTag("EMBI");
constexpr uint32_t FEDS = MakeTag("FEDS");
constexpr uint32_t PSEM = MakeTag("PSEM");
constexpr uint32_t PSYS = MakeTag("PSYS");
constexpr uint32_t FEAT = MakeTag("FEAT");
constexpr uint32_t AUDO = MakeTag("AUDO");
constexpr uint32_t CODE = MakeTag("CODE");
constexpr uint32_t FUNC = MakeTag("FUNC");
constexpr uint32_t VARI = MakeTag("VARI");
constexpr uint32_t STRG = MakeTag("STRG");
constexpr uint32_t NINE = MakeTag("NINE");
constexpr uint32_t DAFL = MakeTag("DAFL");
constexpr uint32_t HELP = MakeTag("HELP");
constexpr uint32_t RASP = MakeTag("RASP");
constexpr uint32_t PSPS = MakeTag("PSPS");
constexpr uint32_t STAT = MakeTag("STAT");
}  // namespace Tag

// Container: "FORM", u32 size of the rest of the file (file size - 8), then chunks to the end.
// Chunk: u32 tag, u32 data size, data. A chunk of size 0 is skipped by both loader passes.
constexpr size_t kFormHeaderSize = 8;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kChunkAlign = 4;  // kfdata pads chunk data so every chunk starts 4-aligned

// The order kfdata writes chunks in. GEN8 comes first (the others depend on its format version),
// TPAG and TGIN before TXTR (which patches the page entries and binds the groups), EMBI after TXTR.
constexpr uint32_t kWriteOrder[] = {
    Tag::GEN8, Tag::OPTN, Tag::LANG, Tag::EXTN, Tag::SOND, Tag::AGRP, Tag::SPRT, Tag::BGND,
    Tag::PATH, Tag::SCPT, Tag::GLOB, Tag::KFEN, Tag::SHDR, Tag::FONT, Tag::TMLN, Tag::OBJT,
    Tag::ACRV, Tag::SEQN, Tag::TAGS, Tag::ROOM, Tag::DAFL, Tag::TPAG, Tag::TGIN, Tag::CODE,
    Tag::VARI, Tag::FUNC, Tag::FEAT, Tag::FEDS, Tag::PSEM, Tag::PSYS, Tag::STRG, Tag::TXTR,
    Tag::EMBI, Tag::AUDO,
};

// Format versions at which layouts change.
constexpr unsigned kVersionPhysics = 6;      // OBJT physics block, ROOM physics word read
constexpr unsigned kVersionWindow = 8;       // GEN8 window size and flags
constexpr unsigned kVersionFriction = 9;     // OBJT friction, awake, kinematic
constexpr unsigned kVersionGameSpeed = 14;   // GEN8 game speed after the room order (new format)
constexpr unsigned kVersionByteCode15 = 15;  // new FUNC and VARI layouts, no CODE renumbering

namespace Acrv {
// Chunk data: an unread word, the curve count, then one file offset per curve.
constexpr size_t kCount = 4;
constexpr size_t kTable = 8;
// Curve record: name, an unread word, channel count, then the channel records in a row.
constexpr size_t kCurveChannels = 8;
constexpr size_t kCurveHeader = 12;
// Channel record: name, curve type, iterations, point count, then 24-byte points.
constexpr size_t kChannelHeader = 16;
constexpr size_t kPointSize = 24;
}  // namespace Acrv

namespace Seqn {
// Chunk data: an unread word, the sequence count, then one file offset per sequence.
constexpr size_t kCount = 4;
constexpr size_t kTable = 8;
// Sequence record: name, loop mode, speed (f32), speed type, length (f32), x and y origin (i32),
// volume (f32); then the message-event keyframes, the track count and tracks, the event
// function count and {i32 id, name} pairs, the moment keyframes.
constexpr size_t kSequenceHeader = 32;
constexpr size_t kEventFunctionSize = 8;
// Keyframe header: key (f32), length (f32), stretch, disabled, channel count.
constexpr size_t kKeyframeHeader = 20;
// Track record: model name, name, sub-type, traits, flag, tag count, own curve count, sub-track
// count; then tags ({kind}, a link adds the linked track id), own curves (a name; "KFAnimCurve"
// is followed by an embedded curve), sub-tracks, and the keyframe section, which starts at a
// multiple of 4 from the file's start (real and colour tracks: interpolation, then keyframes).
constexpr size_t kTrackHeader = 32;
constexpr const char* kModelPrefix = "KF";
constexpr const char* kEmbeddedCurveModel = "KFAnimCurve";
// Embedded curve: an unread word, the channel count, channels as in ACRV.
constexpr size_t kCurveHeader = 8;

struct TrackModel {
  const char* name;  // after the prefix
  int32_t type;
  size_t channelSize;  // of one channel record, 0 for tracks without keyframes
};
// Channel records: graphic {channel, sprite}; audio {channel, sound, emitter, mode}; real
// {channel, f32 value, has curve, curve id} and colour {channel, colour, has curve, curve id},
// each followed by an embedded curve when flagged; bool {channel, value in the low byte};
// string {channel, text}; sequence {channel, sequence}; sprite frames {channel, image};
// instance {channel, object}; text {channel, text, wrap (1), alignment, font}; particle
// {channel, system}.
constexpr TrackModel kTrackModels[] = {
    {"RealTrack", 3, 16},        {"GraphicTrack", 1, 8},     {"InstanceTrack", 14, 8},
    {"ParticleTrack", 18, 8},    {"ColourTrack", 4, 16},     {"SpriteFramesTrack", 13, 8},
    {"SequenceTrack", 7, 8},     {"AudioTrack", 2, 16},      {"TextTrack", 17, 20},
    {"GroupTrack", 11, 0},       {"ClipMaskTrack", 8, 0},    {"ClipMask_Mask", 9, 0},
    {"ClipMask_Subject", 10, 0}, {"StringTrack", 6, 8},      {"BoolTrack", 5, 8},
};
constexpr const TrackModel* FindTrackModel(std::string_view name) {
  for (const TrackModel& m : kTrackModels)
    if (name == m.name) return &m;
  return nullptr;
}
constexpr bool HasInterpolation(int32_t type) { return type == 3 || type == 4; }
// Event keyframe channels: message {channel, count, texts}; moment {channel, count, one text
// when the count is positive}.
constexpr size_t kEventChannelHeader = 8;
}  // namespace Seqn

namespace Path {
// Chunk data: the path count, then one file offset per path (0 for an empty slot).
constexpr size_t kCount = 0;
constexpr size_t kTable = 4;
// Path entry: name, kind (1 smooth), closed, precision, point count, then 12-byte points.
constexpr size_t kEntryKind = 4;
constexpr size_t kEntryClosed = 8;
constexpr size_t kEntryPrecision = 12;
constexpr size_t kEntryPointCount = 16;
constexpr size_t kEntryHeader = 20;
constexpr size_t kPointSize = 12;  // x, y, speed as f32
}  // namespace Path

namespace Feds {
// Chunk data: a word the runner does not read (kfdata writes 1), the effect count, then one
// file offset per entry. Entry: the effect's name and its info's JSON text (both STRG).
constexpr size_t kVersion = 0;
constexpr size_t kCount = 4;
constexpr size_t kTable = 8;
constexpr size_t kEntryName = 0;
constexpr size_t kEntryInfo = 4;
constexpr size_t kEntrySize = 8;
}  // namespace Feds

namespace Gen8 {
// Word n is the u32 at data offset 4n.
constexpr size_t kWordVersion = 0;  // low byte debug-disabled, second byte format version
constexpr size_t kWordConfigName = 2;
constexpr size_t kWordNextInstanceId = 3;
constexpr size_t kWordNextElementId = 4;
constexpr size_t kWordGameId = 5;
constexpr size_t kWordGuid = 6;  // 16 bytes, words 6-9
constexpr size_t kWordGameName = 10;
constexpr size_t kWordMajorVersion = 11;  // above 1: the new format
constexpr size_t kWordWindowWidth = 15;
constexpr size_t kWordWindowHeight = 16;
constexpr size_t kWordWindowFlags = 17;
constexpr size_t kWordDisplayName = 25;  // version 10
constexpr size_t kWordValue26 = 26;      // u64, version 11
constexpr size_t kWordFeatureMask = 28;  // u64, version 12 (all bits when absent)
constexpr size_t kWordValue30 = 30;      // version 13
constexpr size_t kWordValue31 = 31;      // version 14
constexpr size_t kReservedAfterRoomOrder = 40;

constexpr uint32_t kWindowFullScreen = 0x1;
constexpr uint32_t kWindowKeepAspect = 0x10;
constexpr uint32_t kWindowShowCursor = 0x20;
constexpr uint32_t kWindowResizable = 0x40;
constexpr uint32_t kWindowNoNativeCalls = 0x1000;
constexpr uint32_t kWindowRoamingSaves = 0x2000;
constexpr uint32_t kWindowBorderless = 0x4000;
constexpr uint32_t kWindowExtensionFlag = 0x10000;

// Byte offset of the room order (u32 count, count x u32 room index) for a format version.
constexpr size_t RoomOrderOffset(unsigned formatVersion) {
  if (formatVersion < 8) return 44;
  if (formatVersion < 10) return 100;
  if (formatVersion == 10) return 104;
  if (formatVersion == 11) return 112;
  if (formatVersion == 12) return 120;
  if (formatVersion == 13) return 124;
  return 128;
}
}  // namespace Gen8

namespace Optn {
// New layout: told apart from the old one by a negative first word.
constexpr int32_t kNewMarker = INT32_MIN;
constexpr int32_t kLayoutVersion = 2;  // any other version rejects the chunk
constexpr size_t kOffMarker = 0;
constexpr size_t kOffVersion = 4;
constexpr size_t kOffBits = 8;  // u64
constexpr size_t kOffScale = 16;
constexpr size_t kOffWindowColour = 20;
constexpr size_t kOffValue36 = 36;
constexpr size_t kOffValue40 = 40;
constexpr size_t kOffText = 52;
constexpr size_t kOffFlag56 = 56;
constexpr size_t kOffConstantCount = 60;
constexpr size_t kOffConstants = 64;  // count x {u32 name offset, u32 value offset}
constexpr size_t kConstantSize = 8;

// Option bits of the new layout that the runner acts on; the rest are stored.
constexpr unsigned kBitFullScreen = 0;
constexpr unsigned kBitShowCursor = 4;
constexpr unsigned kBitAltEnterFullScreen = 9;
constexpr unsigned kBitFreezeWhenInactive = 15;
constexpr unsigned kBitEndOnError = 21;
constexpr unsigned kBitVersion5Only = 23;
constexpr unsigned kBitCollisionCompat = 27;
constexpr unsigned kBitSandboxOff = 28;
constexpr unsigned kBitArrayCopyOnWrite = 29;

// Old layout: one i32 per option.
constexpr size_t kOldOffScale = 20;
constexpr size_t kOldOffWindowColour = 32;
constexpr size_t kOldOffValue36 = 56;
constexpr size_t kOldOffValue40 = 84;
constexpr size_t kOldOffText = 104;
constexpr size_t kOldOffFlag56 = 112;
constexpr size_t kOldOffConstantCount = 140;
constexpr size_t kOldOffConstants = 144;
struct OldOption {
  unsigned bit;
  size_t offset;
};
constexpr OldOption kOldOptions[] = {
    {0, 0},    {1, 4},    {3, 12},   {4, 16},   {5, 24},   {6, 28},   {8, 52},
    {9, 60},   {10, 64},  {11, 68},  {12, 72},  {13, 76},  {14, 80},  {15, 88},
    {16, 92},  {17, 108}, {18, 116}, {20, 124}, {21, 128}, {22, 132}, {23, 136},
};
}  // namespace Optn

namespace Strg {
// u32 count, count x u32 entry offset; entry: u32 length, the bytes, a NUL.
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kEntryTextOffset = 4;  // references point here
}  // namespace Strg

namespace Scpt {
// u32 count, count x u32 entry offset (0 leaves the slot empty).
constexpr size_t kOffName = 0;
constexpr size_t kOffCodeIndex = 4;
constexpr size_t kEntrySize = 8;
constexpr uint32_t kConstructorBit = 0x80000000u;
}  // namespace Scpt

// GLOB (global-script bodies) and KFEN (game-end scripts): u32 count, count x i32 code index.

namespace Objt {
// u32 slot count, slot count x u32 record offset (0 = no object at that index).
constexpr size_t kOffName = 0;
constexpr size_t kOffSprite = 4;
constexpr size_t kOffVisible = 8;
constexpr size_t kOffManaged = 12;
constexpr size_t kOffSolid = 16;
constexpr size_t kOffDepth = 20;
constexpr size_t kOffPersistent = 24;
constexpr size_t kOffParent = 28;
constexpr size_t kOffMask = 32;
constexpr size_t kOffUsesPhysics = 36;  // version 6; older records have the event lists here
constexpr size_t kOffSensor = 40;
constexpr size_t kOffShape = 44;
constexpr size_t kOffDensity = 48;
constexpr size_t kOffRestitution = 52;
constexpr size_t kOffCollisionGroup = 56;
constexpr size_t kOffLinearDamping = 60;
constexpr size_t kOffAngularDamping = 64;
constexpr size_t kOffVertexCount = 68;
constexpr size_t kOffFriction = 72;  // version 9: friction, awake, kinematic, then the vertices
constexpr size_t kOffAwake = 76;
constexpr size_t kOffKinematic = 80;
constexpr size_t kVertexSize = 8;  // f32 x, f32 y

// After the vertices: u32 event type count, one u32 list offset per type (type k = list k);
// a list is u32 count, count x u32 event entry offset. kfdata always writes every type 0-14.
constexpr size_t kEventTypeCount = 15;
// Event entry: u32 subtype, then the action list: u32 action count, count x u32 action offset.
constexpr size_t kEventOffSubtype = 0;
constexpr size_t kEventOffActionCount = 4;
constexpr size_t kEventOffActions = 8;
// Action record (shared with timeline moments): the code index is the only word read.
constexpr size_t kActionOffCodeIndex = 32;
constexpr size_t kActionSize = 36;

enum EventType : int32_t {
  kEventCreate = 0,
  kEventDestroy = 1,
  kEventAlarm = 2,
  kEventStep = 3,
  kEventCollision = 4,
  kEventKeyboard = 5,
  kEventMouse = 6,
  kEventOther = 7,
  kEventDraw = 8,
  kEventKeyPress = 9,
  kEventKeyRelease = 10,
  kEventCleanUp = 12,
  kEventGesture = 13,
  kEventPreCreate = 14,
};
}  // namespace Objt

namespace Tmln {
// u32 timeline count, count x u32 record offset (0 = no timeline at that index).
// Record: u32 name offset (0 none), u32 moment count, then per moment {i32 step, u32 event
// record offset}. Event record: u32 not read, u32 action record offset (Objt's action record).
constexpr size_t kOffName = 0;
constexpr size_t kOffMomentCount = 4;
constexpr size_t kOffMoments = 8;
constexpr size_t kMomentSize = 8;
constexpr size_t kMomentOffStep = 0;
constexpr size_t kMomentOffEvent = 4;
constexpr size_t kEventOffAction = 4;
constexpr size_t kEventSize = 8;
}  // namespace Tmln

namespace Room {
// u32 room count, count x u32 record offset (0 = no room at that index).
constexpr size_t kOffName = 0;
constexpr size_t kOffCaption = 4;
constexpr size_t kOffWidth = 8;
constexpr size_t kOffHeight = 12;
constexpr size_t kOffSpeed = 16;
constexpr size_t kOffPersistent = 20;
constexpr size_t kOffColour = 24;
constexpr size_t kOffShowColour = 28;
constexpr size_t kOffCreationCode = 32;
constexpr size_t kOffFlags = 36;
constexpr size_t kOffBackgrounds = 40;
constexpr size_t kOffViews = 44;
constexpr size_t kOffInstances = 48;
constexpr size_t kOffTiles = 52;
constexpr size_t kOffPhysicsWorld = 56;  // read from version 6
constexpr size_t kOffGravityX = 76;
constexpr size_t kOffGravityY = 80;
constexpr size_t kOffPixelsToMetres = 84;
constexpr size_t kOffLayers = 88;     // record level 2
constexpr size_t kOffSequences = 92;  // record level 3
constexpr size_t kRecordSize = 96;

constexpr uint32_t kFlagViewsEnabled = 0x1;
constexpr uint32_t kFlagClearBeforeViews = 0x2;
constexpr uint32_t kFlagKeepDisplayBuffer = 0x4;  // do not clear the display buffer
constexpr unsigned kFlagLevelShift = 16;          // 1 no layers, 2 layers, 3 layers and sequences

// Lists (backgrounds, views, instances, tiles): u32 count, count x u32 entry offset.
constexpr size_t kMaxBackgrounds = 8;
constexpr size_t kMaxViews = 8;
constexpr size_t kBackgroundSize = 40;  // ten words
constexpr size_t kViewSize = 56;        // fourteen words
constexpr size_t kTileSize = 48;        // twelve words

// Instance record, identical in the file and in memory.
constexpr size_t kInstOffX = 0;
constexpr size_t kInstOffY = 4;
constexpr size_t kInstOffObject = 8;
constexpr size_t kInstOffId = 12;
constexpr size_t kInstOffCreationCode = 16;
constexpr size_t kInstOffScaleX = 20;
constexpr size_t kInstOffScaleY = 24;
constexpr size_t kInstOffImageSpeed = 28;
constexpr size_t kInstOffImageIndex = 32;
constexpr size_t kInstOffColour = 36;  // low 24 bits blend, top byte alpha
constexpr size_t kInstOffAngle = 40;
constexpr size_t kInstOffPreCreateCode = 44;
constexpr size_t kInstanceSize = 48;

constexpr uint32_t kFirstInstanceId = 100001;  // instance ids start above 100000
}  // namespace Room

namespace Layer {
// Room layer list (at the room record's kOffLayers): u32 count, count x u32 layer record offset.
// Layer record: 12 words, n effect parameter records of 3 words, then the type data.
constexpr size_t kOffName = 0;
constexpr size_t kOffId = 4;
constexpr size_t kOffType = 8;
constexpr size_t kOffDepth = 12;
constexpr size_t kOffX = 16;
constexpr size_t kOffY = 20;
constexpr size_t kOffHspeed = 24;
constexpr size_t kOffVspeed = 28;
constexpr size_t kOffVisible = 32;
constexpr size_t kOffEffectEnabled = 36;
constexpr size_t kOffEffectType = 40;  // string offset, 0 none
constexpr size_t kOffParamCount = 44;
constexpr size_t kHeaderSize = 48;
// Effect parameter: type (0 float, 1 colour "#AABBGGRR", 2 string), name, value (string offsets).
constexpr size_t kParamSize = 12;
constexpr size_t kParamOffType = 0;
constexpr size_t kParamOffName = 4;
constexpr size_t kParamOffValue = 8;

constexpr int32_t kTypeBackground = 1;
constexpr int32_t kTypeInstances = 2;  // i32 count, count x i32 instance id
constexpr int32_t kTypeAssets = 3;     // four list offsets: tiles, sprites, sequences, particle systems
constexpr int32_t kTypeTilemap = 4;    // i32 tile set, i32 width, i32 height, width x height cell words
constexpr int32_t kTypeEffect = 6;

// Background type data, ten words.
constexpr size_t kBgOffVisible = 0;
constexpr size_t kBgOffForeground = 4;
constexpr size_t kBgOffSprite = 8;
constexpr size_t kBgOffHtiled = 12;
constexpr size_t kBgOffVtiled = 16;
constexpr size_t kBgOffStretch = 20;
constexpr size_t kBgOffColour = 24;  // low 24 bits blend, top byte alpha
constexpr size_t kBgOffImageIndex = 28;
constexpr size_t kBgOffImageSpeed = 32;
constexpr size_t kBgOffSpeedType = 36;
constexpr size_t kBgSize = 40;

// Legacy tile record, twelve words (words 7 and 8 unused here).
constexpr size_t kTileOffX = 0;
constexpr size_t kTileOffY = 4;
constexpr size_t kTileOffSprite = 8;
constexpr size_t kTileOffLeft = 12;
constexpr size_t kTileOffTop = 16;
constexpr size_t kTileOffWidth = 20;
constexpr size_t kTileOffHeight = 24;
constexpr size_t kTileOffXscale = 36;
constexpr size_t kTileOffYscale = 40;
constexpr size_t kTileOffColour = 44;
constexpr size_t kTileSize = 48;

// Sprite and sequence records, eleven words; they share the layout but for words 7 to 9.
constexpr size_t kAssetOffName = 0;
constexpr size_t kAssetOffIndex = 4;
constexpr size_t kAssetOffX = 8;
constexpr size_t kAssetOffY = 12;
constexpr size_t kAssetOffXscale = 16;
constexpr size_t kAssetOffYscale = 20;
constexpr size_t kAssetOffColour = 24;
constexpr size_t kAssetOffSpeed = 28;      // image speed / speed scale
constexpr size_t kAssetOffSpeedType = 32;
constexpr size_t kAssetOffFrame = 36;      // frame index / head position
constexpr size_t kAssetOffRotation = 40;
constexpr size_t kAssetSize = 44;
// Particle system record, eight words: name, index, x, y, xscale, yscale, colour, rotation.
constexpr size_t kParticleOffRotation = 28;
constexpr size_t kParticleSize = 32;
}  // namespace Layer

namespace Code {
// u32 count, count x u32 entry offset; entry: u32 name offset, u32 length, the byte code.
// Length 0 binds the index to the compiled function of that name.
constexpr size_t kOffName = 0;
constexpr size_t kOffLength = 4;
constexpr size_t kOffBytes = 8;
}  // namespace Code

namespace Func {
// New layout (version 15): u32 count, count x entry, then the code-locals table: u32 count, and
// per entry u32 local count, u32 code name offset, local count x {u32 local index, u32 name}.
// Old layout: the whole chunk is entries. An occurrence offset points at the chained word.
constexpr size_t kEntrySize = 12;  // u32 name offset, u32 occurrence count, u32 first occurrence
constexpr size_t kLocalEntryHeaderSize = 8;
constexpr size_t kLocalSize = 8;
}  // namespace Func

namespace Vari {
// New layout (version 15): u32 global count, u32 instance count (0 reads as 2), u32 maximum local
// count, then entries; a name offset of 0 ends the list (kfdata always writes that end entry).
// Old layout: entries of 12 bytes {u32 name offset, u32 occurrence count, u32 first occurrence}.
// An occurrence offset points at the instruction; its operand word follows 4 bytes later.
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 20;  // name, i32 instance type, i32 variable id, count, first
constexpr size_t kOldEntrySize = 12;
constexpr size_t kMinChunkSize = 32;  // smaller chunks are rejected
}  // namespace Vari

namespace Extn {
// Chunk data: package count, then one file offset per package (0: an empty slot).
constexpr size_t kPackageTable = 4;
// Package record: folder name, name, version, label (texts), file list, option list (offsets).
constexpr size_t kPackageFolder = 0, kPackageName = 4, kPackageVersion = 8, kPackageLabel = 12;
constexpr size_t kPackageFiles = 16, kPackageOptions = 20;
constexpr size_t kPackageSize = 24;
// File and option lists: count, then one offset per record (0: a fresh record).
// File record: name, final function, init function (texts), kind, function count, offsets.
constexpr size_t kFileName = 0, kFileFinal = 4, kFileInit = 8, kFileKind = 12, kFileFunctionCount = 16;
constexpr size_t kFileFunctions = 20;
// Function record: name, id, kind, return type, external name, argument count, argument types.
constexpr size_t kFunctionName = 0, kFunctionId = 4, kFunctionKind = 8, kFunctionReturn = 12;
constexpr size_t kFunctionExternal = 16, kFunctionArgCount = 20, kFunctionArgTypes = 24;
// Option record: name, value (base64 text), kind (0 bool, 1 number, 2 text).
constexpr size_t kOptionName = 0, kOptionValue = 4, kOptionKind = 8;
constexpr size_t kOptionSize = 12;
}  // namespace Extn

namespace Shdr {
// Chunk data: u32 shader count, then one file offset per shader record (0 leaves a hole).
constexpr size_t kCount = 0;
constexpr size_t kTable = 4;
// Shader record words: name (STRG), type, six code offsets of other targets (kfdata writes 0),
// the vertex and pixel blob offsets, the attribute count a and a attribute names (STRG); with
// bit 31 of the type, an extension block follows the names: version, then for version 1 and up
// four {code offset, byte length} pairs and for version 2 and up two {code offset, unread} pairs.
constexpr size_t kWordName = 0;
constexpr size_t kWordType = 1;
constexpr size_t kWordOtherCode = 2;
constexpr size_t kOtherCodeCount = 6;
constexpr size_t kWordVertexBlob = 8;
constexpr size_t kWordPixelBlob = 9;
constexpr size_t kWordAttributeCount = 10;
constexpr size_t kWordAttributes = 11;
constexpr uint32_t kTypeExtension = 0x80000000u;
// Type words kfdata writes: GLSL whose matrices are stored as given (`M * v` reads a runner
// matrix as a row-vector transform), or GLSL whose 4x4 matrix uniforms are stored transposed.
constexpr uint32_t kTypeGLSLTransposed = 1;
constexpr uint32_t kTypeGLSL = 2;

// A compiled-shader blob (one per stage). Every offset counts from the blob's first byte; names
// are NUL-terminated texts inside the blob. The "bytecode" is GLSL 330 source text (its size
// without a terminator; kfdata writes one after it anyway). kfdata fills the tables from the
// source: uniform blocks are std140 (the source gets a std140 default), loose uniforms of both
// stages are moved into one block "kf_Globals" declared the same in both, and samplers get one
// unit per name across the two stages, kf_BaseTexture unit 0.
constexpr size_t kBlobMagic = 0;  // kBlobMagicValue
constexpr size_t kBlobBufferCount = 4;
constexpr size_t kBlobVariableCount = 8;
constexpr size_t kBlobSamplerCount = 12;
constexpr size_t kBlobTextureCount = 16;
constexpr size_t kBlobInputCount = 20;
constexpr size_t kBlobCodeSize = 24;
constexpr size_t kBlobBufferTable = 28;
constexpr size_t kBlobVariableTable = 32;
constexpr size_t kBlobSamplerTable = 36;
constexpr size_t kBlobTextureTable = 40;
constexpr size_t kBlobInputTable = 44;
constexpr size_t kBlobCode = 48;
constexpr size_t kBlobHeaderSize = 52;
constexpr uint32_t kBlobMagicValue = 0x4C534C47u;  // "GLSL"
// Constant buffer: {name, register slot (the uniform-block binding), unread, unread, size}.
constexpr size_t kBufferEntrySize = 20;
// Variable: {name, buffer index in this stage, byte offset, size, type code, columns, rows,
// array elements (0: not an array)}. Size is that of the last element's end: arrays of fewer than
// four columns take 16 bytes per element but the last one only its own.
constexpr size_t kVariableEntrySize = 32;
// Sampler: {name, register slot (texture unit), unread}.
constexpr size_t kSamplerEntrySize = 12;
constexpr size_t kTextureEntrySize = 12;
// Input element: {semantic name, semantic index, GLSL attribute name, unread, unread}.
constexpr size_t kInputEntrySize = 20;
// Variable type codes.
constexpr uint32_t kVarBool = 1;
constexpr uint32_t kVarInt = 2;
constexpr uint32_t kVarFloat = 3;
constexpr uint32_t kVarUInt = 4;
constexpr uint32_t kVarMatrix = 5;  // float matrix, columns x rows
}  // namespace Shdr
namespace Sond {
// u32 record count, count x u32 record offset (0 = no sound at that index).
constexpr size_t kOffName = 0;     // not read by the runner
constexpr size_t kOffKind = 4;
constexpr size_t kOffFileName = 12;
constexpr size_t kOffLength = 16;  // f32 seconds, 0 when not given: known without the group's data
constexpr size_t kOffGain = 20;
constexpr size_t kOffGroup = 28;
constexpr size_t kOffDataIndex = 32;  // entry number in the group's AUDO data
constexpr size_t kRecordSize = 36;
constexpr uint32_t kKindStreamed = 100;      // an Ogg file of its own beside the game
constexpr uint32_t kKindWav = 101;           // a RIFF WAVE image in the group's data
constexpr uint32_t kKindCompressed = 102;    // Ogg data decoded while playing
constexpr uint32_t kKindDecompress = 103;    // Ogg data decoded when the group loads
}  // namespace Sond

// AGRP: u32 group count, count x u32 record offset; a record is the u32 name offset. Group 0 is
// the default group, whose data is the game file's AUDO chunk.
// AUDO: u32 entry count, count x u32 entry offset (0 none); an entry is u32 length, the bytes.
// An audio-group file "audiogroup<n>.dat" is a FORM container whose first chunk is AUDO, its
// offsets counted from the start of that file.
namespace Audo {
constexpr size_t kFileChunkTag = 8;
constexpr size_t kFileChunkSize = 12;
constexpr size_t kFileChunkData = 16;
}  // namespace Audo

namespace Txtr {
// u32 count, count x u32 entry offset. Entry: flags (bit 0: decode with the texture scale),
// mip level count, data size, i32 width and height (low halves read), index in its group,
// offset of the image data (0: the page lives in an external file).
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kEntryFlags = 0;
constexpr size_t kEntryLevels = 4;
constexpr size_t kEntryDataSize = 8;
constexpr size_t kEntryWidth = 12;
constexpr size_t kEntryHeight = 16;
constexpr size_t kEntryGroupSlot = 20;
constexpr size_t kEntryData = 24;
constexpr size_t kEntrySize = 28;
}  // namespace Txtr

namespace Tpag {
// u32 count, count x u32 record offset (even); each record is a 22-byte page entry of eleven
// i16: x, y, width, height, crop x, crop y, crop width, crop height, frame width, frame
// height, TXTR page number.
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kRecordSize = 22;
constexpr size_t kRecordTexture = 20;
}  // namespace Tpag

namespace Bgnd {
// u32 count, count x u32 record offset (0: an empty slot). Record: name (text reference),
// transparent, smooth, preload, page entry offset (0: none), record format; from format 2 the
// tile set: tile width, tile height, horizontal and vertical separators, columns, frames per
// tile, tile count, a spare i32, u64 frame length in microseconds, then tile count x frames
// u32 image cells.
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kName = 0, kTransparent = 4, kSmooth = 8, kPreload = 12, kPageEntry = 16, kFormat = 20;
constexpr size_t kTileWidth = 24, kTileHeight = 28, kTileHSep = 32, kTileVSep = 36, kTileColumns = 40,
                 kFramesPerTile = 44, kTileCount = 48, kSpare = 52, kFrameLength = 56, kFrameTable = 64;
constexpr uint32_t kTilesetFormat = 2;
}  // namespace Bgnd

namespace Psem {
// u32 unused, u32 count, count x u32 entry file offsets. Entry (236 bytes): name (text
// reference, 0 none), enabled, mode (0 stream, 1 burst), f32 number, relative, f32 delay min and
// max, delay unit (0 seconds, 1 frames), f32 interval min and max, interval unit, distribution,
// region shape, f32 region centre x and y, width and height, a word not read, then the type:
// sprite, shape, f32 frame, animate, stretch, random frame, three colours (alpha in the top
// byte), additive, f32 life min and max, f32 x and y scale, 22 f32 (size x min, max, y min, max,
// x and y increase, x and y wiggle; speed min, max, increase, wiggle; gravity amount and
// direction; direction min, max, increase, wiggle; orientation min, max, increase, wiggle),
// orientation relative, death type and number, step type and number.
constexpr size_t kOffCount = 4, kOffTable = 8, kEntrySize = 236;
constexpr size_t kName = 0x00, kEnabled = 0x04, kMode = 0x08, kNumber = 0x0C, kRelative = 0x10, kDelayMin = 0x14,
                 kDelayMax = 0x18, kDelayUnit = 0x1C, kIntervalMin = 0x20, kIntervalMax = 0x24,
                 kIntervalUnit = 0x28, kDistribution = 0x2C, kRegionShape = 0x30, kRegionX = 0x34,
                 kRegionY = 0x38, kRegionWidth = 0x3C, kRegionHeight = 0x40, kUnused = 0x44, kSprite = 0x48,
                 kShape = 0x4C, kFrame = 0x50, kAnimate = 0x54, kStretch = 0x58, kRandomFrame = 0x5C,
                 kColours = 0x60, kAdditive = 0x6C, kLifeMin = 0x70, kLifeMax = 0x74, kXScale = 0x78,
                 kYScale = 0x7C, kFloats = 0x80, kFloatCount = 22, kOrientRelative = 0xD8, kDeathType = 0xDC,
                 kDeathNumber = 0xE0, kStepType = 0xE4, kStepNumber = 0xE8;
}  // namespace Psem

namespace Psys {
// u32 unused, u32 count, count x u32 entry file offsets. Entry: name (text reference), i32
// origin x and y, draw order (0 old to new), global space, emitter count M, M x i32 PSEM entry
// numbers.
constexpr size_t kOffCount = 4, kOffTable = 8;
constexpr size_t kName = 0, kOriginX = 4, kOriginY = 8, kDrawOrder = 12, kGlobalSpace = 16, kEmitterCount = 20,
                 kEmitters = 24;
}  // namespace Psys

namespace Sprt {
// u32 count, count x u32 record offset (0: an empty slot). Record: name (text reference), width,
// height, bbox left, right, bottom, top, transparent, smooth, preload, bbox mode, collision kind,
// x origin, y origin, then the frame count (old layout) or -1 (extended layout).
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kName = 0;
constexpr size_t kWidth = 4;
constexpr size_t kHeight = 8;
constexpr size_t kBBoxLeft = 12;
constexpr size_t kBBoxRight = 16;
constexpr size_t kBBoxBottom = 20;
constexpr size_t kBBoxTop = 24;
constexpr size_t kTransparent = 28;
constexpr size_t kSmooth = 32;
constexpr size_t kPreload = 36;
constexpr size_t kBBoxMode = 40;
constexpr size_t kCollisionKind = 44;
constexpr size_t kXOrigin = 48;
constexpr size_t kYOrigin = 52;
constexpr size_t kFrameCount = 56;
constexpr int32_t kExtendedMarker = -1;
constexpr size_t kOldFrames = 60;
// Extended layout: record version and kind; from major version 2 the playback speed (f32) and
// its type, from record version 2 a sequence offset (the record starts 4 bytes after it), from
// record version 3 a nine-slice offset.
constexpr size_t kVersion = 60;
constexpr size_t kKind = 64;
constexpr size_t kPlaybackSpeed = 68;
constexpr size_t kPlaybackSpeedType = 72;
constexpr size_t kSequence = 76;
constexpr size_t kNineSlice = 80;
constexpr uint32_t kSequenceSkip = 4;
// Where the kind's part starts.
constexpr size_t FramesAt(bool extended, uint32_t majorVersion, int32_t version) {
  if (!extended) return kOldFrames;
  if (majorVersion <= 1) return 68;
  return version <= 1 ? 76 : version == 2 ? 80 : 84;
}
// Bitmap part: [u32 frame count when major version >= 2 and none so far], frame count x u32 TPAG
// record offset (0: none), i32 mask count, the masks (height x ((width + 7) / 8) bytes each).
// Vector part: u32 format version, from version 8 a u32 count and that many TPAG offsets, then the
// shape data. Skeletal part: u32 count, TPAG offsets, u32 skeleton version, u32 (unread), u32
// skeleton text length, u32 atlas text length, three (versions 0-1) or one (2-3) u32, the texts.
constexpr uint32_t kVectorTPEVersion = 8;
// Nine-slice record: left, top, right, bottom, enabled (u32), five tile modes.
constexpr size_t kNineSliceSize = 40;
constexpr uint32_t kSkeletalFrameCount = 2147483647u;
// Skeleton and atlas texts are each stored scrambled: byte minus a running key (mod 256) that
// starts at this seed and becomes k * (k + 1) after each byte.
constexpr uint8_t kSkeletonKeySeed = 0x5B;
// Skeletal versions 2 and 3 end with one page entry (width, height, unused) per atlas page.
constexpr uint32_t kSkeletonPagesVersion = 2;
}  // namespace Sprt

namespace Vect {
// The shape data of a vector sprite: little-endian 32-bit words throughout (16-bit values too),
// floats IEEE single. Header: i32 JPEG-table length (negative: the low 31 bits are the length
// and a u32 version follows; otherwise version 4), the tables padded to 4, i32 item count, the
// items. Then the timeline and its masks. Coordinates are twentieths of a pixel.
constexpr uint32_t kDefaultVersion = 4;
constexpr uint32_t kLengthFlag = 0x80000000u;
constexpr uint32_t kAAFillVersion = 5;    // meshes carry fill anti-alias counts from here
constexpr uint32_t kAALineVersion = 6;    // and line anti-alias counts from here
constexpr uint32_t kFrameIndexVersion = 8;  // gradients and bitmaps name page entries from here
// Items: {type, id}; a shape: 4 bounds floats, u32 subshape count, subshapes. A subshape: u32
// fill-style, line-style and mesh counts, the fill styles, one colour word per line style, the
// meshes. A bitmap: kind, width, height, then a frame index (version 8 on) or three block sizes
// and the blocks padded together to 4.
constexpr int32_t kItemShape = 1;
constexpr int32_t kItemBitmap = 2;
// Fill styles by first word: solid {colour}; gradient {kind, [frame index], 9 floats, stop count,
// stops {ratio, colour}}; bitmap {fill kind, bitmap id, 9 floats}; anything else is a null style.
constexpr int32_t kFillSolid = 1;
constexpr int32_t kFillGradient = 2;
constexpr int32_t kFillBitmap = 3;
constexpr int32_t kGradientLinear = 0;
constexpr int32_t kGradientRadial = 1;
constexpr size_t kMatrixWords = 9;
// Mesh header words: kept, fill style, line style, V, P, T, LV, LT, [E, O], [LE, LO]; then V
// vertices (2 floats), P pairs (2 words), T triangles (3 words), LV line vertices, LT line
// triangles, E edges (2 words), O offsets (2 floats), LE line edges, LO line offsets.
constexpr size_t kMeshBaseWords = 8;
// Bitmap kinds before version 8.
constexpr int32_t kBitmapJPEGNoTables = 0, kBitmapJPEG = 1, kBitmapJPEGAlpha = 2, kBitmapPNG = 3, kBitmapGIF = 4;
constexpr int32_t kBitmapIndexed = 5, kBitmapIndexedAlpha = 8;
constexpr int32_t kBitmapBGRA = 6, kBitmapBGRA2 = 7, kBitmapBGRA3 = 9;
// Timeline: kept word, frame count, 4 bounds floats (x min, x max, y min, y max), mask count,
// width, height, the frames, then each mask {u32 length, bytes padded to 4}. A frame: item count,
// 4 bounds floats, then display items of 25 words.
constexpr size_t kDisplayItemWords = 25;
constexpr size_t kDisplayDrawn = 0, kDisplayItem = 1, kDisplayDepth = 2, kDisplayClipDepth = 3;
constexpr size_t kDisplayMul = 4, kDisplayAdd = 8, kDisplayBounds = 12, kDisplayMatrix = 16;
}  // namespace Vect

namespace Tgin {
// Version (read below 2), group count, count x u32 group offset. Group: name, directory,
// extension (text references), load type, then offsets of four lists (pages, sprites, fonts,
// tile sets), each a u32 count and that many u32 indices; 0 for an empty list.
constexpr uint32_t kVersion = 1;
constexpr size_t kOffVersion = 0;
constexpr size_t kOffCount = 4;
constexpr size_t kOffTable = 8;
constexpr size_t kGroupName = 0;
constexpr size_t kGroupDirectory = 4;
constexpr size_t kGroupExtension = 8;
constexpr size_t kGroupLoadType = 12;
constexpr size_t kGroupLists = 16;  // four u32 list offsets
constexpr size_t kGroupSize = 32;
}  // namespace Tgin

namespace Embi {
// Version 1, image count, count x {name (text reference), offset of a TPAG record}.
constexpr uint32_t kVersion = 1;
constexpr size_t kOffVersion = 0;
constexpr size_t kOffCount = 4;
constexpr size_t kOffTable = 8;
constexpr size_t kEntrySize = 8;
}  // namespace Embi

namespace Font {
// FONT: u32 count, count x u32 record offset (0: an empty slot). A record is a run of words:
// asset name, family name (text references), size (f32 from version 17, an integer before),
// bold, italic, range word (bits 0-15 first character, 16-23 charset, 24-31 anti-alias + 1),
// last character, offset of the image's TPAG record, scale x and y (f32); from version 17 then
// ascender offset, ascender, SDF spread and line height (0: the tallest glyph); then the glyph
// count and one offset per glyph record, in ascending character order.
constexpr unsigned kVersionMetrics = 17;
constexpr size_t kOffCount = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kName = 0;
constexpr size_t kFamily = 4;
constexpr size_t kSize = 8;
constexpr size_t kBold = 12;
constexpr size_t kItalic = 16;
constexpr size_t kRange = 20;
constexpr size_t kLast = 24;
constexpr size_t kImage = 28;
constexpr size_t kScaleX = 32;
constexpr size_t kScaleY = 36;
constexpr size_t kAscenderOffset = 40;  // version 17 on
constexpr size_t kAscender = 44;
constexpr size_t kSdfSpread = 48;
constexpr size_t kLineHeight = 52;
constexpr size_t kGlyphsOld = 40;  // glyph count, then the offsets
constexpr size_t kGlyphsNew = 56;
// Glyph record (2-aligned): u16 character, i16 x, y, w, h, shift, offset, kerning count, then
// that many pairs of i16 preceding character and i16 extra advance.
constexpr size_t kGlyphSize = 16;
constexpr size_t kGlyphKerningCount = 14;
constexpr size_t kKerningPairSize = 4;
}  // namespace Font

}  // namespace DataFile
