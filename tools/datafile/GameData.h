#pragma once
// What a game data file holds, as plain values: the writer turns it into bytes, kfdata builds it
// from a readable description. Code is named by compiled function name; an empty name is none.
// Object, room and script tables are indexed by asset index; `present` false leaves a hole.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DataFile {

struct Header {
  bool debugDisabled = false;
  unsigned formatVersion = 17;
  uint32_t majorVersion = 2;
  std::string configName = "Default";
  std::string gameName;
  std::string displayName;
  uint32_t gameId = 0;
  std::array<uint8_t, 16> guid{};
  uint32_t nextInstanceId = 0;  // raised to the highest instance id written
  uint32_t nextElementId = 0;
  uint32_t windowWidth = 640;
  uint32_t windowHeight = 480;
  uint32_t windowFlags = 0;
  uint64_t value26 = 0;
  uint64_t featureMask = ~uint64_t(0);
  uint32_t value30 = 0;
  uint32_t value31 = 0;
  bool roomOrderGiven = false;      // otherwise every room in index order
  std::vector<int32_t> roomOrder;
  float gameSpeed = 60.0f;
};

struct Options {
  bool oldLayout = false;
  // Show cursor and Alt+Enter on; array copy-on-write off.
  uint64_t bits = (uint64_t(1) << 4) | (uint64_t(1) << 9);
  int32_t scale = 100;
  uint32_t windowColour = 0;
  int32_t value36 = 0;
  int32_t value40 = 0;
  std::string text;  // empty: offset 0
  bool flag56 = false;
  std::vector<std::pair<std::string, std::string>> constants;
};

struct CodeEntry {
  std::string name;
  std::vector<uint8_t> byteCode;  // empty: bound to the compiled function of that name
};

struct ScriptDef {
  bool present = true;
  std::string name;
  std::string code;
  bool constructor = false;
};

struct Event {
  int32_t type = 0;
  uint32_t subtype = 0;
  std::string code;
};

struct Vertex {
  float x = 0, y = 0;
};

struct ObjectDef {
  bool present = true;
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool managed = false;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool usesPhysics = false;
  bool sensor = false;
  uint32_t shape = 1;  // box
  float density = 0.5f;
  float restitution = 0.1f;
  uint32_t collisionGroup = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<Vertex> vertices;
  std::vector<Event> events;  // written grouped by type, in this order within a type
};

struct Moment {
  int32_t step = 0;
  std::string code;
};

struct TimelineDef {
  bool present = true;
  std::string name;
  std::vector<Moment> moments;  // ascending steps, no repeats
};

struct Background {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  bool tileX = true, tileY = true;
  int32_t speedX = 0, speedY = 0;
  bool stretch = false;
};

struct View {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t borderX = 32, borderY = 32;
  int32_t speedX = -1, speedY = -1;
  int32_t follow = -1;
};

struct Instance {
  int32_t x = 0, y = 0;
  int32_t object = -1;
  uint32_t id = 0;  // 0: the next free id from 100001 up
  std::string creationCode;
  std::string preCreateCode;
  float scaleX = 1, scaleY = 1;
  float imageSpeed = 1;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
};

// One effect parameter of a layer: kind 0 float, 1 colour ("#AABBGGRR"), 2 string.
struct LayerEffectParamDef {
  int32_t kind = 0;
  std::string name;
  std::string value;
};

