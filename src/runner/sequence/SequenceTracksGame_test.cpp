// Games whose sequences drive instances, messages and sounds: a looping sequence's instance
// track places its actor (mirrored with its element) while its key covers the head and hides it
// outside, the keeper hears each message text once per crossing, the moment runs once; a
// ping-pong sequence's audio key restarts its sound when the head turns and starts it at the
// head's offset; a moment's handler may free what later moments of the same step use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequenceEval.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "input/Gestures.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/Runner.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace SequenceTracksGame_test {

namespace fs = std::filesystem;

namespace {

// Runs small generated games through the runner and compares what their handlers logged with an
// exact list of lines. Each test writes a game file, resets the globals it uses, runs a limited
// number of frames and removes the file. The handlers are native functions registered under the
// names the game data gives its events and scripts, and they share the log, the frame counter and
// the last voice. The exact order of lines therefore also checks when updates, messages and step
// events happen within a frame.
std::vector<std::string> g_log;
int g_frame = 0;

// Each game here has one sequence element, whose instance has id 0. The position is cut to a whole
// number, and "none" marks an instance that is gone.
std::string Head() {
  CSequenceInstance* inst = CSequenceManager::GetInstance(0);
  return inst ? std::to_string(int(inst->m_headPosition)) : "none";
}

CInstance* Actor() {
  // The actor is not placed in the room but made by the instance track, so its id is searched for
  // in a short range and recognised by object index 1, its place in the game's object list.
  for (int32_t id = 100001; id < 100010; ++id)
    if (CInstance* i = Instance_FindById(id); i && i->m_objectIndex == 1) return i;
  return nullptr;
}

void Keeper_Step(CInstance*, CInstance*) {
  std::string line = "head " + Head();
  if (CInstance* a = Actor())
    line += std::string((a->m_instFlags & kInstVisible) ? " shown" : " hidden") + " at " +
            std::to_string(int(a->m_x)) + "," + std::to_string(int(a->m_y)) + " scale " +
            std::to_string(int(a->m_imageXscale)) + "," + std::to_string(int(a->m_imageYscale)) + " angle " +
            std::to_string(int(a->m_imageAngle));
  g_log.push_back(line);
  // The seventh step ends the game through the built-in, as a script would. The run is allowed 12
  // frames but logs seven "head" lines, the last one after the sequence has looped back to head 5.
  if (++g_frame == 7) {
    RValue result;
    RValue_SetUndefined(&result);
    TRoutine fn = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    Function_GetInfo(Function_FindBuiltin("game_end"), &name, &fn, &argc);
    if (fn) fn(result, nullptr, nullptr, 0, nullptr);
  }
}
void Keeper_Broadcast(CInstance*, CInstance*) {
  // The event data map exists while the broadcast is being delivered, so it has to be checked here
  // and not in a later step.
  g_log.push_back("message at head " + Head() + (Gestures_GetEventData() >= 0 ? " with data" : " without data"));
}

RValue* Beat(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  // The self pointer is typed as an instance but may be a sequence instance, so the two are
  // compared by address as plain objects and self is never dereferenced.
  const bool bySequence = reinterpret_cast<ZQObjectBase*>(self) == CSequenceManager::GetInstance(0);
  g_log.push_back("moment at head " + Head() + (bySequence ? " on the sequence instance" : " elsewhere"));
  return result;
}

// The registered name has to equal the code name written into the game's script entry, since that
// text is what connects the two.
CCompiledRegistration g_r0("kfl_Script_seq_beat", Beat);

// Adds a suffix only when self is not the sequence instance, so a wrong self shows up as a
// differing log line.
RValue* SeqMethod(CInstance* self, const char* what, RValue* result) {
  const bool bySequence = reinterpret_cast<ZQObjectBase*>(self) == CSequenceManager::GetInstance(0);
  g_log.push_back(std::string(what) + " at head " + Head() + (bySequence ? "" : " elsewhere"));
  return result;
}
RValue* SeqCreate(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  return SeqMethod(self, "sequence created", result);
}
RValue* SeqEndStep(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  // The end step event comes every frame but is logged in the first alone. The keeper's step has
  // already raised g_frame to 1 by then, which puts this line right after the first "head" line.
  return g_frame == 1 ? SeqMethod(self, "sequence end step", result) : result;
}
CCompiledRegistration g_r4("kfl_Script_seq_create", SeqCreate);
CCompiledRegistration g_r5("kfl_Script_seq_end_step", SeqEndStep);
CCompiledRegistration g_r1("kfl_SequenceTracksGame_keeper_Step", Keeper_Step);
CCompiledRegistration g_r2("kfl_SequenceTracksGame_keeper_Broadcast", Keeper_Broadcast);

std::string Save(const DataFile::GameData& g, const std::string& name) {
  return gametest::WriteGameFile(g, gametest::TempGamePath("sequence" + name));
}

// A game of the newer data format; game speed 0 runs its frames without waiting.
DataFile::GameData NewGame(const char* name, float gameSpeed = 0) {
  DataFile::GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = name;
  g.header.gameSpeed = gameSpeed;
  return g;
}

int RunGame(const std::string& game, const char* frames) {
  return gametest::RunRunner({"-game", game, "-frames", frames});
}

// A sequence stepping `speed` frames per game frame, with one track of one key at 0.
DataFile::SequenceDef OneTrackSequence(const char* name, int32_t loopMode, float length, const char* model,
                                       float keyLength, const DataFile::SequenceKeyDef& key) {
  DataFile::SequenceDef s;
  s.name = name;
  s.loopMode = loopMode;
  s.length = length;
  // Five frames per game frame keep the head on whole multiples of 5, so the logs can be compared
  // as exact text.
  s.speed = 5;
  s.speedType = 1;
  DataFile::SequenceTrackDef track;
  track.model = model;
  track.name = "track";
  DataFile::SequenceKeyframeDef frame;
  frame.length = keyLength;
  frame.channels = {key};
  track.keyframes = {frame};
  s.tracks = {track};
  return s;
}

// One room with instance 0 of object 0 on an "Instances" layer.
DataFile::RoomDef OneInstanceRoom() {
  DataFile::RoomDef room;
  room.name = "rm_stage";
  room.instances.resize(1);
  room.instances[0].object = 0;
  DataFile::LayerDef instances;
  instances.name = "Instances";
  // The layer refers to the room's instance by its index in room.instances, so both lists have to
  // change together.
  instances.instances = {0};
  room.layers = {instances};
  return room;
}

std::string WriteGame() {
  using namespace DataFile;
  GameData g = NewGame("sequencetracksgame");
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  // These names must match the registrations above letter for letter, or the handlers would not be
  // found and the log would lack their lines.
  keeper.events = {{Objt::kEventStep, 0, "kfl_SequenceTracksGame_keeper_Step"},
                   {Objt::kEventOther, 76, "kfl_SequenceTracksGame_keeper_Broadcast"}};
  ObjectDef actor;
  actor.name = "obj_actor";
  g.objects = {keeper, actor};

  SequenceKeyDef key;
  // Index 1 is the actor's place in g.objects, the same number Actor() searches for.
  key.index = 1;
  // The key covers heads 0 up to but not including 15 in a loop of 30: the actor is shown at 5 and
  // 10, hidden at 15, 20 and 25, and shown again at 0.
  SequenceDef walk = OneTrackSequence("seq_walk", 1, 30, "InstanceTrack", 15, key);
  SequenceTrackDef& actors = walk.tracks[0];
  SequenceTrackDef position;
  position.model = "RealTrack";
  position.name = "position";
  position.subType = 14;
  SequenceKeyframeDef at;
  at.length = 30;
  SequenceKeyDef x, y;
  x.channel = 0;
  x.value = 40;
  y.channel = 1;
  y.value = 60;
  at.channels = {x, y};
  position.keyframes = {at};
  // Both copies are taken after position is complete, so they inherit its full-length key and two
  // channels and need just their own names, types and values.
  SequenceTrackDef scale = position, rotation = position;
  scale.name = "scale";
  scale.subType = 15;
  scale.keyframes[0].channels[0].value = 1;
  scale.keyframes[0].channels[1].value = 1;
  rotation.name = "rotation";
  rotation.subType = 8;
  rotation.keyframes[0].channels[0].value = 0;
  actors.subTracks = {position, scale, rotation};
  SequenceKeyframeDef message;
  // A step includes its start and not its end: the message at 10 is not sent on reaching 10 but by
  // the step from 10 to 15, so it is logged at head 15. The moment at 20 likewise runs at head 25.
  message.key = 10;
  message.length = 1;
  SequenceKeyDef text;
  // Two texts in one key are two broadcasts, hence two equal lines in the expected log.
  text.messages = {"hello", "there"};
  message.channels = {text};
  walk.messages = {message};
  SequenceKeyframeDef moment;
  moment.key = 20;
  moment.length = 1;
  SequenceKeyDef beat;
  beat.messages = {"seq_beat"};
  moment.channels = {beat};
  walk.moments = {moment};
  g.scripts.resize(3);
  for (ScriptDef& d : g.scripts) d.name = "";
  g.scripts[0].name = "seq_beat";
  g.scripts[1].name = "seq_create";
  g.scripts[2].name = "seq_end_step";
  // Runs after the names are set, because the code name is built from them.
  for (ScriptDef& d : g.scripts) d.code = "kfl_Script_" + d.name;
  // StartElement performs event 0 when the element starts, so "sequence created" is logged at head
  // 0, before any update.
  walk.eventFunctions = {{0, "seq_create"}, {5, "seq_end_step"}};
  g.sequences = {walk};

  RoomDef room = OneInstanceRoom();
  // Mirrored: the actor's angle turns by 180 and its x scale goes negative.
  LayerDef assets;
  assets.name = "Assets";
  assets.type = 3;
  LayerAssetDef element;
  element.name = "walker";
  element.index = 0;
  element.x = 100;
  // Mirroring about the element's x of 100 turns the track's x of 40 into 100 - 40 = 60, while y
  // stays 60.
  element.xscale = -1;
  assets.sequences = {element};
  room.layers.push_back(assets);
  g.rooms = {room};
  g.header.roomOrder = {0};
  return Save(g, "tracks");
}

}  // namespace

