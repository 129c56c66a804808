#pragma once
// Plain load-time records of the game data file: what the chunk loaders read, checked, before
// the object, room, script and code-table modules turn them into runtime objects.
//
// Texts are pointers into the loaded file image (NUL-terminated, checked against the STRG
// chunk) and live as long as the image; null means the file stored offset 0 (none).
// Code indices are positions in the CODE entry list; -1 means none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimCurveRecords.h"

// One chunk of the container: where its data lies in the file.
struct ChunkInfo {
  uint32_t tag;
  uint32_t size;
  size_t offset;  // file offset of the data (after the tag and size words)
};

// GEN8, from the header pre-pass and the main pass.
struct GameHeaderRecord {
  bool loaded = false;  // GEN8 read by the main pass
  uint8_t debugDisabled = 0;
  unsigned formatVersion = 0;
  bool newFormat = false;  // major version above 1
  bool version15 = false;  // format version 15 or later
  const char* configName = "Default";
  uint32_t nextInstanceId = 0;
  uint32_t nextElementId = 0;
  uint32_t gameId = 0;
  uint8_t guid[16] = {};
  const char* gameName = nullptr;
  uint32_t majorVersion = 0;
  bool hasWindow = false;  // format version 8 and later
  uint32_t windowWidth = 0, windowHeight = 0, windowFlags = 0;
  bool noNativeCalls = false;  // window flag 0x1000: as the -steam switch
  bool extensionFlag = false;  // window flag 0x10000
  const char* displayName = nullptr;
  uint64_t value26 = 0;
  uint64_t featureMask = ~uint64_t(0);
  uint32_t value30 = 0, value31 = 0;
  std::vector<int32_t> roomOrder;
  bool hasGameSpeed = false;  // new format, version 14 and later
  float gameSpeed = 0;
};

// OPTN applied to the game options; the defaults are those before any chunk is read.
struct GameOptionsRecord {
  // Option bits, numbered as in the new layout: show cursor, 9 to 14, 16, 18 and 29 on.
  uint64_t bits = (uint64_t(1) << 4) | (uint64_t(0x3F) << 9) | (uint64_t(1) << 16) |
                  (uint64_t(1) << 18) | (uint64_t(1) << 29);
  int32_t scale = 100;
  uint32_t windowColour = 0xFFFFFF;
  int32_t value36 = 0;
  int32_t value40 = 0;
  const char* text = nullptr;
  int32_t flag56 = 255;
  bool errorDialog = true;
  bool rejected = false;  // a new-layout chunk of another version: the defaults stay
  // Special constants; each applies only when `has...` is set.
  bool hasSleepMargin = false;
  int32_t sleepMargin = 0;
  bool hasDrawColour = false;
  uint32_t drawColour = 0;
  int32_t version[4] = {0, 0, 0, 0};  // major, minor, build, revision
  std::vector<std::pair<const char*, const char*>> constants;  // the others, in file order

  bool Bit(unsigned n) const { return (bits >> n) & 1; }
};

// "options.ini" beside the game file; each field applies only when its `has...` is set
// (a command-line switch of the same setting wins and leaves it unset).
struct RunnerIniRecord {
  bool found = false;
  struct PreGraphicsInit {
    std::string section;
    std::string file;
    std::string argument;  // empty when missing
  };
  std::vector<PreGraphicsInit> preGraphicsInit;
  bool hasVertexBufferMethod = false;
  int32_t vertexBufferMethod = 0;  // 0 single buffer, 1 not, 2 not and no vertex buffer
  bool hasManualVSync = false;
  bool manualVSync = false;
  bool hasSleepMargin = false;
  int32_t sleepMargin = 0;  // never negative
  bool hasOrientation[4] = {};  // landscape, landscape flipped, portrait, portrait flipped
  bool orientation[4] = {};
  bool hasDebug = false;
  bool debug = false;
  bool hasTrace = false;
  bool trace = false;
};

struct StringRecord {
  const char* text;
  uint32_t length;
};

// CODE: entry i is code index i. Byte code stays in the image (renumbered below version 15).
struct CodeRecord {
  const char* name;
  const uint8_t* byteCode;  // null when the entry binds to the compiled function of that name
  uint32_t length;
};

struct ScriptRecord {
  bool present = false;
  const char* name = nullptr;
  int32_t codeIndex = -1;  // bit 31 removed
  bool constructor = false;
};

struct EventRecord {
  int32_t type;
  uint32_t subtype;
  int32_t codeIndex;  // of the first action, -1 when the event has none
};

struct ObjectRecord {
  bool present = false;
  const char* name = nullptr;
  int32_t sprite = -1;
  bool visible = false, managed = false, solid = false, persistent = false;
  int32_t depth = 0;
  int32_t parent = -1;
  int32_t mask = -1;
  bool usesPhysics = false, sensor = false;
  uint32_t shape = 0;
  float density = 0, restitution = 0;
  uint32_t collisionGroup = 0;
  float linearDamping = 0, angularDamping = 0;
  float friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<std::pair<float, float>> vertices;
  std::vector<EventRecord> events;  // by type, in file order within a type
};