// Elements of an asset layer. Colours carry the alpha in the top byte.
struct LayerTileDef {
  int32_t x = 0, y = 0, sprite = -1, left = 0, top = 0, width = 0, height = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct LayerAssetDef {  // a sprite or a sequence
  std::string name;
  int32_t index = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float speed = 1;  // image speed / speed scale
  int32_t speedType = 0;
  float frame = 0;  // frame index / head position
  float rotation = 0;
};
struct LayerParticleDef {
  std::string name;
  int32_t index = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0;
};

struct LayerDef {
  std::string name;
  int32_t id = 0;    // 0: the next id above every id of its room
  int32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tilemap, 6 effect
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true, effectEnabled = true;
  std::string effectType;  // "" none
  std::vector<LayerEffectParamDef> params;
  // Background.
  bool bgVisible = true, bgForeground = false, htiled = false, vtiled = false, stretch = false;
  int32_t bgSprite = -1, bgSpeedType = 0;
  uint32_t bgColour = 0xFFFFFFFF;
  float bgImageIndex = 0, bgImageSpeed = 1;
  // Instances: positions in the room's instance list.
  std::vector<int32_t> instances;
  // Assets.
  std::vector<LayerTileDef> tiles;
  std::vector<LayerAssetDef> sprites, sequences;
  std::vector<LayerParticleDef> particles;
  // Tilemap: width x height cell words, row by row.
  int32_t tileset = -1, tilemapWidth = 0, tilemapHeight = 0;
  std::vector<uint32_t> cells;
};

struct RoomDef {
  bool present = true;
  std::string name;
  std::string caption;
  int32_t width = 640, height = 480;
  int32_t speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  std::string creationCode;
  bool viewsEnabled = false;
  bool clearBeforeViews = false;
  bool clearDisplayBuffer = true;
  bool physicsWorld = false;
  float gravityX = 0, gravityY = 0;
  float pixelsToMetres = 0;
  std::vector<Background> backgrounds;
  std::vector<View> views;
  std::vector<Instance> instances;
  std::vector<LayerDef> layers;  // any: record level 2
  std::vector<int32_t> sequences;  // any: record level 3, a "Sequence" layer of these at run time
};

// Byte-code link tables. An occurrence is named by code entry and byte offset in its byte code.
struct CodePlace {
  std::string code;
  uint32_t offset = 0;
};

struct Function {
  std::string name;
  uint32_t occurrences = 0;
  CodePlace first;
};

struct CodeLocals {
  std::string code;
  std::vector<std::pair<uint32_t, std::string>> locals;  // local index, name
};

struct Variable {
  std::string name;
  int32_t instanceType = 0;
  int32_t id = 0;
  uint32_t occurrences = 0;
  CodePlace first;
};

// A sound: its data goes to its group's AUDO entries in sound order (none for kind 100).
struct SoundDef {
  bool present = true;
  std::string name;  // the file name, extension included
  uint32_t kind = 101;
  float gain = 1.0f;
  int32_t group = 0;
  double seconds = 0;  // the length its description gives (known without the data)
  std::vector<uint8_t> data;  // a WAV image for kind 101, an Ogg Vorbis image for 102 and 103
};

// Generated sound data for tests and samples: 16-bit PCM WAV images.
std::vector<uint8_t> DataFile_MakeWav(int32_t channels, int32_t rate, const std::vector<int16_t>& samples);
std::vector<int16_t> DataFile_ToneSamples(double frequency, double seconds, int32_t rate, double amplitude);
std::vector<int16_t> DataFile_NoiseSamples(uint32_t seed, double seconds, int32_t rate, double amplitude);
std::vector<uint8_t> DataFile_MakeTone(double frequency, double seconds, int32_t rate, double amplitude);
std::vector<uint8_t> DataFile_MakeNoise(uint32_t seed, double seconds, int32_t rate, double amplitude);
// An Ogg Vorbis image of interleaved 16-bit samples (one or two channels), for kinds 100 to 103.
std::vector<uint8_t> DataFile_MakeOgg(int32_t channels, int32_t rate, const std::vector<int16_t>& samples);

// An animation curve of the ACRV chunk; `present` false writes a zero offset.
struct CurvePoint {
  float x = 0, y = 0;
  float beforeX = 0, beforeY = 0;  // handle offsets, relative to the point
  float afterX = 0, afterY = 0;
};

struct CurveChannel {
  std::string name;  // empty: offset 0
  int32_t type = 0;  // 0 linear, 1 smooth, 2 bezier
  int32_t iterations = 16;
  std::vector<CurvePoint> points;
};

struct CurveDef {
  bool present = true;
  std::string name;  // empty: offset 0
  std::vector<CurveChannel> channels;
};

// A sequence of the SEQN chunk; `present` false writes a zero offset. A key holds the fields of
// every track kind; the writer takes those of its track's kind.
struct SequenceKeyDef {
  int32_t channel = 0;
  int32_t index = -1;      // sprite, sound, sequence, object, particle system or font index
  int32_t imageIndex = 0;  // sprite frames
  int32_t emitter = -1, playbackMode = 0;  // audio
  float value = 0;                 // real
  uint32_t colour = 0xFFFFFFFFu;   // colour
  bool flag = false;               // bool value; text wrap
  int32_t alignment = 0;           // text: low byte horizontal, next byte vertical
  std::string text;                // string, text; empty: offset 0
  bool hasCurve = false;           // real, colour: an embedded curve follows
  int32_t curveId = -1;
  CurveDef curve;
  std::vector<std::string> messages;  // message events; a moment names messages[0]
};

struct SequenceKeyframeDef {
  float key = 0, length = 0;
  bool stretch = false, disabled = false;
  std::vector<SequenceKeyDef> channels;
};

struct SequenceTagDef {
  int32_t kind = 0;           // 0 link, 1 invisible, 2 disable
  int32_t linkedTrack = -1;   // link
};

struct SequenceTrackCurveDef {
  std::string model = "AnimCurve";  // written after "KF"; another name carries no curve
  CurveDef curve;
};

struct SequenceTrackDef {
  std::string model;  // "RealTrack", "GraphicTrack", ...: written after the "KF" prefix
  std::string name;
  int32_t subType = 0, traits = 0;
  bool flag = false;
  std::vector<SequenceTagDef> tags;
  std::vector<SequenceTrackCurveDef> curves;
  std::vector<SequenceTrackDef> subTracks;
  int32_t interpolation = 0;  // real and colour tracks
  std::vector<SequenceKeyframeDef> keyframes;
};

struct SequenceDef {
  bool present = true;
  std::string name;
  int32_t loopMode = 0, speedType = 0;
  float speed = 30, length = 0, volume = 1;
  int32_t xorigin = 0, yorigin = 0;
  std::vector<SequenceKeyframeDef> messages, moments;
  std::vector<SequenceTrackDef> tracks;  // in file order
  std::vector<std::pair<int32_t, std::string>> eventFunctions;  // event id, function name
};

// An extension package of the EXTN chunk; `present` false writes a zero offset.
struct ExtensionFunctionDef {
  std::string name, externalName;  // name: what scripts call; externalName: the library export
  int32_t id = 0;
  int32_t kind = 11;
  int32_t returnType = 2;              // 1 text, else a number
  std::vector<int32_t> argumentTypes;  // 1 text, else a number
};

struct ExtensionFileDef {
  bool present = true;
  std::string fileName, initFunction, finalFunction;
  int32_t kind = 1;
  std::vector<ExtensionFunctionDef> functions;
};

struct ExtensionOptionDef {
  bool present = true;
  std::string name;
  std::string value;  // plain text, written as base64
  int32_t kind = 2;   // 0 bool, 1 number, 2 text
};

struct ExtensionDef {
  bool present = true;
  std::string folderName, name, version, label;
  std::vector<ExtensionFileDef> files;
  std::vector<ExtensionOptionDef> options;
};

// Tags of one asset in the TAGS chunk; the chunk's tag list is every tag named, in first use.
struct AssetTagsDef {
  int32_t kind = 0;  // asset kind number
  int32_t index = 0;
  std::vector<std::string> tags;
};

// One language of the LANG chunk: the two texts heading its record, then one text per entry.
struct LanguageDef {
  std::string headers[2];
  std::vector<std::string> texts;  // as many as the entries; missing ones are written as none
};

// A shader of the SHDR chunk: GLSL 330 sources of both stages. kfdata moves loose uniforms into a
// block and fills each stage's reflection tables from the source (Format.h, Shdr).
struct ShaderDef {
  bool present = true;
  std::string name;
  uint32_t type = 2;     // Shdr::kTypeGLSL
  std::string vertex;    // empty: no vertex blob
  std::string fragment;  // empty: no pixel blob
};

// Texture pages (TXTR), their page entries (TPAG), texture groups (TGIN) and embedded images
// (EMBI); each chunk is written when its list is not empty.
struct TexturePageDef {
  uint32_t flags = 0;  // bit 0: decode with the global texture scale
  uint32_t mipLevels = 0;
  int32_t width = 0, height = 0;  // the size of an external page until it is loaded
  int32_t groupSlot = 0;          // number of the page in its group's file names
  std::vector<uint8_t> image;     // empty: the page lives in an external file
};

struct PageEntryDef {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  int16_t frameWidth = 0, frameHeight = 0;
  int16_t page = 0;  // TXTR page number
};

struct TextureGroupDef {
  std::string name, directory, extension;
  int32_t loadType = 0;
  std::vector<int32_t> pages, sprites, fonts, tilesets;
};

struct EmbeddedImageDef {
  std::string name;   // empty: offset 0
  int32_t entry = -1;  // index in the page entries, -1 for none
};

// A path asset of the PATH chunk; `present` false writes a zero offset (an empty slot).
// A background of the BGND chunk; `present` false writes a zero offset. `pageEntry` indexes
// the page entries (-1: none); the tile-set fields are written as record format 2.
struct BackgroundDef {
  bool present = true;
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  int32_t pageEntry = -1;
  uint32_t format = 2;
  int32_t tileWidth = 0, tileHeight = 0, tileHSep = 0, tileVSep = 0, tileColumns = 1, framesPerTile = 1;
  int32_t tileCount = 0, spare = 0;
  uint64_t frameLength = 0;
  std::vector<uint32_t> frames;  // tileCount x framesPerTile image cells
};

// One layer effect's info: its name and the JSON text that describes it.
struct EffectDef {
  std::string name;
  std::string info;
};

// An emitter of the PSEM chunk with the particle type it carries. Colours are 0xAABBGGRR, the
// alpha byte being the alpha at birth, half life and death.
struct ParticleEmitterDef {
  std::string name;
  bool enabled = true;
  int32_t mode = 0;  // 0 stream, 1 burst
  float number = 1;
  bool relative = false;
  float delayMin = 0, delayMax = 0;
  int32_t delayUnit = 1;  // 0 seconds, 1 frames
  float intervalMin = 0, intervalMax = 0;
  int32_t intervalUnit = 1;
  int32_t distribution = 0, regionShape = 0;
  float x = 0, y = 0, width = 0, height = 0;  // region centre and size
  int32_t sprite = -1, shape = 0;
  float frame = 0;
  bool animate = true, stretch = false, randomFrame = false;
  uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  bool additive = false;
  float lifeMin = 100, lifeMax = 100, xscale = 1, yscale = 1;
  // Size x min, max, y min, max, x and y increase, x and y wiggle; speed min, max, increase,
  // wiggle; gravity amount and direction; direction min, max, increase, wiggle; orientation min,
  // max, increase, wiggle.
  float floats[22] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 270, 0, 0, 0, 0, 0, 0, 0, 0};
  bool orientRelative = false;
  int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

// A particle system asset of the PSYS chunk; `emitters` are PSEM entry numbers.
struct ParticleSystemDef {
  std::string name;
  int32_t originX = 0, originY = 0;
  bool oldToNew = true;
  bool globalSpace = false;
  std::vector<int32_t> emitters;
};

struct PathPointDef {
  float x = 0, y = 0, speed = 100;
};
struct PathDef {
  bool present = true;
  std::string name;  // empty: offset 0
  int32_t kind = 0;  // 1 smooth, anything else straight
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPointDef> points;
};

// A font of the FONT chunk; `present` false writes a zero offset. The glyphs come from the
// description's font file (rasterised into a page of its own) or are given as they are.
struct FontGlyphDef {
  uint16_t character = 0;
  int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;  // preceding character, extra advance
};
struct FontDef {
  bool present = true;
  std::string name, family;
  float size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  uint8_t antialias = 1;  // the stored byte: anti-alias level + 1, 0 for none given
  int32_t last = 127;
  int32_t entry = -1;  // page entry of the glyph image, -1 for none
  float scaleX = 1, scaleY = 1;
  int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
  std::vector<FontGlyphDef> glyphs;  // written sorted by character
};

// A sprite of the SPRT chunk; `present` false writes a zero offset. `extended` false writes the
// old layout (a bitmap sprite whose frame count stands in the record head). `version` is the
// extended record version (1 to 3: sequence from 2, nine-slice from 3).
struct SpriteNineSliceDef {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = true;
  std::array<int32_t, 5> tileModes{};
};
// A vector sprite's shape data, written by DataFile_EncodeVectorSprite (WriteVectorSprite.cpp).
// Colours are words of four channel bytes, channel 0 low; points are x, y pairs in twentieths
// of a pixel; matrices are 3 x 3 rows.
struct VectorFillDef {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: a null style (its word alone)
  uint32_t colour = 0;
  int32_t gradientKind = 0;
  int32_t frameIndex = -1;  // gradients, version 8 and later
  std::array<float, 9> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::pair<uint8_t, uint32_t>> stops;  // ratio, colour
  int32_t fillKind = 0, bitmapId = 0;
};
struct VectorMeshDef {
  int32_t kept = 0;
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> vertices;
  std::vector<uint16_t> pairs;  // two values per pair
  std::vector<uint16_t> triangles;
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> aaEdges;  // versions 5 and later
  std::vector<float> aaOffsets;
  std::vector<uint16_t> lineAAEdges;  // versions 6 and later
  std::vector<float> lineAAOffsets;
};
struct VectorSubshapeDef {
  std::vector<VectorFillDef> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMeshDef> meshes;
};
struct VectorItemDef {
  int32_t type = 1;  // 1 shape, 2 bitmap, other: an empty record
  int32_t id = 0;
  std::array<float, 4> bounds = {};
  std::vector<VectorSubshapeDef> subshapes;
  int32_t bitmapKind = 6, width = 0, height = 0;
  int32_t frameIndex = -1;                     // version 8 and later
  std::array<std::vector<uint8_t>, 3> blocks;  // before version 8
};
struct VectorDisplayDef {
  int32_t drawn = 1, item = 0, depth = 0, clipDepth = 0;
  std::array<int32_t, 4> mul = {256, 256, 256, 256};  // by channel
  std::array<int32_t, 4> add = {};
  std::array<float, 4> bounds = {};
  std::array<float, 9> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
struct VectorFrameDef {
  std::array<float, 4> bounds = {};
  std::vector<VectorDisplayDef> items;
};
struct VectorSpriteDef {
  uint32_t version = 8;
  bool versionWord = true;  // false: the first word is the table length alone (version 4)
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemDef> items;
  int32_t kept = 0;
  std::array<float, 4> bounds = {};  // x min, x max, y min, y max, stored units
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length streams
  std::vector<VectorFrameDef> frames;
};
std::vector<uint8_t> DataFile_EncodeVectorSprite(const VectorSpriteDef& def);

struct SpriteDef {
  bool present = true;
  std::string name;
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0, collisionKind = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  bool extended = true;
  int32_t version = 3;
  int32_t kind = 0;  // 0 bitmap, 1 vector, 2 skeletal; other values are written as given
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  std::vector<int32_t> frames;              // page entry indices, -1 for none
  std::vector<std::vector<uint8_t>> masks;  // each height x ((width + 7) / 8) bytes
  uint32_t vectorVersion = 8;
  std::vector<uint8_t> vectorData;
  bool hasVector = false;  // then the shape data is `vector` encoded, at its version
  VectorSpriteDef vector;
  uint32_t skeletonVersion = 2;
  std::string skeletonText, atlasText;  // plain; written scrambled
  // The atlas pages' sizes: one entry per page from version 2 (page i on frame i), the
  // first alone before.
  std::vector<std::pair<uint32_t, uint32_t>> skeletonPages;
  std::vector<uint8_t> sequence;  // one sequence record, empty for none
  bool hasSequenceRecord = false;  // written from sequenceRecord instead of the bytes
  SequenceDef sequenceRecord;
  bool hasNineSlice = false;
  SpriteNineSliceDef nineSlice;
};

struct GameData {
  Header header;
  Options options;
  std::vector<CodeEntry> code;  // first code indices, in this order; then every other name used
  std::vector<ScriptDef> scripts;
  std::vector<std::string> globalScripts;
  std::vector<std::string> gameEndScripts;
  std::vector<ObjectDef> objects;
  std::vector<RoomDef> rooms;
  std::vector<TimelineDef> timelines;
  std::vector<SoundDef> sounds;          // a SOND chunk when not empty
  std::vector<std::string> audioGroups;  // an AGRP chunk when not empty; group 0 first
  bool hasFunctions = false;  // otherwise FUNC is left empty
  std::vector<Function> functions;
  std::vector<CodeLocals> codeLocals;
  bool hasVariables = false;  // otherwise VARI is left empty
  uint32_t globalCount = 0, instanceCount = 0, maxLocalCount = 0;
  std::vector<Variable> variables;
  std::vector<CurveDef> curves;  // an ACRV chunk when not empty
  std::vector<SequenceDef> sequences;  // a SEQN chunk when not empty
  std::vector<ExtensionDef> extensions;  // an EXTN chunk when not empty
  std::vector<AssetTagsDef> tags;  // a TAGS chunk when not empty
  std::vector<std::string> languageEntries;
  std::vector<LanguageDef> languages;  // a LANG chunk when not empty
  std::vector<ShaderDef> shaders;  // a SHDR chunk when not empty
  std::vector<TexturePageDef> texturePages;
  std::vector<PageEntryDef> pageEntries;
  std::vector<TextureGroupDef> textureGroups;
  std::vector<EmbeddedImageDef> embeddedImages;
  std::vector<PathDef> paths;    // a PATH chunk when not empty
  std::vector<EffectDef> effects;  // a FEDS chunk when not empty
  std::vector<FontDef> fonts;    // a FONT chunk when not empty
  std::vector<BackgroundDef> backgrounds;  // a BGND chunk when not empty
  std::vector<ParticleEmitterDef> particleEmitters;  // PSEM
  std::vector<ParticleSystemDef> particleSystems;    // PSYS
  std::vector<SpriteDef> sprites;  // SPRT is written empty when there are none
};

// What kfdata makes of one shader's sources: each stage's blob (empty for an empty source) and
// the vertex inputs' GLSL names. Throws CWriteError naming the shader for what it cannot reflect.
struct ShaderBlobs {
  std::vector<uint8_t> vertex, pixel;
  std::vector<std::string> attributes;
};
ShaderBlobs DataFile_BuildShaderBlobs(const ShaderDef& shader);

class CChunk;
// A room's layer list, at the end of `chunk` (WriteLayers.cpp); `ids` are the room's instance
// ids. Returns the list's position.
size_t DataFile_WriteRoomLayers(CChunk& chunk, const RoomDef& room, const std::vector<uint32_t>& ids);

// The FEDS chunk of `game.effects` (WriteEffects.cpp).
void DataFile_WriteEffects(CChunk& chunk, const GameData& game);
// The PSEM and PSYS chunks of the particle emitters and systems (WriteParticles.cpp).
void DataFile_WriteParticles(CChunk& psem, CChunk& psys, const GameData& game);
// A curve's body after its name: an unread word, the channel count, the channels (ACRV and the
// curves embedded in SEQN).
void DataFile_WriteCurveBody(CChunk& chunk, const CurveDef& curve);
// One sequence record, at the end of `chunk` (WriteSequences.cpp).
void DataFile_WriteSequenceRecord(CChunk& chunk, const SequenceDef& sequence);
// The SEQN chunk of `game.sequences` (WriteSequences.cpp).
void DataFile_WriteSequences(CChunk& chunk, const GameData& game);

// The PATH chunk of `game.paths` (WritePaths.cpp).
void DataFile_WritePaths(CChunk& chunk, const GameData& game);

// The code table in index order: the explicit entries, then every other name in the order the
// file refers to it (scripts, global scripts, game-end scripts, object events by object and
// type, room creation code, then each instance's creation and pre-create code, then the
// timeline moments by timeline).
std::vector<std::string> DataFile_CodeNames(const GameData& game);

// The whole file. Throws CWriteError for data it cannot write (unknown code in a link table,
// duplicate instance ids, too many views, event types out of range).
std::vector<uint8_t> DataFile_Write(const GameData& game);

// The EXTN chunk of game.extensions (WriteExtensions.cpp).
class CChunk;
void DataFile_WriteExtensions(CChunk& chunk, const GameData& game);

// The audio-group files of groups 1 and up that have sound data: group index and file bytes,
// to be written as "audiogroup<n>.dat" beside the game file.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> DataFile_WriteAudioGroups(const GameData& game);

class CFormWriter;
// TPAG, TGIN, TXTR and EMBI into their chunks of `form` (WriteTextures.cpp). Returns the TPAG
// data position of each page entry.
std::vector<size_t> WriteTextureChunks(CFormWriter& form, const GameData& game);
// The FONT chunk of `game.fonts`, naming page entries at `entries` of TPAG (WriteFonts.cpp).
void DataFile_WriteFonts(CChunk& chunk, const CChunk& tpag, const std::vector<size_t>& entries, const GameData& game);
// SPRT, naming page entries at `entries` of `tpag` (WriteSprites.cpp).
// The skeleton part of a skeletal sprite record after its frame list.
void DataFile_WriteSkeleton(CChunk& chunk, const SpriteDef& sprite);
void DataFile_WriteSprites(CChunk& chunk, const CChunk& tpag, const std::vector<size_t>& entries,
                           const GameData& game);

}  // namespace DataFile