TEST(SequenceTracksGame, InstanceTracksPlaceAndHideAndMessagesBroadcastOnce) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  EXPECT_EQ(RunGame(game, "12"), 0);
  // The mirrored matrix first yields -180 degrees, and the flip of the x scale takes off another
  // 180. The placement stays in the hidden lines too, because hiding does not move the actor.
  const std::string placed = " at 60,60 scale -1,1 angle -360";
  // The message and moment lines stand before the "head" line of the same position, which shows
  // that the room's sequences are updated and their events sent before the keeper's step.
  const std::vector<std::string> expected = {"sequence created at head 0",
                                             "head 5 shown" + placed,
                                             "sequence end step at head 5",
                                             "head 10 shown" + placed,
                                             "message at head 15 with data",
                                             "message at head 15 with data",
                                             "head 15 hidden" + placed,
                                             "head 20 hidden" + placed,
                                             "moment at head 25 on the sequence instance",
                                             "head 25 hidden" + placed,
                                             "head 0 shown" + placed,
                                             "head 5 shown" + placed};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);
}

namespace {

int32_t g_lastVoice = -1;
double g_firstPosition = -1;  // where the first voice was started, in seconds

void Listener_Step(CInstance*, CInstance*) {
  CSequenceInstance* inst = CSequenceManager::GetInstance(0);
  // The sequence has a single track, so the first evaluation node belongs to the audio track and
  // holds the voice it last published.
  auto* node = inst ? static_cast<TrackEvalNode*>(inst->m_pEvalNodes) : nullptr;
  if (!node) return;
  const int32_t voice = node->soundIndex;
  // Taken once, for the first voice, and before any audio is pulled below, so it is the position
  // the voice was started at and not one it has played to.
  if (voice >= 0 && g_firstPosition < 0) g_firstPosition = ZQAL_GetTrackPosition(voice);
  // "new" means the voice id differs from that of the previous step, which is how a restart
  // becomes visible. "gone" is added when the voice no longer exists.
  g_log.push_back("head " + Head() + (voice < 0 ? " silent" : voice == g_lastVoice ? " same" : " new") +
                  (voice >= 0 && Audio_Exists(voice) ? "" : " gone"));
  g_lastVoice = voice;
  // The device is advanced by hand from the step, so playback follows the game's frames and not
  // the clock. The cast relies on WavDevice having made the device.
  if (ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext())) static_cast<ALCdevice_wav*>(d)->Pull(800);
}
CCompiledRegistration g_r3("kfl_SequenceTracksGame_listener_Step", Listener_Step);

