// The audio built-ins: playing sounds, voices, sync groups and streams, the system queries and
// the conversions. Each reads its arguments, asks the audio interface or the engine and stores
// the result; with audio off each answers its neutral value and does nothing else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/BufferSound.h"
#include "audio/OggAudio.h"
#include "runtime/values/ArrayAccess.h"
#include "library/file/LoadSave.h"
#include "library/MiscBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

// The open bit is combined with one of the two page bits below. The debug built-ins assign the
// whole flags word, so showing one page replaces the other and writing 0 closes the overlay.
constexpr uint32_t kOverlayOpen = 1u << 30;
constexpr uint32_t kOverlayAudio = 0x10;
constexpr uint32_t kOverlaySyncGroup = 0x20;

// Within these built-ins, each ZQAL_ call is reached only after this test. Arguments are mostly
// read before it, so a call goes through the same argument readers whether audio is on or off.
bool Off() { return Audio_IsDisabled(); }

void ResultRef(RValue& r, int32_t index) {
  RValue_Destroy(&r);
  // The reference type sits in the upper 32 bits and the index in the lower. The cast through
  // uint32_t stops a negative index from spreading its sign into the type: -1 fills only the lower
  // half with ones.
  r.m_i64 = int64_t(uint64_t(kRefSound) << 32 | uint32_t(index));
  r.m_flags = 0;
  r.m_kind = VALUE_REF;
}

void ResultInt(RValue& r, int32_t v) {
  RValue_Destroy(&r);
  // Clearing the 64-bit payload before the 32-bit write leaves no stale bits of an earlier, wider
  // value above the integer.
  r.m_i64 = 0;
  r.m_i32 = v;
  r.m_flags = 0;
  r.m_kind = VALUE_INT32;
}

void ResultText(RValue& r, const char* text) {
  RValue_Destroy(&r);
  // Null text becomes an empty string, so callers may hand over a failed name lookup directly.
  RValue_ConstructString(&r, text ? text : "");
}

// Shared by the positional play calls and the sync group add, so that they accept a sound argument
// in the same forms.
int32_t SoundArg(const RValue* args, int i) { return ArgGetRefChecked(args, i, kRefSound, Audio_NamesASound, false); }

bool IsUndefined(const RValue* v) { return RValue_GetKind(v) == VALUE_UNDEFINED; }

// The optional gain, offset, pitch and listener mask after the m required arguments; taken
// only when the call has at most m + 4 arguments.
void ReadOptional(AudioPlayParams& p, int argc, const RValue* args, int m) {
  // With m = 3, calls of four to seven arguments have their optional ones read; an eighth argument
  // makes the call keep the defaults for all four.
  if (argc > m + 4) return;
  auto real = [&](int i, double& out) {
    // An undefined argument keeps the default, so a script can skip the gain and still give a
    // pitch. Values are narrowed to float and held at zero or above: -2 becomes 0, and so does
    // NaN, because std::max keeps its first argument when the comparison fails.
    if (argc > i && !IsUndefined(args + i)) out = std::max(0.0, double(float(ArgGetReal(args, i))));
  };
  real(m, p.gain);
  real(m + 1, p.offset);
  real(m + 2, p.pitch);
  // The mask is a set of bits, so it is read as unsigned and not limited like the three numbers
  // above.
  if (argc > m + 3 && !IsUndefined(args + m + 3)) p.listenerMask = ArgGetUint32(args, m + 3);
}

// The three positional forms: m required arguments read by `required`, then the optional four.
template <typename Required>
void PlayPositional(RValue& r, int argc, const RValue* args, const char* name, int m, int32_t kind, Required required) {
  // The play calls are registered with -1 in place of an argument count, so the minimum is checked
  // here, before `required` reads any argument. After the report nothing is played and r is left
  // as it was.
  if (argc < m) {
    ReportRuntimeError("%s requires at least %d arguments", name, m);
    return;
  }
  AudioPlayParams p;
  // The defaults must go in first: `required` and ReadOptional overwrite only the fields the call
  // supplies, and the rest reach Audio_PlaySound as set here.
  Audio_PlayParamsInit(&p);
  // Kind 0 is a plain sound, 1 a sound at a position with falloff, and 2 a sound on an emitter.
  // F_PlaySoundExt uses the same numbers.
  p.kind = kind;
  required(p);
  ReadOptional(p, argc, args, m);
  RValue_ResultReal(r, Audio_PlaySound(p));
}

