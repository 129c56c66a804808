/*
 * Reports on the console how a live rollback state and its replayed twin differ, first as raw
 * bytes and then as game values. The entry point at the end compares bytes, frame number and
 * length, rebuilds both instance sections as detached instances and, when the counts match,
 * compares them pairwise by position. From an instance the walk goes through its variables into
 * nested arrays and objects, growing a text path that names the place in each line it prints. One
 * set of visited addresses serves the whole report, so cycles end, and the detached instances have
 * to stay alive until the walk is over.
 */
#include "rollback/RollbackDiff.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/SequenceBase.h"
#include "library/buffer/IBuffer.h"
#include "rollback/RollbackFrameState.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runtime/objects/ObjectMaps.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

// Lowest byte first: 2C 01 followed by six zero bytes gives 44 + 256 = 300. The cast to 64 bits
// comes before the shift because a promoted byte is an int, too narrow for shifts of 32 and more.
// The caller must ensure that eight bytes are readable.
uint64_t ReadU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v |= uint64_t(p[k]) << (8 * k);
  return v;
}

// Different for floats: unordered or unequal.
bool FloatsDiffer(double a, double b) { return !(a == b); }

using Slots = std::vector<std::pair<int32_t, RValue*>>;
// Flattens a map so that two of them can be stepped through side by side, which ForEach alone
// can't do. The pairs hold pointers to the values, not copies, so the map must stay unchanged
// while they are used. A null map gives an empty list.
Slots SlotsOf(const CMemberMap* map) {
  Slots slots;
  if (map) map->ForEach([&](const CMemberMap::Element& e) { slots.emplace_back(e.key, e.value); });
  return slots;
}