struct TimelineMomentRecord {
  int32_t step;
  int32_t codeIndex;  // of the moment's action, -1 when it has none
};

struct TimelineRecord {
  bool present = false;
  const char* name = nullptr;
  std::vector<TimelineMomentRecord> moments;  // file order (ascending steps)
};

struct RoomBackgroundRecord {
  bool visible, foreground;
  int32_t index;
  int32_t x, y;
  bool tileX, tileY;
  int32_t speedX, speedY;
  bool stretch;
};

struct RoomViewRecord {
  bool visible;
  int32_t viewX, viewY, viewWidth, viewHeight;
  int32_t portX, portY, portWidth, portHeight;
  int32_t borderX, borderY, speedX, speedY;
  int32_t follow;
  int32_t camera = -1;  // camera id, -1 none
};

// Same fields as the 48-byte record of the file; `fileOffset` is where it lies in the image.
struct RoomInstanceRecord {
  int32_t x, y;
  int32_t object;
  int32_t id;
  int32_t creationCode;
  float scaleX, scaleY;
  float imageSpeed;
  int32_t imageIndex;
  uint32_t colour;
  float angle;
  int32_t preCreateCode;
  size_t fileOffset;
};

struct RoomTileRecord {
  int32_t x, y;
  uint32_t background, left, top, width, height;
  int32_t depth;
  uint32_t id;
  float scaleX, scaleY;
  uint32_t colour;
};

struct RoomRecord {
  bool present = false;
  size_t fileOffset = 0;  // of the room record
  const char* name = nullptr;
  const char* caption = nullptr;
  int32_t width = 0, height = 0, speed = 0;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = false;
  int32_t creationCode = -1;
  bool viewsEnabled = false, clearBeforeViews = false, clearDisplayBuffer = true;
  int16_t level = 0;  // 1 no layers, 2 layers, 3 layers and sequences
  bool physicsWorld = false;
  int32_t gravityX = 0, gravityY = 0;  // truncated from the file's floats
  float pixelsToMetres = 0;
  std::vector<RoomBackgroundRecord> backgrounds;  // at most 8
  std::vector<RoomViewRecord> views;              // at most 8
  std::vector<RoomInstanceRecord> instances;
  std::vector<RoomTileRecord> tiles;
  uint32_t layerList = 0;     // file offset, level 2 and up; read by the layer module
  uint32_t sequenceList = 0;  // file offset, level 3 and up
};

// One link of a byte-code chain: the file offset of the word the link step rewrites.
struct FunctionRecord {
  const char* name;
  uint32_t occurrenceCount;
  std::vector<uint32_t> chain;  // the word holding the distance to the next occurrence
};

struct CodeLocalsRecord {
  const char* codeName;
  std::vector<std::pair<uint32_t, const char*>> locals;  // local index, name
};

struct VariableRecord {
  const char* name;
  int32_t instanceType;  // new layout only
  int32_t id;            // new layout only
  uint32_t occurrenceCount;
  std::vector<uint32_t> chain;  // the operand word after each occurrence
};

struct VariableTableRecord {
  bool loaded = false;
  bool newLayout = false;
  uint32_t globalCount = 0;
  uint32_t instanceCount = 0;  // 0 in the file reads as 2
  uint32_t maxLocalCount = 0;
  uint32_t memberCapacity = 0;  // the 20-byte entries the rest of the chunk holds, rounded up
  uint32_t sizeInWords = 0;
  std::vector<VariableRecord> variables;
};

// Everything the loader keeps of one game data file.
struct LoadedGameData {
  const uint8_t* image = nullptr;
  size_t size = 0;
  std::vector<ChunkInfo> chunks;  // in file order

  GameHeaderRecord header;
  GameOptionsRecord options;
  RunnerIniRecord ini;
  std::vector<StringRecord> strings;
  bool hasByteCode = false;  // the file carries a non-empty CODE chunk
  std::vector<CodeRecord> code;
  std::vector<ScriptRecord> scripts;
  std::vector<int32_t> globalScripts;
  std::vector<int32_t> gameEndScripts;
  std::vector<ObjectRecord> objects;
  std::vector<TimelineRecord> timelines;
  std::vector<RoomRecord> rooms;
  std::vector<FunctionRecord> functions;
  std::vector<CodeLocalsRecord> codeLocals;
  VariableTableRecord variables;
  std::vector<const char*> features;
  std::vector<AnimCurveRecord> curves;

  // The ".zqdebug" side file, read whole (empty when there is none).
  std::vector<uint8_t> debugFile;

  // The first chunk with that tag, or null.
  const ChunkInfo* FindChunk(uint32_t tag) const {
    for (const ChunkInfo& c : chunks)
      if (c.tag == tag) return &c;
    return nullptr;
  }
};