void F_PlaySound(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Three arguments are required, so gain, offset, pitch and listener mask are arguments 3 to 6.
  PlayPositional(r, argc, args, "audio_play_sound", 3, 0, [&](AudioPlayParams& p) {
    p.sound = SoundArg(args, 0);
    p.priority = ArgGetReal(args, 1);
    p.loop = ArgGetBool(args, 2);
  });
}

void F_PlaySoundOn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The emitter comes first here, and loop comes before priority, the reverse of audio_play_sound.
  // The optional arguments are 4 to 7.
  PlayPositional(r, argc, args, "audio_play_sound_on", 4, 2, [&](AudioPlayParams& p) {
    p.emitter = ArgGetInt32(args, 0);
    p.sound = SoundArg(args, 1);
    p.loop = ArgGetBool(args, 2);
    p.priority = ArgGetReal(args, 3);
  });
}

void F_PlaySoundAt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  PlayPositional(r, argc, args, "audio_play_sound_at", 9, 1, [&](AudioPlayParams& p) {
    p.sound = SoundArg(args, 0);
    // The order of this list is the script's argument order: arguments 1 to 3 are the position and
    // 4 to 6 the falloff reference, maximum and factor. Loop and priority follow at 7 and 8, and
    // the optional arguments start at 9.
    float* fields[6] = {&p.x, &p.y, &p.z, &p.falloffRef, &p.falloffMax, &p.falloffFactor};
    for (int i = 0; i < 6; ++i) *fields[i] = ArgGetFloat(args, i + 1);
    p.loop = ArgGetBool(args, 7);
    p.priority = ArgGetReal(args, 8);
  });
}

// A member of a struct by name, along its prototypes; null when missing.
const RValue* Member(ZQObjectBase* o, const char* name) {
  int32_t id = Code_Variable_FindMember(name);
  // A null struct counts as a missing member, so a caller can look up members without first
  // testing the struct.
  if (id < 0 || !o) return nullptr;
  const RValue* v = o->FindMemberInChain(id);
  // A slot that exists but was never set also counts as missing, which lets the caller's default
  // stand.
  return v && RValue_GetKind(v) != VALUE_UNSET ? v : nullptr;
}

void F_PlaySoundExt(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ZQObjectBase* o = ArgGetStruct(args, 0);
  if (!o) return;
  AudioPlayParams p;
  // Each member found in the struct overrides one of these defaults. The kind stays as initialised
  // unless a position or an emitter is given.
  Audio_PlayParamsInit(&p);
  // Member returns a pointer to a single value, which the argument readers treat as a list of one;
  // that is why the index is 0 throughout.
  if (const RValue* v = Member(o, "sound")) p.sound = ArgGetInt32(v, 0);
  if (const RValue* v = Member(o, "priority")) p.priority = ArgGetReal(v, 0);
  if (const RValue* v = Member(o, "loop")) p.loop = ArgGetBool(v, 0);
  if (const RValue* v = Member(o, "gain")) p.gain = ArgGetReal(v, 0);
  if (const RValue* v = Member(o, "offset")) p.offset = ArgGetReal(v, 0);
  if (const RValue* v = Member(o, "pitch")) p.pitch = ArgGetReal(v, 0);
  if (const RValue* v = Member(o, "listener_mask")) p.listenerMask = uint32_t(ArgGetInt32(v, 0));
  // The position is tested first, so a struct with both a position and an emitter plays at the
  // position and its emitter is not read.
  if (const RValue* pos = Member(o, "position")) {
    ZQObjectBase* s = ArgGetStruct(pos, 0);
    // The kind is set before the coordinates are looked up. A position struct with only x still
    // plays as a positioned sound, with the other fields at their defaults.
    p.kind = 1;
    auto f = [&](const char* key, float& out) {
      if (const RValue* v = Member(s, key)) out = float(ArgGetReal(v, 0));
    };
    f("x", p.x);
    f("y", p.y);
    f("z", p.z);
    f("falloff_ref", p.falloffRef);
    f("falloff_max", p.falloffMax);
    f("falloff_fac", p.falloffFactor);
  } else if (const RValue* v = Member(o, "emitter")) {
    p.kind = 2;
    p.emitter = ArgGetInt32(v, 0);
  }
  RValue_ResultReal(r, Audio_PlaySound(p));
}

