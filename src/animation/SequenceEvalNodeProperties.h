/*
 * Gives scripts named access to the fields of an evaluation node. Getter and setter templates are
 * stamped out per member pointer, kTable pairs them with property names, and
 * SequenceEvalNode_BindScriptClass hands the table to the node's class setup. Setters write
 * straight into the node: transform setters also rebuild its local matrix, while matrix, colour
 * and text setters raise set-mask bits, which child nodes consult when they inherit. The next
 * parameter evaluation of the node clears that mask and overwrites the fields its sub-tracks
 * drive.
 */
#pragma once
// Script properties of evaluation nodes ("SequenceEvalNode"), written over the node fields by
// name so that the node class binds them from its constructor:
//   SequenceEvalNode_BindScriptClass(this);
// and installs the list reader of instances' `activeTracks`:
//   SequenceProperty_SetNodeLister(SequenceEvalNode_ListSiblings<TrackEvalNode>);
// Include only where the node class is defined.
#include <cstdint>
#include <vector>

#include "animation/Sequence.h"
#include "animation/SequencePropertyArgs.h"
#include "script/RuntimeError.h"

namespace seqnode {

using namespace seqprop;

// Set-mask bits written by the matrix and colour setters.
constexpr uint32_t kMatrixBits = 0xC100;  // rotation, position, scale
// The masks must agree with ParamBit of the matching parameter kind: 0x400 is 1 << 10, blend
// multiply, and 0x200 is 1 << 9, blend add.
constexpr uint32_t kBlendMultiplyBit = 0x400;
constexpr uint32_t kBlendAddBit = 0x200;
// One bit stands for both frame sizes, so writing either marks the pair as set and a child without
// its own frame size copies both.
constexpr uint32_t kFrameSizeBit = 1u << 20;
constexpr uint32_t kCharacterSpacingBit = 1u << 21;
constexpr uint32_t kLineSpacingBit = 1u << 22;
constexpr uint32_t kParagraphSpacingBit = 1u << 23;

template <class Node>
Node* Self(CInstance* self) {
  return SequenceProperty_Self<Node>(self);
}

template <class Node>
std::vector<ZQObjectBase*> Siblings(Node* first) {
  // Follows m_pNext from the given node, so the result keeps the chain's order; a null first node
  // gives an empty list.
  std::vector<ZQObjectBase*> out;
  for (Node* n = first; n; n = n->m_pNext) out.push_back(n);
  return out;
}

// A transform field: stored as float, then the matrix is rebuilt; `flag` goes to the
// other-flags word.
template <auto M, uint32_t flag>
RValue* SetTransform(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  auto* node = SequenceProperty_Self<Class<M>>(self);
  node->*M = static_cast<float>(RValueToReal(args[0]));
  // The flag is 1 for xorigin and 2 for yorigin, the origin bits of EvalNodeFlags; the other
  // transform fields pass 0 and change nothing here.
  node->otherFlags |= flag;
  // The rebuild starts from identity and uses only the fields, so elements a script wrote through
  // the matrix property are lost.
  node->BuildLocalMatrix();
  return result;
}

template <auto M, uint32_t flag>
RValue* SetPlain(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  auto* node = SequenceProperty_Self<Class<M>>(self);
  node->*M = static_cast<float>(RValueToReal(args[0]));
  // Table rows pass 4 for imagespeed and 8 for imageindex, matching the node's flag values; gain,
  // pitch and falloff pass 0.
  node->otherFlags |= flag;
  return result;
}

template <class Node>
RValue* GetMatrix(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  Node* node = Self<Node>(self);
  int32_t index = SequenceProperty_Index(argc, args, 0);
  // Without an index the script gets all 16 elements as a new array of reals; with one it gets
  // that single element.
  if (index == kPropertyPlainAccess) {
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = node->matrix[i];
    SequenceProperty_SetRealArray(result, m, 16);
  } else if (index < 0 || index > 15) {
    ReportRuntimeError("trying to access index %d from an array with 16 elements", index);
  } else {
    // The old content of the result is released before a plain number is put over it.
    RValue_Destroy(result);
    RValue_SetReal(result, node->matrix[index]);
  }
  return result;
}

template <class Node>
RValue* SetMatrix(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  Node* node = Self<Node>(self);
  int32_t index = SequenceProperty_Index(argc, args, 1);
  if (index == kPropertyPlainAccess) {
    // The array is checked as a whole before the first write, so a rejected one leaves the matrix
    // as it was.
    const RValue* e = SequenceProperty_FixedArray(args[0], 16);
    if (!e) {
      ReportRuntimeError("Invalid array passed to matrix property");
      return result;
    }
    for (int i = 0; i < 16; ++i) node->matrix[i] = static_cast<float>(RValueToReal(&e[i]));
  } else if (index < 0 || index > 15) {
    ReportRuntimeError("Trying to access index %d from an array with 16 elements", index);
    return result;
  } else {
    node->matrix[index] = static_cast<float>(RValueToReal(args[0]));
  }
  // Raised for a single element as well as for a whole array. The elements stay until
  // BuildLocalMatrix next runs on this node.
  node->setMask |= kMatrixBits;
  return result;
}

// Colours read and write as [alpha, red, green, blue]; nodes store red, green, blue, alpha.
constexpr int kScriptToNode[4] = {3, 0, 1, 2};

template <auto M>
RValue* GetColour(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  const float* c = SequenceProperty_Self<Class<M>>(self)->*M;
  int32_t index = SequenceProperty_Index(argc, args, 0);
  if (index == kPropertyPlainAccess) {
    double parts[4];
    // Script index 0, alpha, reads slot 3 of the node, and index 1, red, reads slot 0.
    for (int i = 0; i < 4; ++i) parts[i] = c[kScriptToNode[i]];
    SequenceProperty_SetRealArray(result, parts, 4);
  } else if (index < 0 || index > 3) {
    ReportRuntimeError("trying to access index %d from an array with 4 elements", index);
  } else {
    RValue_Destroy(result);
    RValue_SetReal(result, c[kScriptToNode[index]]);
  }
  return result;
}

template <auto M, uint32_t bit>
RValue* SetColour(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  auto* node = SequenceProperty_Self<Class<M>>(self);
  // Points into the node itself, so the writes below take effect at once.
  float* c = node->*M;
  int32_t index = SequenceProperty_Index(argc, args, 1);
  if (index != kPropertyPlainAccess) {
    if (index < 0 || index > 3) {
      ReportRuntimeError("Trying to access index %d from an array with 4 elements", index);
      return result;
    }
    c[kScriptToNode[index]] = static_cast<float>(RValueToReal(args[0]));
    return result;
  }
  // A whole-colour write takes either an array of four numbers, stored as given, or one packed
  // number whose bytes are scaled to 0 to 1.
  if (RValue_GetKind(args[0]) == VALUE_ARRAY) {
    const RValue* e = SequenceProperty_FixedArray(args[0], 4);
    if (!e) {
      ReportRuntimeError(bit == kBlendMultiplyBit ? "Invalid array passed to colorMultiply property"
                                                  : "Invalid array passed to colorAdd property");
      return result;
    }
    for (int i = 0; i < 4; ++i) c[kScriptToNode[i]] = static_cast<float>(RValueToReal(&e[i]));
  } else {
    // Alpha in bits 24-31, then red, green and blue down to bits 0-7.
    auto word = static_cast<uint32_t>(RValueToInt32(args[0]));
    // For example 0x80FF0000 gives alpha 128/255, about 0.5, red 1, and green and blue 0.
    c[3] = static_cast<float>((word >> 24) & 0xFF) / 255.0f;
    c[0] = static_cast<float>((word >> 16) & 0xFF) / 255.0f;
    c[1] = static_cast<float>((word >> 8) & 0xFF) / 255.0f;
    c[2] = static_cast<float>(word & 0xFF) / 255.0f;
  }
  node->setMask |= bit;
  return result;
}

// A value that means something for one track type only; `preset` otherwise.
template <auto M, int32_t type, int preset>
RValue* GetTyped(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  RValue_Destroy(result);
  // The preset goes in first, so each way out below leaves a valid number in the result, whether
  // the access is refused, the node has no track or its type differs.
  RValue_SetReal(result, preset);
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  auto* node = SequenceProperty_Self<Class<M>>(self);
  if (node->m_pTrack && node->m_pTrack->m_type == type) RValue_SetReal(result, static_cast<double>(node->*M));
  return result;
}

template <class Node>
RValue* GetNestedSequence(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  RValue_Destroy(result);
  // Reads as -1 until a sequence track with a nested sequence is confirmed, as GetTyped does with
  // its presets.
  RValue_SetReal(result, -1);
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  Node* node = Self<Node>(self);
  if (node->m_pTrack && node->m_pTrack->m_type == kTrackSequence && node->sequence)
    SequenceProperty_SetObject(result, node->sequence);
  return result;
}

template <auto M, uint32_t bit>
RValue* SetText(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 1)) return result;
  auto* node = SequenceProperty_Self<Class<M>>(self);
  // On a node without a text track the write is dropped without an error, and the mask stays
  // unchanged.
  if (!node->m_pTrack || node->m_pTrack->m_type != kTrackText) return result;
  node->*M = static_cast<float>(RValueToReal(args[0]));
  node->setMask |= bit;
  return result;
}

