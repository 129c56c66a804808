// Script properties of sequences, keyframe stores and sequence instances.
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequencePropertyArgs.h"
#include "library/AsyncRequests.h"
#include "script/RuntimeError.h"

namespace {

using namespace seqprop;

// Binds sequences, keyframe stores and sequence instances to the properties that scripts read and
// write. Sequences and instances each take a table of getter and setter pairs and share one
// prototype variable per class, while a keyframe store gets its single property added to the
// object itself. A getter or setter first tests for an index, then converts the value and passes
// it to the sequence code or reads a field. List properties go through the shared list helpers,
// which check a whole array before anything is replaced.
ZQObjectBase* g_sequencePrototype = nullptr;
ZQObjectBase* g_instancePrototype = nullptr;

CSequence* Seq(CInstance* self) { return SequenceProperty_Self<CSequence>(self); }
CSequenceInstance* Inst(CInstance* self) { return SequenceProperty_Self<CSequenceInstance>(self); }

// Pattern of the simple setters: args[0] is the new value and args[1] the index, hence the 1
// passed to CheckPlain. An indexed write is reported and changes nothing, and result is returned
// untouched.
RValue* SetLoopMode(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) Sequence_SetLoopMode(Seq(self), RValueToInt32(args[0]));
  return result;
}

RValue* SetSpeedType(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) Sequence_SetPlaybackSpeedType(Seq(self), RValueToInt32(args[0]));
  return result;
}

RValue* SetLength(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) Sequence_SetLength(Seq(self), RValueToReal(args[0]));
  return result;
}

RValue* SetSequenceVolume(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) Sequence_SetVolume(Seq(self), RValueToReal(args[0]));
  return result;
}

// The object list and its count are taken from the store on each read, so a script sees the
// keyframes as they are at that moment.
void GetStoreKeyframes(RValue* result, int argc, RValue** args, IKeyframeStore* store) {
  SequenceProperty_GetList(result, argc, args, store->KeyframeObjects(), store->GetKeyframeCount(), kIndexOutOfRange);
}

template <auto M>
RValue* GetEventStore(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // Only plain reads pass this test, so the list read below builds the whole array. The store's
  // own keyframes property has no such test and also accepts an index.
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  IKeyframeStore* store = Seq(self)->*M;
  // A missing store reads as -1 instead of an array. The old result is released first because the
  // number overwrites it.
  if (!store) {
    RValue_Destroy(result);
    RValue_SetReal(result, -1);
    return result;
  }
  GetStoreKeyframes(result, argc, args, store);
  return result;
}

template <auto M>
RValue* SetEventStore(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "keyframes")) return result;
  IKeyframeStore* store = Seq(self)->*M;
  // Reading a missing store is tolerated, but a write has nowhere to put the keyframes and is
  // reported.
  if (!store) {
    ReportRuntimeError("Sequence data is corrupted");
    return result;
  }
  SequenceProperty_SetKeyframes(store, args[0]);
  return result;
}

// An indexed read such as tracks[1] walks the sibling chain from the first track and returns the
// second object; a plain read returns all of them in chain order.
RValue* GetTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  SequenceProperty_GetTrackList(result, argc, args, Seq(self)->m_pFirstTrack);
  return result;
}

RValue* SetTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "tracks")) return result;
  std::vector<ZQObjectBase*> items;
  // The sequence is touched only after each entry has proved to be a track, so one bad entry
  // leaves the old tracks in place. An empty array passes the check and reaches the setter as an
  // empty list.
  if (SequenceProperty_TrackArray(args[0], items)) Sequence_SetTracks(Seq(self), items);
  return result;
}

// Each row holds a name, a getter and a setter. Fields with a setter function of their own go
// through the sequence code; the others are written straight into the member by the SetFloat or
// SetText template.
const NativeClassMethod kSequenceProperties[] = {
    {"name", GetText<&CSequence::m_name>, SetText<&CSequence::m_name>},
    {"loopmode", GetNumber<&CSequence::m_loopmode>, SetLoopMode},
    {"playbackSpeed", GetNumber<&CSequence::m_playbackSpeed>, SetFloat<&CSequence::m_playbackSpeed>},
    {"playbackSpeedType", GetNumber<&CSequence::m_playbackSpeedType>, SetSpeedType},
    {"length", GetNumber<&CSequence::m_length>, SetLength},
    {"xorigin", GetNumber<&CSequence::m_xorigin>, SetFloat<&CSequence::m_xorigin>},
    {"yorigin", GetNumber<&CSequence::m_yorigin>, SetFloat<&CSequence::m_yorigin>},
    {"volume", GetNumber<&CSequence::m_volume>, SetSequenceVolume},
    {"messageEventKeyframes", GetEventStore<&CSequence::m_pMessageEvents>, SetEventStore<&CSequence::m_pMessageEvents>},
    {"momentKeyframes", GetEventStore<&CSequence::m_pMoments>, SetEventStore<&CSequence::m_pMoments>},
    {"tracks", GetTracks, SetTracks},
};

// ---------------------------------------------------------------- keyframe store

RValue* Store_GetKeyframes(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  GetStoreKeyframes(result, argc, args, SequenceProperty_Self<IKeyframeStore>(self));
  return result;
}

RValue* Store_SetKeyframes(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckWholeWrite(argc, args, "keyframes"))
    SequenceProperty_SetKeyframes(SequenceProperty_Self<IKeyframeStore>(self), args[0]);
  return result;
}