// ---------------------------------------------------------------- Sounds and voices

void F_StopSound(RValue&, CInstance*, CInstance*, int, RValue* args) { Audio_StopSound(ArgGetInt32(args, 0)); }
void F_PauseSound(RValue&, CInstance*, CInstance*, int, RValue* args) { Audio_Pause(ArgGetInt32(args, 0)); }
void F_ResumeSound(RValue&, CInstance*, CInstance*, int, RValue* args) { Audio_Resume(ArgGetInt32(args, 0)); }
// This and the stop, pause and resume calls for one sound go to the audio interface without an
// Off() test here; the two below call the engine directly and need one.
void F_StopAll(RValue&, CInstance*, CInstance*, int, RValue*) { Audio_StopAll(false); }
void F_PauseAll(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (!Off()) ZQAL_PauseAll();
}
void F_ResumeAll(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (!Off()) ZQAL_ResumeAll();
}
// index (int) -> real; `OffValue` with audio off.
template <auto Get, int OffValue>  // whole numbers: clang takes no floating template arguments
void F_IdReal(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  // Both branches are cast to double, so one template serves getters with different numeric
  // results. The off value is chosen at registration: 1 for pitch, -1 for the sound type and 0 for
  // the others.
  RValue_ResultReal(r, Off() ? double(OffValue) : double(Get(id)));
}

// Answered with audio off too: the lengths come from the sound records.
void F_SoundLength(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Audio_SoundLength(ArgGetInt32(args, 0)));
}

// index (int), one value read by `Read` -> none.
template <auto Set, auto Read>
void F_IdSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  // The type of value follows the reader named at registration, so that reader has to suit the
  // parameter of Set: ArgGetBool for the loop flag, ArgGetReal for loop points.
  auto value = Read(args, 1);
  if (!Off()) Set(id, value);
}

// Adapts the engine's signed parameter to F_IdSet, which reads the mask as unsigned. The cast
// keeps the bits: 0x80000000 arrives as the lowest int32_t.
void SetListenerMask(int32_t id, uint32_t mask) { ZQAL_SetVoiceListenerMask(id, int32_t(mask)); }

void F_IsPaused(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Audio_IsPaused(ArgGetInt32(args, 0)) ? 1.0 : 0.0);
}
void F_Exists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Asks the same question as audio_sound_is_playable; the two differ only in how the argument is
  // read, here through the checked reference reader.
  int32_t id = ArgGetRefChecked(args, 0, kRefSound, nullptr, true);
  RValue_ResultReal(r, Audio_Exists(id) ? 1.0 : 0.0);
}
void F_IsPlayable(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Audio_Exists(ArgGetInt32(args, 0)) ? 1.0 : 0.0);
}
void F_GetName(RValue& r, CInstance*, CInstance*, int, RValue* args) { ResultText(r, Audio_GetName(ArgGetInt32(args, 0))); }
void F_SoundGain(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  float gain = ArgGetFloat(args, 1);
  int32_t ms = ArgGetInt32(args, 2);
  if (!Off()) ZQAL_SetGain(id, gain, ms);
}
void F_SetTrackPosition(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  Audio_SetTrackPosition(id, ArgGetFloat(args, 1));
}
void F_SoundGetLoop(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  // The && skips the engine with audio off and makes the answer false. The other boolean queries
  // on groups and sync groups use the same pattern.
  RValue_ResultBool(r, !Off() && ZQAL_GetLoop(id));
}
void F_GetListenerMask(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  // The mask is answered as a signed integer, so one with its top bit set reads as negative in the
  // script.
  ResultInt(r, Off() ? 0 : ZQAL_GetVoiceListenerMask(id));
}
void F_ChannelNum(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t count = ArgGetInt32(args, 0);
  // Tested before the limit, so with audio off even a count that is too large raises no error.
  if (Off()) return;
  // A count above the limit is reported and the channel count stays as it was; exactly kMaxSources
  // is accepted.
  if (count > kMaxSources) {
    ReportRuntimeError("audio_channel_num: %d channels is more than the %d supported", count, kMaxSources);
    return;
  }
  ZQAL_SetChannelCount(count);
}

// ---------------------------------------------------------------- Sync groups and streams