template <auto M>
RValue* GetLink(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // An indexed access that fails the check leaves the result untouched.
  if (SequenceProperty_CheckPlain(argc, args, 0)) SequenceProperty_SetObject(result, SequenceProperty_Self<Class<M>>(self)->*M);
  return result;
}

template <class Node>
RValue* GetChildren(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The child chain is walked again at each read, even when the script asks for one index, so the
  // list follows the tree as it stands.
  std::vector<ZQObjectBase*> nodes = Siblings(Self<Node>(self)->m_pFirstChild);
  SequenceProperty_GetList(result, argc, args, nodes.data(), static_cast<int32_t>(nodes.size()), kIndexOutOfRange);
  return result;
}

// A null setter marks a property without a write path. Both spellings of the colour names share
// the same accessors. The literal flags 1, 2, 4 and 8 must stay equal to EvalNodeFlags, and the
// number of rows must match the count passed in SequenceEvalNode_BindScriptClass.
template <class N>
const NativeClassMethod kTable[] = {
    {"posx", GetNumber<&N::posx>, SetTransform<&N::posx, 0>},
    {"posy", GetNumber<&N::posy>, SetTransform<&N::posy, 0>},
    {"rotation", GetNumber<&N::rotation>, SetTransform<&N::rotation, 0>},
    {"scalex", GetNumber<&N::scalex>, SetTransform<&N::scalex, 0>},
    {"scaley", GetNumber<&N::scaley>, SetTransform<&N::scaley, 0>},
    {"xorigin", GetNumber<&N::xorigin>, SetTransform<&N::xorigin, 1>},
    {"yorigin", GetNumber<&N::yorigin>, SetTransform<&N::yorigin, 2>},
    {"gain", GetNumber<&N::gain>, SetPlain<&N::gain, 0>},
    {"pitch", GetNumber<&N::pitch>, SetPlain<&N::pitch, 0>},
    {"falloff", GetNumber<&N::falloff>, SetPlain<&N::falloff, 0>},
    {"imageindex", GetNumber<&N::imageindex>, SetPlain<&N::imageindex, 8>},
    {"imagespeed", GetNumber<&N::imagespeed>, SetPlain<&N::imagespeed, 4>},
    {"matrix", GetMatrix<N>, SetMatrix<N>},
    {"colormultiply", GetColour<&N::colormultiply>, SetColour<&N::colormultiply, kBlendMultiplyBit>},
    {"colourmultiply", GetColour<&N::colormultiply>, SetColour<&N::colormultiply, kBlendMultiplyBit>},
    {"coloradd", GetColour<&N::coloradd>, SetColour<&N::coloradd, kBlendAddBit>},
    {"colouradd", GetColour<&N::coloradd>, SetColour<&N::coloradd, kBlendAddBit>},
    {"spriteIndex", GetTyped<&N::spriteIndex, kTrackGraphic, -1>, nullptr},
    {"emitterIndex", GetTyped<&N::emitterIndex, kTrackAudio, -1>, nullptr},
    {"soundIndex", GetTyped<&N::soundIndex, kTrackAudio, -1>, nullptr},
    {"instanceID", GetTyped<&N::instanceID, kTrackInstance, -4>, nullptr},
    {"sequenceID", GetTyped<&N::sequenceID, kTrackSequence, -1>, nullptr},
    {"sequence", GetNestedSequence<N>, nullptr},
    {"frameSizeX", GetTyped<&N::frameSizeX, kTrackText, -1>, SetText<&N::frameSizeX, kFrameSizeBit>},
    {"frameSizeY", GetTyped<&N::frameSizeY, kTrackText, -1>, SetText<&N::frameSizeY, kFrameSizeBit>},
    {"characterSpacing", GetTyped<&N::characterSpacing, kTrackText, -1>,
     SetText<&N::characterSpacing, kCharacterSpacingBit>},
    {"lineSpacing", GetTyped<&N::lineSpacing, kTrackText, -1>, SetText<&N::lineSpacing, kLineSpacingBit>},
    {"paragraphSpacing", GetTyped<&N::paragraphSpacing, kTrackText, -1>,
     SetText<&N::paragraphSpacing, kParagraphSpacingBit>},
    {"track", GetLink<&N::m_pTrack>, nullptr},
    {"parent", GetLink<&N::m_pParent>, nullptr},
    {"activeTracks", GetChildren<N>, nullptr},
};

// One slot per node class, shared by its nodes and passed by address to the class setup.
template <class N>
ZQObjectBase* g_prototype = nullptr;

}  // namespace seqnode

template <class Node>
void SequenceEvalNode_BindScriptClass(Node* node) {
  // The 31 is the row count of kTable; adding a row means raising it to 32.
  node->SetupNativeClass(&seqnode::g_prototype<Node>, "SequenceEvalNode", "SequenceEvalNodePrototype",
                         seqnode::kTable<Node>, 31);
}

// The lister for SequenceProperty_SetNodeLister.
template <class Node>
void SequenceEvalNode_ListSiblings(ZQObjectBase* first, std::vector<ZQObjectBase*>& out) {
  // Replaces the caller's list instead of appending. The cast requires that the first object is a
  // Node or null.
  out = seqnode::Siblings(static_cast<Node*>(first));
}
