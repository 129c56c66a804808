// Entering a room and animating its layers, as whole games: the instances' Room Start runs
// before the layer effects' "room_start", and a sprite element whose sprite a sequence drives
// plays through the sequence and sends its message keys as sprite events.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "input/Gestures.h"
#include "layers/Layers.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/objects/ScriptObject.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"

namespace RoomStartGame_test {

namespace {

std::vector<std::string> g_log;

// A key of the event's map (event_data): as text ("?" when it is not text) or as a number.
RValue EventValue(const char* key) {
  return gametest::Call("ds_map_find_value", {gametest::Real(Gestures_GetEventData()), gametest::Text(key)});
}
std::string EventText(const char* key) {
  RValue v = EventValue(key);
  std::string out = RValue_GetKind(&v) == VALUE_STRING ? v.m_pString->Text() : "?";
  RValue_Destroy(&v);
  return out;
}
double EventNumber(const char* key) {
  RValue v = EventValue(key);
  const double d = RValue_GetKind(&v) == VALUE_REAL ? v.m_real : -1;
  RValue_Destroy(&v);
  return d;
}

RValue* Effect_RoomStart(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_log.push_back("effect room_start");
  return result;
}
// The layer effect's constructor: a struct whose room_start logs.
RValue* Effect_Construct(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  RValue method{};
  MakeMethodValue(&method, Effect_RoomStart, nullptr);
  JS_Put(reinterpret_cast<ZQObjectBase*>(self), &method, "room_start", false);
  RValue_Destroy(&method);
  return result;
}
void Probe_RoomStart(CInstance*, CInstance*) { g_log.push_back("instance Room Start"); }

// The first sprite element of the room's layers.
const LayerSpriteElement* SpriteElement() {
  for (const CLayer* l = Room_Current()->Layers()->m_pFirst; l; l = l->m_pNext)
    for (const LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext)
      if (e->m_type == kLayerElementSprite) return static_cast<const LayerSpriteElement*>(e);
  return nullptr;
}
void Probe_EndStep(CInstance*, CInstance*) {
  const LayerSpriteElement* e = SpriteElement();
  g_log.push_back("frame " + std::to_string(e ? e->m_imageIndex : -1));
}
void Probe_Broadcast(CInstance*, CInstance*) {
  const LayerSpriteElement* e = SpriteElement();
  const bool fromElement = e && EventNumber("element_id") == e->m_id;
  g_log.push_back(EventText("event_type") + " " + EventText("message") + (fromElement ? " from the element" : ""));
}

CCompiledRegistration g_r1("kfl_RoomStartGame_Effect", Effect_Construct);
CCompiledRegistration g_r2("kfl_RoomStartGame_Probe_RoomStart", Probe_RoomStart);
CCompiledRegistration g_r3("kfl_RoomStartGame_Probe_EndStep", Probe_EndStep);
CCompiledRegistration g_r4("kfl_RoomStartGame_Probe_Broadcast", Probe_Broadcast);

}  // namespace

TEST(RoomStartGame, TheInstancesRoomStartRunsBeforeTheLayerEffectsRoomStart) {
  DataFile::GameData g = gametest::OneProbeGame(
      "roomstartgame", {{DataFile::Objt::kEventOther, 4, "kfl_RoomStartGame_Probe_RoomStart"}});  // Room Start
  DataFile::ScriptDef effect;
  effect.name = "_effect_probe";
  effect.code = "kfl_RoomStartGame_Effect";
  effect.constructor = true;
  g.scripts = {effect};
  g.effects = {{"_effect_probe", R"({"name": "_effect_probe", "type": "effect"})"}};
  g.rooms[0].layers[0].effectType = "_effect_probe";
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("roomstartgame"));
  g_log.clear();
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_EQ(g_log, (std::vector<std::string>{"instance Room Start", "effect room_start"}));
}

// A sprite of four frames driven by a sequence of length 8 (keys two frames long show frames 0
// to 3, one frame a game frame) with a message key at 3, as a sprite element of an asset layer.
TEST(RoomStartGame, ASequenceDrivenSpriteElementFollowsItsKeysAndSendsOneMessagePerPass) {
  DataFile::GameData g = gametest::OneProbeGame(
      "spriteseqgame", {{DataFile::Objt::kEventStep, 2, "kfl_RoomStartGame_Probe_EndStep"},
                        {DataFile::Objt::kEventOther, 76, "kfl_RoomStartGame_Probe_Broadcast"}});  // Broadcast
  DataFile::TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  DataFile::PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 8;
  g.pageEntries = {entry};
  DataFile::SpriteDef sprite;
  sprite.name = "spr_seq";
  sprite.width = sprite.height = 8;
  sprite.frames = {0, 0, 0, 0};
  sprite.playbackSpeed = 15;  // frames per second, not what the element follows
  sprite.version = 2;
  sprite.hasSequenceRecord = true;
  DataFile::SequenceDef& seq = sprite.sequenceRecord;
  seq.name = "spr_seq";
  seq.length = 8;
  seq.speed = 1;
  seq.speedType = 1;  // frames per game frame
  seq.loopMode = 1;   // loop
  DataFile::SequenceTrackDef frames;
  frames.model = "SpriteFramesTrack";
  frames.name = "frames";
  for (int k = 0; k < 4; ++k) {
    DataFile::SequenceKeyDef key;
    key.imageIndex = k;
    frames.keyframes.push_back({float(2 * k), 2, false, false, {key}});
  }
  seq.tracks = {frames};
  DataFile::SequenceKeyDef ping;
  ping.messages = {"ping"};
  seq.messages = {{3, 1, false, false, {ping}}};
  g.sprites = {sprite};
  DataFile::LayerDef assets;
  assets.name = "Assets";
  assets.type = 3;
  assets.depth = 10;
  DataFile::LayerAssetDef element;
  element.name = "graphic_seq";
  element.index = 0;
  assets.sprites = {element};
  g.rooms[0].layers.push_back(assets);
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("spriteseqgame"));
  g_log.clear();
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "16", "-noaudio"}), 0);
  std::filesystem::remove(game);
  std::vector<std::string> frameLines, messages;
  for (const std::string& line : g_log) (line.rfind("frame ", 0) == 0 ? frameLines : messages).push_back(line);
  ASSERT_EQ(frameLines.size(), 16u);
  // The playhead moves one frame a game frame from 0: key k shows frame k and a half of the way
  // through it at 2k + 1 (the sprite's own speed would step a quarter of a frame).
  for (size_t f = 0; f < frameLines.size(); ++f) {
    const int pos = int(f + 1) % 8;
    EXPECT_EQ(frameLines[f], "frame " + std::to_string(float(pos) / 2)) << "frame " << f + 1;
  }
  // Two passes over the key at 3: one sprite event each.
  const std::string sent = "sprite event ping from the element";
  EXPECT_EQ(messages, (std::vector<std::string>{sent, sent}));
}

}  // namespace RoomStartGame_test