void F_CreateSyncGroup(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t loop = ArgGetInt32(args, 0);
  // Only a positive argument asks for looping; zero and negative values do not. With audio off the
  // script gets -1 in place of a group number.
  ResultInt(r, Off() ? -1 : ZQAL_SyncGroupCreate(loop > 0));
}
// The operation is a template argument, so each instance is a plain function that Function_Add can
// register; destroy, start, pause, resume and stop share this body.
template <void (*Op)(int32_t)>
void F_SyncGroupCommand(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  if (!Off()) Op(group);
}
void F_PlayInSyncGroup(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  int32_t sound = SoundArg(args, 1);
  ResultInt(r, Off() ? -1 : ZQAL_SyncGroupAdd(group, sound));
}
void F_SyncGroupPosition(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultReal(r, Off() ? 0.0 : ZQAL_SyncGroupGetPosition(group));
}
template <bool (*Query)(int32_t)>
void F_SyncGroupQuery(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultBool(r, !Off() && Query(group));
}
void F_SyncGroupDebug(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  if (Off()) return RValue_ResultReal(r, 0.0);
  // Group -1 closes the overlay, and any other number opens it on the sync group page. The group
  // itself is passed on in both cases, so the engine also receives the -1.
  DebugOverlay_State().flags = group == -1 ? 0u : (kOverlaySyncGroup | kOverlayOpen);
  ZQAL_SetDebugSyncGroup(group);
  RValue_ResultReal(r, 0.0);
}
void F_CreateStream(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const char* name = ArgGetString(args, 0);
  // The result is set to a sound reference of -1 up front, so the early return with audio off
  // still answers a reference and not a bare number.
  ResultRef(r, -1);
  if (Off()) return;
  char path[1024] = {};
  // The save area is tried before the bundle, so a saved file hides a bundled one of the same
  // name. The second lookup overwrites path only when the first has failed; an empty path counts
  // as not found.
  bool found = (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path)) ||
               (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path));
  if (!found) ReportRuntimeError("audio_create_stream: could not find file '%s'\n", name);
  // Replaces the -1 stored above; ResultRef destroys the old value first, so setting the result
  // twice is fine.
  ResultRef(r, ZQAL_CreateStream(path));
}
void F_DestroyStream(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  ResultInt(r, Off() ? -1 : ZQAL_DestroyStream(id));
}

// ---------------------------------------------------------------- Audio groups

void F_GroupLoad(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  // Loading goes through the audio interface, while the other group built-ins call the engine
  // directly. With audio off the answer is false and no load is started.
  RValue_ResultBool(r, !Off() && Audio_GroupLoad(group));
}
void F_GroupUnload(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultBool(r, !Off() && ZQAL_GroupUnload(group));
}
void F_GroupIsLoaded(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultBool(r, !Off() && ZQAL_GroupIsLoaded(group));
}
void F_GroupLoadProgress(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultReal(r, Off() ? 0.0 : double(ZQAL_GroupProgress(group)));
}
void F_GroupName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  // Audio off and a group without a name both end as null here, so the script sees the same
  // "<undefined>" text for either.
  const char* name = Off() ? nullptr : ZQAL_GroupName(group);
  ResultText(r, name ? name : "<undefined>");
}
void F_GroupStopAll(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  if (!Off()) ZQAL_StopGroupSounds(group);
}
void F_GroupSetGain(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  float gain = ArgGetFloat(args, 1);
  int32_t ms = ArgGetInt32(args, 2);
  if (!Off()) ZQAL_SetGroupGain(group, gain, ms);
}
void F_GroupGetGain(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  RValue_ResultReal(r, Off() ? 0.0 : double(ZQAL_GetGroupGain(group)));
}
void F_GroupGetAssets(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t group = ArgGetInt32(args, 0);
  // With audio off the list is empty, so the script still gets an array, of length 0, and can loop
  // over it.
  const std::vector<int32_t> sounds = Off() ? std::vector<int32_t>{} : ZQAL_GroupSounds(group);
  RValue* out = RValue_ResultRealArray(r, int32_t(sounds.size()));
  // The array is created with real elements, and each is then replaced by an integer.
  for (size_t i = 0; i < sounds.size(); ++i) ResultInt(out[i], sounds[i]);
}
void F_SoundGetGroup(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = ArgGetInt32(args, 0);
  ResultInt(r, Off() ? -1 : ZQAL_GetSoundGroup(id));
}

// ---------------------------------------------------------------- System queries, conversions and the retired built-ins