// ---------------------------------------------------------------- instance

RValue* Inst_GetSequence(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  CSequenceInstance* inst = Inst(self);
  // The slot is released once, before either branch writes to it. If the manager finds no sequence
  // for the stored number, the script gets the number itself instead of an object.
  RValue_Destroy(result);
  if (CSequence* seq = CSequenceManager::GetSequence(inst->m_sequence))
    SequenceProperty_SetObject(result, seq);
  else
    RValue_SetReal(result, inst->m_sequence);
  return result;
}

// Accepts a sequence object or a number to look up. Each bad value writes a console line and
// returns before the switch, so the instance keeps its current sequence and no runtime error is
// raised.
RValue* Inst_SetSequence(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  const RValue* v = args[0];
  CSequence* seq = nullptr;
  if (RValue_GetKind(v) == VALUE_OBJECT) {
    ZQObjectBase* o = v->m_pObj;
    // The null test must come before the kind test, which reads through the pointer.
    if (!o) {
      SequenceProperty_Console("sequence property - invalid sequence specified\n");
      return result;
    }
    if (o->m_kind != kObjectKindSequence) {
      SequenceProperty_Console("sequence property - specified object is not a sequence\n");
      return result;
    }
    // The cast is valid only because the kind was compared just above.
    seq = static_cast<CSequence*>(o);
  } else {
    seq = CSequenceManager::GetSequence(RValueToInt32(v));
    if (!seq) {
      SequenceProperty_Console("sequence property - specified sequence does not exist\n");
      return result;
    }
  }
  SequenceInstance_SetSequence(Inst(self), seq);
  return result;
}

RValue* Inst_SetHead(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceInstance_SetHead(Inst(self), RValueToReal(args[0]));
  return result;
}

RValue* Inst_SetDirection(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceInstance_SetDirection(Inst(self), RValueToReal(args[0]));
  return result;
}

RValue* Inst_SetVolume(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) SequenceInstance_SetVolume(Inst(self), RValueToReal(args[0]));
  return result;
}

// The node list is collected anew on each read, even for a single index, so an index refers to the
// order at that moment. A script that walks the list should read the array once instead of
// indexing the property in a loop.
RValue* Inst_GetActiveTracks(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  std::vector<ZQObjectBase*> nodes;
  SequenceInstance_ActiveTracks(Inst(self), nodes);
  SequenceProperty_GetList(result, argc, args, nodes.data(), static_cast<int32_t>(nodes.size()), kIndexOutOfRange);
  return result;
}

RValue* Inst_GetElementId(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  RValue_Destroy(result);
  // The -1 is written before the index test, so a refused indexed read answers -1 here, where the
  // other plain getters leave result as it was.
  RValue_SetReal(result, -1);
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  RValue_SetReal(result, SequenceInstance_FindElementId(Inst(self)));
  return result;
}

// The instance is not used: the value is the same whichever instance a script reads it from. The
// same holds for event_data below.
RValue* Inst_GetAsyncLoad(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Async_GetLoadMap());
  return result;
}

RValue* Inst_GetEventData(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, SequenceInstance_EventData());
  return result;
}

// Six rows have a null setter: paused, finished and the four after them offer a getter only.
const NativeClassMethod kInstanceProperties[] = {
    {"sequence", Inst_GetSequence, Inst_SetSequence},
    {"headPosition", GetNumber<&CSequenceInstance::m_headPosition>, Inst_SetHead},
    {"headDirection", GetNumber<&CSequenceInstance::m_headDirection>, Inst_SetDirection},
    {"speedScale", GetNumber<&CSequenceInstance::m_speedScale>, SetFloat<&CSequenceInstance::m_speedScale>},
    {"volume", GetNumber<&CSequenceInstance::m_volume>, Inst_SetVolume},
    {"paused", GetNumber<&CSequenceInstance::m_paused>, nullptr},
    {"finished", GetNumber<&CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", Inst_GetActiveTracks, nullptr},
    {"elementID", Inst_GetElementId, nullptr},
    {"async_load", Inst_GetAsyncLoad, nullptr},
    {"event_data", Inst_GetEventData, nullptr},
};

}  // namespace

// The last argument is the number of rows in the table, here 11, and has to change together with
// it. The prototype variable is passed by address, so all sequences use the same one.
void Sequence_BindScriptClass(CSequence* seq) {
  seq->SetupNativeClass(&g_sequencePrototype, "Sequence", "SequencePrototype", kSequenceProperties, 11);
}

void SequenceInstance_BindScriptClass(CSequenceInstance* inst) {
  inst->SetupNativeClass(&g_instancePrototype, "SequenceInstance", "SequenceInstancePrototype", kInstanceProperties,
                         11);
}

void SequenceKeyframeStore_BindScriptClass(IKeyframeStore* store) {
  store->m_className = "SequenceKeyframeStore";
  ZQObjectBase** plain = ZQObject_PlainStructPrototypeVariable();
  // The plain struct prototype is used if its variable is already filled, otherwise the standard
  // object prototype. Stores therefore have no prototype variable of their own in this code.
  ZQObjectBase::SetPrototype(store, *plain ? *plain : ZQObject_StandardObjectPrototype());
  // With no table behind it, the property object is created and added for each store that is
  // bound.
  store->AddObject("keyframes", CreatePropertyObject(nullptr, Store_GetKeyframes, Store_SetKeyframes), 0);
}