// The factory is a plain function and cannot capture anything, so the path is passed through this
// global and must be set before the run opens the device.
std::string g_wav;
ALCdevice_struct* WavDevice() { return new ALCdevice_wav(g_wav.c_str(), AL_FORMAT_STEREO16, 48000, false); }

// A ping-pong sequence of one looping audio key; `speed` frames per game frame (speed type 1) or
// per second (type 0).
std::string WriteAudioGame(int32_t speedType = 1, float speed = 5, float gameSpeed = 0) {
  using namespace DataFile;
  GameData g = NewGame("sequenceaudiogame", gameSpeed);
  SoundDef hum;
  hum.name = "snd_hum.wav";
  // 96000 samples at 48000 per second last two seconds, far longer than the offsets the tests look
  // at.
  hum.data = DataFile_MakeWav(1, 48000, std::vector<int16_t>(96000, 1000));
  g.sounds = {hum};
  g.audioGroups = {"audiogroup_default"};
  ObjectDef listener;
  listener.name = "obj_listener";
  listener.events = {{Objt::kEventStep, 0, "kfl_SequenceTracksGame_listener_Step"}};
  g.objects = {listener};
  SequenceKeyDef key;
  key.index = 0;
  // Mode 0 is the one AudioTrack plays as a loop, so the sound cannot run out and be mistaken for
  // a restart.
  key.playbackMode = 0;
  // The key is one frame longer than the sequence, so it still covers the head at the turning
  // point 20. Without that frame the voice would be stopped there instead of restarted.
  g.sequences = {OneTrackSequence("seq_swing", 2, 20, "AudioTrack", 21, key)};
  g.sequences[0].speedType = speedType;
  g.sequences[0].speed = speed;
  RoomDef room = OneInstanceRoom();
  // Listing the sequence in the room makes the runner create its layer and element, with no asset
  // layer needed.
  room.sequences = {0};
  g.rooms = {room};
  g.header.roomOrder = {0};
  // The speed type is part of the file name, so the two cases write different games.
  return Save(g, "audio" + std::to_string(speedType));
}

}  // namespace