void F_System(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultInt(r, 1); }
// Without an output device nothing plays and no group's load ever ends: unavailable too.
void F_SystemIsAvailable(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The order matters only for cost: with audio off the device is not asked about.
  RValue_ResultBool(r, !Off() && Audio_IsInitialised());
}
// Always true, even with audio off or no output device; audio_system_is_available is the query
// that reflects those.
void F_SystemIsInitialised(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultBool(r, true); }
void F_Debug(RValue&, CInstance*, CInstance*, int, RValue* args) {
  bool show = ArgGetBool(args, 0);
  if (!Off()) DebugOverlay_State().flags = show ? (kOverlayAudio | kOverlayOpen) : 0u;
}
void F_DbToLin(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // This conversion does not test Off() itself, unlike lin_to_db below.
  RValue_ResultReal(r, Audio_DbToLin(ArgGetReal(args, 0)));
}
void F_LinToDb(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  double gain = ArgGetReal(args, 0);
  // A gain of 1 gives 0 dB, 0.5 about -6.02 dB and 0 negative infinity, while a negative gain
  // gives NaN. With audio off the answer is negative infinity for every gain, the level of
  // silence.
  RValue_ResultReal(r, Off() ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(gain));
}
// The multimedia control interface has no counterpart here: every command gets an empty reply.
void F_MciCommand(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // The string is read and dropped; no command is carried out.
  ArgGetString(args, 0);
  ResultText(r, "");
}

// A string literal cannot be a template argument, but the address of a named constant array can.
// That is why each message below is an array of its own and each instance needs no state.
template <const char* Line>
void F_Deprecated(RValue&, CInstance*, CInstance*, int, RValue*) {
  std::printf("%s", Line);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
// Written out separately because, unlike the other retired music calls, it has to answer a value:
// false.
void F_MusicIsPlaying(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::printf("audio_music_is_playing :: deprecated function\n");
  RValue_ResultBool(r, false);
}

}  // namespace

