#pragma once
// Text tracks of sequences: the key's text laid out in the node's frame box and drawn with the
// node's colour; wrapped text that overflows its box is clipped to it through the stencil.
// Main thread only.
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
struct LayerSequenceElement;

// The render states a text clip touches, in the order they are saved and restored.
inline constexpr int kTextClipStateCount = 9;
extern const int kTextClipStates[kTextClipStateCount];
// A state that was not saved; restoring leaves it alone.
inline constexpr uint32_t kTextClipNotSaved = 0xCAFEBABEu;

struct TextClipRecord {
  uint32_t values[kTextClipStateCount];
};

// Sets the states of `record` that were saved, in the order of kTextClipStates.
void RenderStates_Restore(const TextClipRecord& record);

// What a text track reads from its evaluation node.
struct TextNodeValues {
  const float* colormultiply;
  const float* coloradd;
  uint32_t setMask = 0;
  float frameSizeX = 0, frameSizeY = 0;
  float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

// The key's text at `head`, drawn at (0, 0) under the current world matrix.
void SequenceTrack_DrawText(const LayerSequenceElement* element, CSequenceBaseTrack* track, float head,
                            const CSequence* seq, const TextNodeValues& node);

// Clips what is drawn until TextClip_End to the box (0, 0) .. (width + 1, height + 1) under the
// current world matrix; clips nest.
void TextClip_Begin(float width, float height);
void TextClip_End();
// Open clip records.
int32_t TextClip_Depth();

namespace seqdraw {

// Nodes that carry no text values (graphic-only node types) read as none set.
template <class Node>
TextNodeValues TextValues(const Node& n) {
  TextNodeValues v{n.colormultiply, n.coloradd};
  if constexpr (requires { n.frameSizeX; }) {
    v.setMask = n.setMask;
    v.frameSizeX = n.frameSizeX, v.frameSizeY = n.frameSizeY;
    v.characterSpacing = n.characterSpacing, v.lineSpacing = n.lineSpacing, v.paragraphSpacing = n.paragraphSpacing;
  }
  return v;
}

}  // namespace seqdraw