TEST(SequenceTracksGame, AudioKeysRestartTheirSoundWhenTheHeadTurns) {
  const std::string game = WriteAudioGame();
  // The process id keeps test processes running at the same time from writing to one file.
  g_wav = (fs::temp_directory_path() / ("kf_sequenceaudio_" + std::to_string(getpid()) + ".wav")).string();
  g_log.clear();
  g_lastVoice = -1;
  Audio_SetDeviceFactory(WavDevice);
  EXPECT_EQ(RunGame(game, "7"), 0);
  // Removed straight after the run, so a later test in this process does not open this wav device
  // by accident.
  Audio_SetDeviceFactory(nullptr);
  // The first voice lasts through heads 5 to 15. At 20 the direction becomes -1 against the
  // voice's 1, so a new voice starts, and on the way back direction and movement agree again,
  // which keeps it until head 5.
  const std::vector<std::string> expected = {"head 5 new",  "head 10 same", "head 15 same", "head 20 new",
                                             "head 15 same", "head 10 same", "head 5 same"};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);
  fs::remove(g_wav);
}

// The first update starts the sound at the head's offset into its key: 5 frames at 5 frames per
// game frame, or 0.5 frames at 30 frames per second, are both one game frame at 60 frames per
// second into the sound.
TEST(SequenceTracksGame, AudioKeysStartTheirSoundAtTheHeadsOffsetInSeconds) {
  struct Case {
    int32_t speedType;
    float speed;
  };
  for (const Case c : {Case{1, 5}, Case{0, 30}}) {
    SCOPED_TRACE(c.speedType);
    const std::string game = WriteAudioGame(c.speedType, c.speed, 60);
    g_wav = (fs::temp_directory_path() / ("kf_sequenceoffset_" + std::to_string(getpid()) + ".wav")).string();
    g_log.clear();
    g_lastVoice = -1;
    // The listener stores a position only while this is negative, so without the reset the second
    // case would check the first one's value.
    g_firstPosition = -1;
    Audio_SetDeviceFactory(WavDevice);
    EXPECT_EQ(RunGame(game, "2"), 0);
    Audio_SetDeviceFactory(nullptr);
    // The tolerance is far below one sixtieth (about 0.0167), so a sound started at 0 fails, as
    // does the preset -1 when no voice started.
    EXPECT_NEAR(g_firstPosition, 1.0 / 60, 0.002);
    fs::remove(game);
    fs::remove(g_wav);
  }
}

