#include "runner/sequence/SequenceDrawText.h"

#include <vector>

#include "animation/SequenceEval.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "runner/sequence/SequenceDraw.h"

const int kTextClipStates[kTextClipStateCount] = {kRsStencilRef,        kRsStencilEnable, kRsStencilFunc,
                                                  kRsStencilPass,       kRsColourWriteEnable, kRsZWriteEnable,
                                                  kRsAlphaTestEnable,   kRsAlphaRef,      kRsAlphaFunc};

void RenderStates_Restore(const TextClipRecord& record) {
  RenderStateManager& rs = RenderStates();
  for (int i = 0; i < kTextClipStateCount; ++i)
    if (record.values[i] != kTextClipNotSaved) rs.SetRenderState(kTextClipStates[i], record.values[i]);
}

namespace {

// Comparison and stencil-operation codes as the render states hold them.
constexpr uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5;
constexpr uint32_t kOpZero = 2, kOpReplace = 3, kOpIncrement = 7;
// Positions in a record, in the order of kTextClipStates.
enum : int { kRef, kEnable, kFunc, kPass, kColourWrite, kZWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

struct ClipEntry {
  TextClipRecord set;  // what the record set for the text it clips
  float width, height;
};
struct TextClipState {
  TextClipRecord saved;  // the states before the outermost clip
  std::vector<ClipEntry> records;
};
TextClipState& ClipState() {
  static TextClipState state;
  return state;
}

bool AlphaTestWasOff() { return ClipState().saved.values[kAlphaTest] == 0; }

// Sets a state and notes it in the record.
void Set(TextClipRecord& record, int slot, uint32_t value) {
  record.values[slot] = value;
  RenderStates().SetRenderState(kTextClipStates[slot], value);
}

// Alpha-tested stencil writes leave fully transparent pixels out.
void SetAlphaTestOn(TextClipRecord& record) {
  Set(record, kAlphaTest, 1);
  Set(record, kAlphaRef, 0);
  Set(record, kAlphaFunc, kCmpGreater);
}

// The clip box, opaque white at the draw depth, drawn at once so its stencil pass comes first.
void DrawBox(float width, float height) {
  const float z = Draw_GetDepth(), r = width + 1, b = height + 1;
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, Texture_GetWhite(), kVertexPlain, 6));
  v[0] = {0, 0, z, kWhite};
  v[1] = {r, 0, z, kWhite};
  v[2] = {r, b, z, kWhite};
  v[3] = {0, 0, z, kWhite};
  v[4] = {r, b, z, kWhite};
  v[5] = {0, b, z, kWhite};
  VertexBuilder_Flush();
}

// A frame side as the layout takes it; scripts can set any real, and what no int holds counts as
// no frame.
int32_t LayoutSide(float side) {
  return side >= -2147483648.0f && side < 2147483648.0f ? static_cast<int32_t>(side) : -1;
}

}  // namespace

void TextClip_Begin(float width, float height) {
  TextClipState& s = ClipState();
  RenderStateManager& rs = RenderStates();
  const bool first = s.records.empty();
  if (first)
    for (int i = 0; i < kTextClipStateCount; ++i) s.saved.values[i] = rs.GetRenderState(kTextClipStates[i]);
  rs.SetRenderState(kRsStencilEnable, 1);
  ClipEntry entry{{}, width, height};
  for (uint32_t& v : entry.set.values) v = kTextClipNotSaved;
  TextClipRecord& set = entry.set;
  Set(set, kRef, static_cast<uint32_t>(s.records.size() + 1));
  Set(set, kFunc, kCmpGreater);
  Set(set, kPass, kOpReplace);
  Set(set, kColourWrite, 0);
  Set(set, kZWrite, 0);
  if (AlphaTestWasOff()) SetAlphaTestOn(set);
  DrawBox(width, height);
  // The text passes where the box raised the stencil to this record's reference.
  Set(set, kPass, kOpIncrement);
  Set(set, kFunc, first ? kCmpLessEqual : kCmpEqual);
  // Nested text too is drawn with the writes it had before the outermost clip: with colour
  // writes off it would not show at all.
  Set(set, kColourWrite, s.saved.values[kColourWrite]);
  Set(set, kZWrite, s.saved.values[kZWrite]);
  if (AlphaTestWasOff())
    for (int slot : {kAlphaTest, kAlphaRef, kAlphaFunc}) Set(set, slot, s.saved.values[slot]);
  s.records.push_back(entry);
}

void TextClip_End() {
  TextClipState& s = ClipState();
  if (s.records.empty()) return;
  ClipEntry& entry = s.records.back();
  TextClipRecord& set = entry.set;
  if (AlphaTestWasOff()) SetAlphaTestOn(set);
  // The text raised the stencil under its glyphs past the reference: clear those pixels too,
  // or the next clip of the frame would find them already set.
  Set(set, kPass, kOpZero);
  Set(set, kFunc, kCmpLessEqual);
  Set(set, kColourWrite, 0);
  Set(set, kZWrite, 0);
  DrawBox(entry.width, entry.height);
  s.records.pop_back();
  // An outer clip goes on with the states it set for its own text.
  RenderStates_Restore(s.records.empty() ? s.saved : s.records.back().set);
}

int32_t TextClip_Depth() { return static_cast<int32_t>(ClipState().records.size()); }

void SequenceTrack_DrawText(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head,
                            const CSequence* seq, const TextNodeValues& node) {
  seqdraw::KeySpan at;
  auto* key = seqdraw::KeyAtTime<CTextTrackKey>(track, head, seq->m_length, &at);
  if (!key || !key->m_text || !*key->m_text) return;
  const int32_t font = Text_GetFont();
  const uint32_t colour = Draw_GetColour();
  const float alpha = Draw_GetAlpha();
  uint32_t nodeColour;
  float nodeAlpha;
  seqdraw::NodeColour(element, node.colormultiply, node.coloradd, &nodeColour, &nodeAlpha);
  Text_SetFont(key->m_fontIndex);
  Draw_SetAlpha(nodeAlpha);
  Draw_SetColour(nodeColour);

  auto has = [&](int kind) { return (node.setMask & (1u << kind)) != 0; };
  const bool sized = has(kParamFrameSize);
  const float boxW = sized ? node.frameSizeX : -1, boxH = sized ? node.frameSizeY : -1;
  const float charSpacing = has(kParamCharacterSpacing) ? node.characterSpacing : 0;
  const float lineSpacing = has(kParamLineSpacing) ? node.lineSpacing : 0;
  const float paragraphSpacing = has(kParamParagraphSpacing) ? node.paragraphSpacing : 0;
  TextBlock lines;
  float width = 0, height = 0;
  Text_LayoutBlock(key->m_text, lines, LayoutSide(boxW), LayoutSide(boxH), key->m_alignment,
                   key->m_wrap, charSpacing, lineSpacing, paragraphSpacing, &width, &height);
  const bool clip = key->m_wrap && (width > boxW + 2 || height > boxH + 2);
  if (clip) TextClip_Begin(boxW, boxH);
  Text_DrawBlock(0, 0, lines, charSpacing);
  if (clip) TextClip_End();
  Text_SetFont(font);
  Draw_SetAlpha(alpha);
  Draw_SetColour(colour);
  lines.Clear();
}