// One report: the instance pair being compared and the objects already walked.
class StateDiff {
 public:
  // Entry for one pair, `a` live and `b` replayed. Position and name are stored first because the
  // helpers below print them; the name comes from the live side even when the object indices
  // differ.
  void Instances(int32_t position, const CInstance* a, const CInstance* b) {
    m_position = position;
    m_name = Object_GetName(a->m_objectIndex);
    Unsigned("m_Instflags", a->m_instFlags, b->m_instFlags);
    Int("i_objectindex", a->m_objectIndex, b->m_objectIndex);
    Int("i_spriteindex", a->m_spriteIndex, b->m_spriteIndex);
    Float("i_sequencePos", a->m_spriteSeqPos, b->m_spriteSeqPos);
    Float("i_lastSequencePos", a->m_spriteSeqPrevPos, b->m_spriteSeqPrevPos);
    Float("i_sequenceDir", a->m_spriteSeqSpeed, b->m_spriteSeqSpeed);
    Float("i_imageindex", a->m_imageIndex, b->m_imageIndex);
    Float("i_imagespeed", a->m_imageSpeed, b->m_imageSpeed);
    Float("i_imagescalex", a->m_imageXscale, b->m_imageXscale);
    Float("i_imagescaley", a->m_imageYscale, b->m_imageYscale);
    Float("i_imageangle", a->m_imageAngle, b->m_imageAngle);
    Float("i_imagealpha", a->m_imageAlpha, b->m_imageAlpha);
    Unsigned("i_imageblend", a->m_imageBlend, b->m_imageBlend);
    Int("i_maskindex", a->m_maskIndex, b->m_maskIndex);
    Float("i_depth", a->m_depth, b->m_depth);
    Float("i_x", a->m_x, b->m_x);
    Float("i_y", a->m_y, b->m_y);
    Float("i_xstart", a->m_xstart, b->m_xstart);
    Float("i_ystart", a->m_ystart, b->m_ystart);
    Float("i_xprevious", a->m_xprevious, b->m_xprevious);
    Float("i_yprevious", a->m_yprevious, b->m_yprevious);
    Float("i_direction", a->m_direction, b->m_direction);
    Float("i_speed", a->m_speed, b->m_speed);
    Float("i_friction", a->m_friction, b->m_friction);
    Float("i_gravitydir", a->m_gravityDirection, b->m_gravityDirection);
    Float("i_gravity", a->m_gravity, b->m_gravity);
    Float("i_hspeed", a->m_hspeed, b->m_hspeed);
    Float("i_vspeed", a->m_vspeed, b->m_vspeed);
    Float("i_bbox.left", a->m_bboxLeft, b->m_bboxLeft);
    Float("i_bbox.right", a->m_bboxRight, b->m_bboxRight);
    Float("i_bbox.top", a->m_bboxTop, b->m_bboxTop);
    Float("i_bbox.bottom", a->m_bboxBottom, b->m_bboxBottom);
    // This bit is also part of the flags compared at the top, so a difference here prints two
    // lines.
    Int("persistent", (a->m_instFlags & kInstPersistent) ? 1 : 0, (b->m_instFlags & kInstPersistent) ? 1 : 0);
    // The alarms share one path without an index, so a line tells that some alarm differs and its
    // two values, but not which alarm.
    for (int k = 0; k < kAlarmCount; ++k) Int("timer[]", a->m_alarms[k], b->m_alarms[k]);
    const InstancePathTimeline* pa = a->FindPathTimeline();
    const InstancePathTimeline* pb = b->FindPathTimeline();
    // Fields are compared when both sides have the block; a block on one side gets a line about
    // its existence, and none on either side counts as equal.
    if (pa && pb) {
      Int("pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
      Float("pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
      Float("pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
      Float("pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
      Float("pPath->i_pathscale", pa->pathScale, pb->pathScale);
      Float("pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
      Int("pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
      Float("pPath->i_pathxstart", pa->pathOriginX, pb->pathOriginX);
      Float("pPath->i_pathystart", pa->pathOriginY, pb->pathOriginY);
      Int("pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
      Float("pPath->i_timelineprevposition", pa->timelinePrevious, pb->timelinePrevious);
      Float("pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
      Float("pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
    } else if (pa || pb) {
      OutputConsole.Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", position, pa ? 1 : 0,
                           pb ? 1 : 0);
    }
    Int("m_nMouseOver", a->m_unnamed16, b->m_unnamed16);
    Float("i_lastImageNumber", a->m_lastFrameCount, b->m_lastFrameCount);
    if (a->m_pMembers && b->m_pMembers)
      VariableMaps("varMap", a->m_pMembers, b->m_pMembers);
    else if (a->m_pMembers || b->m_pMembers)
      OutputConsole.Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", position,
                           a->m_pMembers ? 1u : 0u, b->m_pMembers ? 1u : 0u);
  }

 private:
  void Unsigned(const std::string& path, uint32_t a, uint32_t b) {
    if (a != b) OutputConsole.Output("Instance %d (%s) diff in %s: %u %u\n", m_position, m_name, path.c_str(), a, b);
  }
  void Int(const std::string& path, int32_t a, int32_t b) {
    if (a != b) OutputConsole.Output("Instance %d (%s) diff in %s: %d %d\n", m_position, m_name, path.c_str(), a, b);
  }
  // Equality is exact, with no tolerance. NaN differs from everything, itself included, while 0.0
  // and -0.0 are equal. Since %f prints six decimals, 1.0 and 1.0000001 give a line that shows
  // 1.000000 twice.
  void Float(const std::string& path, double a, double b) {
    if (FloatsDiffer(a, b))
      OutputConsole.Output("Instance %d (%s) diff in %s: %f %f\n", m_position, m_name, path.c_str(), a, b);
  }
  // A null text and an empty one count as equal, and null is never passed on to strcmp or the
  // format.
  void Text(const std::string& path, const char* a, const char* b) {
    if (std::strcmp(a ? a : "", b ? b : "") != 0)
      OutputConsole.Output("Instance %d (%s) diff in %s: %s %s\n", m_position, m_name, path.c_str(), a ? a : "",
                           b ? b : "");
  }

  // Pairs entries by their place in the iteration, not by looking up keys. With live ids 1, 2, 3
  // and replayed 1, 3, the values of 1 are compared, then ids 2 and 3 are reported as a mismatch,
  // then the element counts.
  void VariableMaps(const std::string& path, const CMemberMap* a, const CMemberMap* b) {
    const Slots sa = SlotsOf(a), sb = SlotsOf(b);
    // Nothing is said when the live map is empty: there is no live variable to name.
    if (sa.empty()) return;
    // Declared outside the loop because the check after it needs the place where the walk stopped.
    size_t k = 0;
    for (; k < sa.size() && k < sb.size(); ++k) {
      const char* name = Code_Variable_GetName(sa[k].first);
      const std::string variable = path + "." + (name ? name : "");
      if (sa[k].first == sb[k].first)
        Values(variable, sa[k].second, sb[k].second);
      else
        OutputConsole.Output("Instance %d (%s) diff in variable ids %s: %d %d\n", m_position, m_name,
                             variable.c_str(), sa[k].first, sb[k].first);
    }
    // Here k is the smaller of the two sizes, so when they differ exactly one of the printed flags
    // is 1: that of the side with entries left over.
    if (sa.size() != sb.size())
      OutputConsole.Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                           m_position, k < sa.size() ? 1u : 0u, k < sb.size() ? 1u : 0u);
  }

  // Arrays and objects are walked once: a second reference to the same one says nothing more.
  static const void* Walked(const RValue* v) {
    // The address serves as the identity of an array or object. Other kinds, and null pointers,
    // give null and so never enter the visited set.
    const uint32_t kind = RValue_GetKind(v);
    return kind == VALUE_ARRAY || kind == VALUE_OBJECT ? v->m_ptr : nullptr;
  }

  // Compares two values and descends into arrays and objects; Arrays, Objects and VariableMaps all
  // come back here, so the checks before the switch guard the whole recursion.
  void Values(const std::string& path, const RValue* a, const RValue* b) {
    if (!a || !b) return;
    // Doesn't return: the live kind still picks the comparison below. A live real 3 against a
    // replayed string prints the kinds and then 3.000000 against 0.000000.
    if (a->m_kind != b->m_kind)
      OutputConsole.Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", m_position, m_name, path.c_str(),
                           static_cast<int32_t>(a->m_kind), static_cast<int32_t>(b->m_kind));
    const void* wa = Walked(a);
    const void* wb = Walked(b);
    if (wa && wa == wb) return;  // one object of the game both states refer to (an instance)
    // Both inserts must run, so they are separate statements rather than one short-circuited
    // condition. Marking happens before the descent, which is what stops an object that contains
    // itself from recursing forever.
    const bool seenA = wa && !m_seen.insert(wa).second;
    const bool seenB = wb && !m_seen.insert(wb).second;
    if (seenA && seenB) return;
    // Catches sharing that changed. If the live array holds X twice and the replayed one holds Y
    // and Z, the first pair is new on both sides; at the second, X is known and Z is not, so this
    // line is printed and Z is not walked.
    if (seenA != seenB) {
      OutputConsole.Output(
          "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
          m_position, m_name, seenA ? 1u : 0u, seenB ? 1u : 0u);
      return;
    }
    const uint32_t kindB = RValue_GetKind(b);
    switch (RValue_GetKind(a)) {
      // Reals are narrowed to float first, so differences below float precision stay silent:
      // 16777217 and 16777216 both become 16777216 and count as equal.
      case VALUE_REAL:
        Float(path, static_cast<float>(a->m_real), static_cast<float>(kindB == VALUE_REAL ? b->m_real : 0.0));
        return;
      case VALUE_STRING:
        // Against another kind the live text stands against an empty one.
        Text(path, a->m_pString ? a->m_pString->m_text : "",
             kindB == VALUE_STRING && b->m_pString ? b->m_pString->m_text : "");
        return;
      // A replayed value of another kind is passed as null, so its payload is never read as an
      // array pointer; objects are handled the same way.
      case VALUE_ARRAY:
        Arrays(path, a->m_pArray, kindB == VALUE_ARRAY ? b->m_pArray : nullptr);
        return;
      // The test is on the raw bits and the output is unsigned, so an int64 of -5 prints as
      // 18446744073709551611 where unsigned long has 64 bits.
      case VALUE_PTR:
      case VALUE_INT64:
      case VALUE_REF:
        if (a->m_bits != b->m_bits)
          OutputConsole.Output("Instance %d (%s) diff in %s: %lu %lu\n", m_position, m_name, path.c_str(),
                               static_cast<unsigned long>(a->m_bits), static_cast<unsigned long>(b->m_bits));
        return;
      // These carry nothing to compare; a replayed value of another kind has already been reported
      // above.
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        return;
      case VALUE_OBJECT:
        Objects(path, a->m_pObj, kindB == VALUE_OBJECT ? b->m_pObj : nullptr);
        return;
      case VALUE_INT32:
        Int(path, a->m_i32, b->m_i32);
        return;
      case VALUE_BOOL:
        Int(path, static_cast<int32_t>(a->m_real), static_cast<int32_t>(b->m_real));
        return;
      // A live kind without a case raises a runtime error instead of passing silently as equal.
      default:
        ReportRuntimeError("Type unknown\n");
        return;
    }
  }

  void Arrays(const std::string& path, const RefArray* a, const RefArray* b) {
    if (!a && !b) return;
    if (!a || !b) {
      OutputConsole.Output("Instance %d (%s) diff in %s arrays: %d %d\n", m_position, m_name, path.c_str(), a ? 1 : 0,
                           b ? 1 : 0);
      return;
    }
    // Different lengths end the comparison here, so no elements are reported; the loop below
    // relies on both arrays having the same length.
    if (a->Length() != b->Length()) {
      OutputConsole.Output("Instance %d (%s) diff in %s array lengths: %d %d\n", m_position, m_name, path.c_str(),
                           a->Length(), b->Length());
      return;
    }
    for (int32_t k = 0; k < a->Length(); ++k)
      Values(path + "[" + std::to_string(k) + "]", a->At(k), b->At(k));
  }

  // Compares what is particular to the object's kind first, then the members that any object may
  // have. For a member hp of a struct held in the variable outer, the path grows to
  // varMap.outer.varMap.hp.
  void Objects(const std::string& path, const ZQObjectBase* a, const ZQObjectBase* b) {
    if (!a || !b) {
      if (a || b)
        OutputConsole.Output("Instance %d (%s) diff in %s ojbs: %d %d\n", m_position, m_name, path.c_str(), a ? 1 : 0,
                             b ? 1 : 0);
      return;
    }
    // The downcasts in the other branches are valid because both kinds are known to be equal by
    // then. When they differ, the kind-specific part is skipped but the members are still
    // compared.
    if (a->m_kind != b->m_kind) {
      OutputConsole.Output("Instance %d (%s) diff in %s kind: %u %u\n", m_position, m_name, path.c_str(),
                           static_cast<uint32_t>(a->m_kind), static_cast<uint32_t>(b->m_kind));
    } else if (a->m_kind == OBJECT_KIND_SCRIPTREF) {
      // Going through Values keeps the visited check in force, so a method bound to the very
      // object that holds it ends there.
      Values(path, &static_cast<const CScriptRef*>(a)->m_boundSelf, &static_cast<const CScriptRef*>(b)->m_boundSelf);
    } else if (a->m_kind == kObjectKindAnimCurve) {
      Curves(path, static_cast<const CAnimCurve*>(a), static_cast<const CAnimCurve*>(b));
    } else if (a->m_kind == kObjectKindCurveChannel) {
      Channels(path, static_cast<const CAnimCurveChannel*>(a), static_cast<const CAnimCurveChannel*>(b));
    } else if (a->m_kind == kObjectKindCurvePoint) {
      Points(path, static_cast<const CCurvePoint*>(a), static_cast<const CCurvePoint*>(b));
    }
    if (a->m_pMembers && b->m_pMembers)
      VariableMaps(path + ".varMap", a->m_pMembers, b->m_pMembers);
    else if (a->m_pMembers || b->m_pMembers)
      OutputConsole.Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", m_position, m_name, path.c_str(),
                           a->m_pMembers ? 1u : 0u, b->m_pMembers ? 1u : 0u);
  }

  // Name, channel count and origin flag are printed under the same path, so the values and their
  // order are what tell these lines apart.
  void Curves(const std::string& path, const CAnimCurve* a, const CAnimCurve* b) {
    Text(path, a->m_name, b->m_name);
    Int(path, a->m_channelCount, b->m_channelCount);
    Int(path, a->m_fromGameData ? 1 : 0, b->m_fromGameData ? 1 : 0);
    // The loop pairs channels by index up to the live count, so it may run only when both counts
    // agree.
    if (a->m_channelCount != b->m_channelCount) return;
    for (int32_t k = 0; k < a->m_channelCount; ++k) {
      // The channel table may be null although the count is not zero. A channel missing on either
      // side is passed over without a line.
      const CAnimCurveChannel* ca = a->m_pChannels ? a->m_pChannels[k] : nullptr;
      const CAnimCurveChannel* cb = b->m_pChannels ? b->m_pChannels[k] : nullptr;
      if (ca && cb) Channels(path + ".channels[" + std::to_string(k) + "]", ca, cb);
    }
  }

  // Reached from a curve or directly from a value holding a channel. As in Curves, the fields
  // share one path, and the points are compared only when their counts match.
  void Channels(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b) {
    Text(path, a->m_name, b->m_name);
    Int(path, a->m_type, b->m_type);
    Int(path, a->m_iterations, b->m_iterations);
    Int(path, a->m_pointCount, b->m_pointCount);
    if (a->m_pointCount != b->m_pointCount) return;
    for (int32_t k = 0; k < a->m_pointCount; ++k) {
      const CCurvePoint* pa = a->m_pPoints ? a->m_pPoints[k] : nullptr;
      const CCurvePoint* pb = b->m_pPoints ? b->m_pPoints[k] : nullptr;
      if (pa && pb) Points(path + ".points[" + std::to_string(k) + "]", pa, pb);
    }
  }

  // The six coordinates share one path too; a line gives the two numbers but not the coordinate
  // they belong to.
  void Points(const std::string& path, const CCurvePoint* a, const CCurvePoint* b) {
    Float(path, a->m_x, b->m_x);
    Float(path, a->m_y, b->m_y);
    Float(path, a->m_beforeX, b->m_beforeX);
    Float(path, a->m_beforeY, b->m_beforeY);
    Float(path, a->m_afterX, b->m_afterX);
    Float(path, a->m_afterY, b->m_afterY);
  }

  // Context for the printed lines, set by Instances before any comparison and unchanged during the
  // descent.
  int32_t m_position = 0;
  const char* m_name = "";
  // Addresses from both states, kept from one instance to the next: an object shared by two
  // instances is walked with the first. They are bare addresses, so memory freed and reused during
  // the walk could be mistaken for something already visited.
  std::unordered_set<const void*> m_seen;
};

// The instance section of a state into detached instances; false when it does not read whole.
bool ReadInstances(const uint8_t* state, int32_t size, std::vector<CInstance*>* out) {
  // Also covers a null state, which the caller passes with size 0, before the pointer is used.
  if (size < kRollbackStateHeaderBytes) return false;
  std::vector<uint8_t> bytes(state, state + size);  // the buffer wraps bytes it may write
  Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1, false);
  // Starts four bytes before the end of the header, because the instance reader takes up those
  // last header bytes itself.
  buffer.m_position = kRollbackStateHeaderBytes - 4;
  return Rollback_ReadDetachedInstances(&buffer, out);
}

}  // namespace

// Either state may be null or have a size of zero or less; both cases are treated as an empty
// state.
void Rollback_DiffStates(const uint8_t* live, int32_t liveSize, const uint8_t* replayed, int32_t replayedSize) {
  OutputConsole.Output("============= Diff =============\n");
  const int32_t na = live && liveSize > 0 ? liveSize : 0;
  const int32_t nb = replayed && replayedSize > 0 ? replayedSize : 0;
  const int32_t smaller = na < nb ? na : nb;
  // Stops at the end of the shorter state when no byte differs. With 10 and 12 bytes and an equal
  // start, position 10 is printed and the length line below explains it; for identical states it
  // is their common length.
  int32_t at = 0;
  while (at < smaller && live[at] == replayed[at]) ++at;
  OutputConsole.Output("Diff at byte position %d\n", at);
  // A state too short for its header has no frame to show; it reads as frame 0.
  const uint64_t frameA = na >= 8 ? ReadU64(live) : 0;
  const uint64_t frameB = nb >= 8 ? ReadU64(replayed) : 0;
  if (frameA != frameB)
    OutputConsole.Output("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(frameA),
                         static_cast<unsigned long long>(frameB));
  if (na != nb) OutputConsole.Output("Diff in state len: base: %d rollback: %d\n", na, nb);
  // A failed read is reported but doesn't end the report; the lists are compared as they stand.
  std::vector<CInstance*> ia, ib;
  if (!ReadInstances(live, na, &ia)) OutputConsole.Output("Couldn't deserialize orig instances\n");
  if (!ReadInstances(replayed, nb, &ib)) OutputConsole.Output("Couldn't deserialize rollback instances\n");
  // Instances are paired by position alone, so with unequal counts the pairs would be meaningless
  // and just the counts are printed.
  if (ia.size() != ib.size()) {
    OutputConsole.Output("Diff in number of instances: %d != %d\n", static_cast<int32_t>(ia.size()),
                         static_cast<int32_t>(ib.size()));
  } else {
    // One object for all pairs, so that its visited set spans the whole state.
    StateDiff diff;
    for (size_t k = 0; k < ia.size(); ++k) diff.Instances(static_cast<int32_t>(k), ia[k], ib[k]);
  }
  // Released after the walk, since the comparison and its visited set refer to memory of these
  // instances, and on every path that returns normally, whether or not the reads succeeded.
  Rollback_FreeDetachedInstances(&ia);
  Rollback_FreeDetachedInstances(&ib);
  OutputConsole.Output("=========== End Diff ===========\n");
}