namespace {

// What the handler of the first of two moments crossed in one step does.
enum class MomentAction { kNothing, kDropLaterKeyframe, kDestroyElement };
MomentAction g_momentAction = MomentAction::kNothing;

RValue* FirstMoment(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_log.push_back("first moment");
  CSequenceInstance* inst = CSequenceManager::GetInstance(0);
  CSequence* seq = inst ? CSequenceManager::GetSequence(inst->m_sequence) : nullptr;
  if (!seq) return result;
  if (g_momentAction == MomentAction::kDropLaterKeyframe) {
    // As a script setting the keyframes would, and a collection then freeing the dropped one.
    IKeyframeStore* store = seq->m_pMoments;
    // Both pointers are read before the store is changed, since the second keyframe cannot be
    // reached through it afterwards.
    ZQObjectBase* keep = store->KeyframeObjects()[0];
    ZQObjectBase* dropped = store->KeyframeObjects()[1];
    store->SetKeyframeObjects(&keep, 1);
    // Frees the object at once instead of waiting for a collection, so a dispatcher still holding
    // the old pointer would be using freed memory.
    GC_FreeObject(dropped);
  } else if (g_momentAction == MomentAction::kDestroyElement) {
    RValue ignored, element;
    RValue_SetUndefined(&ignored);
    // The built-in takes its element as a script number, so the id is passed as a real. The call
    // then goes the way a script's call would, while the sequence's moments are still being run.
    RValue_SetReal(&element, inst->m_elementId);
    TRoutine fn = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    Function_GetInfo(Function_FindBuiltin("layer_sequence_destroy"), &name, &fn, &argc);
    EXPECT_NE(fn, nullptr);
    if (fn) fn(ignored, nullptr, nullptr, 1, &element);
  }
  return result;
}
RValue* LaterMoment(CInstance*, CInstance*, RValue* result, int, RValue**) {
  g_log.push_back("later moment");
  return result;
}
CCompiledRegistration g_r6("kfl_Script_seq_first_moment", FirstMoment);
CCompiledRegistration g_r7("kfl_Script_seq_later_moment", LaterMoment);

// Moments at 20 and 21, both crossed by the step 20 -> 25.
std::string WriteMomentsGame() {
  using namespace DataFile;
  GameData g = NewGame("sequencemomentsgame");
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  g.objects = {keeper};
  SequenceDef beats = OneTrackSequence("seq_beats", 1, 30, "InstanceTrack", 1, {});
  // The helper is used for its length, loop and speed; its track is dropped because the moments
  // need nothing to draw or drive.
  beats.tracks.clear();
  for (const char* name : {"seq_first_moment", "seq_later_moment"}) {
    SequenceKeyframeDef moment;
    // The list is still empty for the first script, which gets 20, and no longer for the second,
    // which gets 21. Pushing each moment inside the loop is what makes this work.
    moment.key = beats.moments.empty() ? 20 : 21;
    moment.length = 1;
    SequenceKeyDef call;
    call.messages = {name};
    moment.channels = {call};
    beats.moments.push_back(moment);
    ScriptDef script;
    script.name = name;
    script.code = std::string("kfl_Script_") + name;
    g.scripts.push_back(script);
  }
  g.sequences = {beats};
  RoomDef room = OneInstanceRoom();
  room.sequences = {0};
  g.rooms = {room};
  g.header.roomOrder = {0};
  return Save(g, "moments");
}

}  // namespace

// A moment's handler may drop a later moment of the same step (freed before its turn) or
// destroy the sequence element: the later moment is then skipped.
TEST(SequenceTracksGame, MomentHandlersMayFreeWhatLaterMomentsOfTheStepUse) {
  struct Case {
    MomentAction action;
    std::vector<std::string> expected;
  };
  // The first case is the control: it shows that the step reaches both moments, so a missing
  // second line in the others is the handler's doing.
  const Case cases[] = {
      {MomentAction::kNothing, {"first moment", "later moment"}},
      {MomentAction::kDropLaterKeyframe, {"first moment"}},
      {MomentAction::kDestroyElement, {"first moment"}},
  };
  // One file serves all cases, since a dropped keyframe is lost from the running game's memory and
  // not from the file.
  const std::string game = WriteMomentsGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.action));
    g_log.clear();
    g_momentAction = c.action;
    // Six frames reach the step from 20 to 25 once and end before the loop could cross the moments
    // a second time.
    EXPECT_EQ(RunGame(game, "6"), 0);
    EXPECT_EQ(g_log, c.expected);
  }
  g_momentAction = MomentAction::kNothing;
  fs::remove(game);
}

}  // namespace SequenceTracksGame_test