// Registration follows the group's fixed order; the emitter, listener, master-gain, group,
// buffer-sound, queue, recorder and bus built-ins take their places in it with their modules.
void InitSoundFunctions() {
  // Hands over the emitter counter under this resource name; the function itself is passed, not a
  // count taken now.
  Misc_SetResourceStats("audioEmitter", Audio_CountEmitters);
  Function_Add("MCI_command", F_MciCommand, 1);
  Function_Add("audio_system", F_System, 0);
  // The three positional play calls pass -1 because their argument count varies; PlayPositional
  // checks the minimum itself.
  Function_Add("audio_play_sound", F_PlaySound, -1);
  Function_Add("audio_play_sound_on", F_PlaySoundOn, -1);
  Function_Add("audio_play_sound_at", F_PlaySoundAt, -1);
  Function_Add("audio_play_sound_ext", F_PlaySoundExt, 1);
  Function_Add("audio_stop_sound", F_StopSound, 1);
  Function_Add("audio_pause_sound", F_PauseSound, 1);
  Function_Add("audio_resume_sound", F_ResumeSound, 1);
  Function_Add("audio_pause_all", F_PauseAll, 0);
  Function_Add("audio_resume_all", F_ResumeAll, 0);
  // The template arguments bind the engine getter and its answer with audio off, so a new getter
  // of this shape needs only a line here.
  Function_Add("audio_is_playing", F_IdReal<ZQAL_IsPlaying, 0>, 1);
  Function_Add("audio_is_paused", F_IsPaused, 1);
  Function_Add("audio_exists", F_Exists, 1);
  Function_Add("audio_system_is_available", F_SystemIsAvailable, 0);
  Function_Add("audio_system_is_initialised", F_SystemIsInitialised, 0);
  Function_Add("audio_sound_is_playable", F_IsPlayable, 1);
  Function_Add("audio_get_type", F_IdReal<ZQAL_GetSoundType, -1>, 1);
  Function_Add("audio_channel_num", F_ChannelNum, 1);
  // The retired music names stay registered so that scripts which mention them still find a
  // function; the call prints its message and plays nothing.
  Function_Add("audio_play_music", F_Deprecated<kPlayMusic>, 2);
  Function_Add("audio_stop_music", F_Deprecated<kStopMusic>, 0);
  Function_Add("audio_pause_music", F_Deprecated<kPauseMusic>, 0);
  Function_Add("audio_resume_music", F_Deprecated<kResumeMusic>, 0);
  Function_Add("audio_music_is_playing", F_MusicIsPlaying, 0);
  Function_Add("audio_music_gain", F_Deprecated<kMusicGain>, 2);
  Function_Add("audio_sound_gain", F_SoundGain, 3);
  // The setter and the argument reader are paired here; a mismatch would convert the value on its
  // way to the engine.
  Function_Add("audio_sound_pitch", F_IdSet<ZQAL_SetPitch, ArgGetFloat>, 2);
  Function_Add("audio_stop_all", F_StopAll, 0);
  Function_Add("audio_sound_length", F_SoundLength, 1);
  Function_Add("audio_sound_get_gain", F_IdReal<ZQAL_GetGain, 0>, 1);
  Function_Add("audio_sound_get_pitch", F_IdReal<ZQAL_GetPitch, 1>, 1);
  Function_Add("audio_get_name", F_GetName, 1);
  Function_Add("audio_sound_set_track_position", F_SetTrackPosition, 2);
  Function_Add("audio_sound_get_track_position", F_IdReal<ZQAL_GetTrackPosition, 0>, 1);
  Function_Add("audio_sound_loop", F_IdSet<ZQAL_SetLoop, ArgGetBool>, 2);
  Function_Add("audio_sound_get_loop", F_SoundGetLoop, 1);
  Function_Add("audio_sound_loop_start", F_IdSet<ZQAL_SetLoopStart, ArgGetReal>, 2);
  Function_Add("audio_sound_get_loop_start", F_IdReal<ZQAL_GetLoopStart, 0>, 1);
  Function_Add("audio_sound_loop_end", F_IdSet<ZQAL_SetLoopEnd, ArgGetReal>, 2);
  Function_Add("audio_sound_get_loop_end", F_IdReal<ZQAL_GetLoopEnd, 0>, 1);
  Function_Add("audio_sound_get_listener_mask", F_GetListenerMask, 1);
  Function_Add("audio_sound_set_listener_mask", F_IdSet<SetListenerMask, ArgGetUint32>, 2);
  Function_Add("audio_create_sync_group", F_CreateSyncGroup, 1);
  Function_Add("audio_destroy_sync_group", F_SyncGroupCommand<ZQAL_SyncGroupDestroy>, 1);
  Function_Add("audio_play_in_sync_group", F_PlayInSyncGroup, 2);
  Function_Add("audio_start_sync_group", F_SyncGroupCommand<ZQAL_SyncGroupStart>, 1);
  Function_Add("audio_pause_sync_group", F_SyncGroupCommand<ZQAL_SyncGroupPause>, 1);
  Function_Add("audio_resume_sync_group", F_SyncGroupCommand<ZQAL_SyncGroupResume>, 1);
  Function_Add("audio_stop_sync_group", F_SyncGroupCommand<ZQAL_SyncGroupStop>, 1);
  Function_Add("audio_sync_group_get_track_pos", F_SyncGroupPosition, 1);
  Function_Add("audio_sync_group_debug", F_SyncGroupDebug, 1);
  Function_Add("audio_sync_group_is_playing", F_SyncGroupQuery<ZQAL_SyncGroupIsPlaying>, 1);
  Function_Add("audio_sync_group_is_paused", F_SyncGroupQuery<ZQAL_SyncGroupIsPaused>, 1);
  Function_Add("audio_group_load", F_GroupLoad, 1);
  Function_Add("audio_group_unload", F_GroupUnload, 1);
  Function_Add("audio_group_is_loaded", F_GroupIsLoaded, 1);
  Function_Add("audio_group_load_progress", F_GroupLoadProgress, 1);
  Function_Add("audio_group_name", F_GroupName, 1);
  Function_Add("audio_group_stop_all", F_GroupStopAll, 1);
  Function_Add("audio_group_set_gain", F_GroupSetGain, 3);
  Function_Add("audio_group_get_gain", F_GroupGetGain, 1);
  Function_Add("audio_group_get_assets", F_GroupGetAssets, 1);
  Function_Add("audio_sound_get_audio_group", F_SoundGetGroup, 1);
  InitBufferSoundFunctions();
  Function_Add("audio_create_stream", F_CreateStream, 1);
  Function_Add("audio_destroy_stream", F_DestroyStream, 1);
  Function_Add("audio_debug", F_Debug, 1);
  Function_Add("lin_to_db", F_LinToDb, 1);
  Function_Add("db_to_lin", F_DbToLin, 1);
}
