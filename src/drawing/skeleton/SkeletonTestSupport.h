#pragma once
// A small rig for the skeleton tests: a 16 x 8 atlas page (left half red, right half green)
// and a two-bone skeleton. "body" (red, 8 x 8) sits on the root; "tip" (green) on "arm",
// 12 to the right of the root. "lift" raises the arm by 10 over one second and keys an event
// at 0.25 s and 0.75 s; "wave" turns it; "hit" is a 10 x 10 bounding box on the root.
#include <cstring>
#include <memory>

#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"

namespace skeletontest {

inline const char* Atlas() {
  return "rig.png\nsize: 16,8\nfilter: Nearest,Nearest\nred\n  xy: 0, 0\n  size: 8, 8\ngreen\n  bounds: 8, 0, 8, 8\n";
}

inline const char* Json() {
  return R"({
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 12}],
 "slots": [{"name": "body", "bone": "root", "attachment": "red"},
           {"name": "tip", "bone": "arm", "attachment": "green"},
           {"name": "hit", "bone": "root", "attachment": "box"}],
 "skins": [{"name": "default", "attachments": {
   "body": {"red": {"width": 8, "height": 8}},
   "tip": {"green": {"width": 8, "height": 8}},
   "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}}},
  {"name": "swap", "attachments": {"body": {"red": {"path": "green", "width": 8, "height": 8}},
                                   "tip": {"other": {"path": "red", "width": 8, "height": 8}}}}],
 "events": {"hit": {"int": 1}},
 "animations": {
  "lift": {"bones": {"arm": {"translate": [{"time": 0, "y": 0}, {"time": 1, "y": 10}]}},
           "events": [{"time": 0.25, "name": "hit"}, {"time": 0.75, "name": "hit", "string": "late"}]},
  "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 90}]}}}
 }
})";
}

// The sprite data over a page texture of our own (`texture`, -1 for none).
inline std::unique_ptr<CSkeletonSprite> Rig(int32_t texture) {
  auto s = std::make_unique<CSkeletonSprite>();
  s->ReadTexts(Json(), Atlas(), std::strlen(Atlas()), "");
  if (s->m_atlas && texture >= 0) s->m_atlas->pages[0]->rendererObject = new SkeletonPageTexture{nullptr, texture, false};
  return s;
}

}  // namespace skeletontest
