#pragma once
// A compact skeletal-animation runtime: skeleton data read from our JSON skeleton text and an
// atlas text, skeletons posed from bones with parents (y grows downwards on screen when the
// y-down rule is on), skins and attachments, animations of keyed timelines, an animation state
// with tracks, crossfades and events, bounding polygons and convex clipping. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct spColor {
  float r = 1, g = 1, b = 1, a = 1;
};
// Each channel clamped to 0..1.
void spColor_setFromFloats(spColor* c, float r, float g, float b, float a);

// ---------------------------------------------------------------- Atlas.
struct spAtlas;
struct spAtlasPage {
  std::string name;
  int width = 0, height = 0;
  void* rendererObject = nullptr;
  spAtlas* atlas = nullptr;
};
struct spAtlasRegion {
  std::string name;
  spAtlasPage* page = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  int originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  bool rotate = false;
  int index = -1;
};
struct spAtlas {
  std::vector<std::unique_ptr<spAtlasPage>> pages;
  std::vector<std::unique_ptr<spAtlasRegion>> regions;
  void* rendererObject = nullptr;
};
// Texture hooks of the user of the runtime: one call per page while an atlas is made (the
// path is the atlas directory followed by the page name), one per page while it is disposed.
using spAtlasPageHook = void (*)(spAtlasPage* page, const char* path);
void spAtlas_setTextureHooks(spAtlasPageHook create, void (*dispose)(spAtlasPage* page));
// Null (with spAtlas_lastError set) for a text that is no atlas.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
// An empty atlas to which pages and regions are added by hand.
spAtlas* spAtlas_createEmpty();
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
const char* spAtlas_lastError();

// ---------------------------------------------------------------- Data.
struct spBoneData {
  int index = 0;
  std::string name;
  spBoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};
enum spBlendMode { SP_BLEND_MODE_NORMAL = 0, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };
struct spSlotData {
  int index = 0;
  std::string name;
  spBoneData* boneData = nullptr;
  spColor color;
  bool hasDarkColor = false;
  spColor darkColor{0, 0, 0, 0};
  std::string attachmentName;  // empty: none
  int blendMode = SP_BLEND_MODE_NORMAL;
};

enum spAttachmentType {
  SP_ATTACHMENT_REGION = 0,
  SP_ATTACHMENT_BOUNDING_BOX = 1,
  SP_ATTACHMENT_MESH = 2,
  SP_ATTACHMENT_LINKED_MESH = 3,
  SP_ATTACHMENT_PATH = 4,
  SP_ATTACHMENT_POINT = 5,
  SP_ATTACHMENT_CLIPPING = 6
};
struct spAttachment {
  explicit spAttachment(spAttachmentType t) : type(t) {}
  virtual ~spAttachment() = default;
  std::string name;
  spAttachmentType type;
};
struct spBone;
struct spSlot;
struct spSkeleton;

// Vertices relative to the slot's bone, or weighted: per vertex a bone count, then bone
// index, x, y, weight for each.
struct spVertexAttachment : spAttachment {
  using spAttachment::spAttachment;
  std::vector<int> bones;  // empty: not weighted
  std::vector<float> vertices;
  int worldVerticesLength = 0;
};
struct spRegionAttachment : spAttachment {
  spRegionAttachment() : spAttachment(SP_ATTACHMENT_REGION) {}
  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  spColor color;
  spAtlasRegion* region = nullptr;  // its page's renderer object names the texture
  float offset[8] = {};
  float uvs[8] = {};
};
struct spMeshAttachment : spVertexAttachment {
  spMeshAttachment() : spVertexAttachment(SP_ATTACHMENT_MESH) {}
  std::string path;
  spColor color;
  spAtlasRegion* region = nullptr;
  std::vector<float> regionUVs, uvs;
  std::vector<unsigned short> triangles;
  int hullLength = 0;
};
struct spBoundingBoxAttachment : spVertexAttachment {
  spBoundingBoxAttachment() : spVertexAttachment(SP_ATTACHMENT_BOUNDING_BOX) {}
};
struct spClippingAttachment : spVertexAttachment {
  spClippingAttachment() : spVertexAttachment(SP_ATTACHMENT_CLIPPING) {}
  spSlotData* endSlot = nullptr;
};
struct spPointAttachment : spAttachment {
  spPointAttachment() : spAttachment(SP_ATTACHMENT_POINT) {}
  float x = 0, y = 0, rotation = 0;
};

// Offsets from the region, size, scale and rotation; the UVs from the region.
void spRegionAttachment_updateOffset(spRegionAttachment* a);
void spRegionAttachment_setUVs(spRegionAttachment* a, float u, float v, float u2, float v2, bool rotate);
// Four corners (bottom-left, top-left, top-right, bottom-right in the attachment's own frame).
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* a, const spBone* bone, float* out, int offset,
                                             int stride);
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride);
void spMeshAttachment_updateUVs(spMeshAttachment* a);
// Releases an attachment made outside a skin (custom attachments).
void spAttachment_dispose(spAttachment* a);

// A skin: attachments by (slot index, name); shared with copies of the skin.
struct spSkin {
  std::string name;
  struct Entry {
    int slotIndex;
    std::string name;
    std::shared_ptr<spAttachment> attachment;
  };
  std::vector<Entry> entries;
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, std::shared_ptr<spAttachment> a);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);
void spSkin_copySkin(spSkin* to, const spSkin* from);

struct spEventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};
struct spEvent {
  const spEventData* data = nullptr;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// Timelines. Curves per key: linear, stepped or a cubic bezier (x1, y1, x2, y2).
enum spTimelineType {
  SP_TIMELINE_ROTATE = 0,
  SP_TIMELINE_TRANSLATE = 1,
  SP_TIMELINE_SCALE = 2,
  SP_TIMELINE_SHEAR = 3,
  SP_TIMELINE_ATTACHMENT = 4,
  SP_TIMELINE_COLOR = 5,
  SP_TIMELINE_EVENT = 23
};
enum spCurveType { SP_CURVE_LINEAR = 0, SP_CURVE_STEPPED = 1, SP_CURVE_BEZIER = 2 };
struct spCurve {
  int type = SP_CURVE_LINEAR;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};
struct spTimeline {
  explicit spTimeline(spTimelineType t) : type(t) {}
  virtual ~spTimeline() = default;
  // alpha 1 with `fromSetup` replaces; otherwise the pose moves toward the keyed value by alpha.
  virtual void apply(spSkeleton* skeleton, float lastTime, float time, std::vector<spEvent>* events, float alpha,
                     bool fromSetup) const = 0;
  spTimelineType type;
  int target = 0;             // bone or slot index
  std::vector<float> times;   // one per key
  std::vector<float> values;  // `width` values per key
  std::vector<spCurve> curves;
  int width = 0;
  std::vector<std::string> names;  // attachment keys ("" clears)
  std::vector<spEvent> eventKeys;  // event keys
};
std::unique_ptr<spTimeline> spTimeline_create(spTimelineType type);

struct spAnimation {
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<spTimeline>> timelines;
};

struct spSkeletonData {
  std::vector<std::unique_ptr<spBoneData>> bones;
  std::vector<std::unique_ptr<spSlotData>> slots;
  std::vector<std::unique_ptr<spSkin>> skins;
  spSkin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<spEventData>> events;
  std::vector<std::unique_ptr<spAnimation>> animations;
  float width = 0, height = 0;
};
void spSkeletonData_dispose(spSkeletonData* data);
spBoneData* spSkeletonData_findBone(const spSkeletonData* d, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* d, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* d, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* d, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* d, const char* name);

// The JSON reader: attachments find their regions in the atlas.
struct spSkeletonJson {
  spAtlas* atlas = nullptr;
  float scale = 1;
  std::string error;
};
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* json);
// Null with json->error set for text that is not a skeleton.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text);

// Region attachments made over an atlas outside any skeleton file.
struct spAtlasAttachmentLoader {
  spAtlas* atlas = nullptr;
};
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
void spAttachmentLoader_dispose(spAtlasAttachmentLoader* loader);
// A region attachment whose region is `path` in the loader's atlas; null for other kinds or
// a missing region.
spAttachment* spAttachmentLoader_createAttachment(spAtlasAttachmentLoader* loader, spSkin* skin,
                                                  spAttachmentType type, const char* name, const char* path);

// ---------------------------------------------------------------- Skeletons.
void spBone_setYDown(int yDown);
int spBone_isYDown();

struct spBone {
  spBoneData* data = nullptr;
  spSkeleton* skeleton = nullptr;
  spBone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float appliedRotation = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};
void spBone_setToSetupPose(spBone* bone);
void spBone_updateWorldTransform(spBone* bone);
float spBone_getWorldRotationX(const spBone* bone);
float spBone_getWorldRotationY(const spBone* bone);
float spBone_getWorldScaleX(const spBone* bone);
float spBone_getWorldScaleY(const spBone* bone);
void spBone_worldToLocal(const spBone* bone, float worldX, float worldY, float* localX, float* localY);

struct spSlot {
  spSlotData* data = nullptr;
  spBone* bone = nullptr;
  spColor color;
  bool hasDarkColor = false;
  spColor darkColor{0, 0, 0, 0};
  spAttachment* attachment = nullptr;
};
void spSlot_setAttachment(spSlot* slot, spAttachment* a);
void spSlot_setToSetupPose(spSlot* slot);

struct spSkeleton {
  spSkeletonData* data = nullptr;
  std::vector<std::unique_ptr<spBone>> bones;
  std::vector<std::unique_ptr<spSlot>> slots;
  std::vector<spSlot*> drawOrder;
  spSkin* skin = nullptr;
  spColor color;
  float x = 0, y = 0, scaleX = 1, scaleY = 1;
  spBone* root = nullptr;
};
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* s);
void spSkeleton_updateWorldTransform(spSkeleton* s);
void spSkeleton_setBonesToSetupPose(spSkeleton* s);
void spSkeleton_setSlotsToSetupPose(spSkeleton* s);
spBone* spSkeleton_findBone(const spSkeleton* s, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* s, const char* name);
// A new skin's attachments replace the old ones in slots that showed the old skin's; without
// an old skin the setup attachments of the new one are shown.
void spSkeleton_setSkin(spSkeleton* s, spSkin* skin);
// 0 when no skin has that name (the skin does not change).
int spSkeleton_setSkinByName(spSkeleton* s, const char* name);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* s, int slotIndex, const char* name);

// ---------------------------------------------------------------- Animation state.
struct spAnimationStateData {
  spSkeletonData* skeletonData = nullptr;
  float defaultMix = 0;
  std::map<std::pair<const spAnimation*, const spAnimation*>, float> mixes;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* d);
void spAnimationStateData_setMix(spAnimationStateData* d, const spAnimation* from, const spAnimation* to, float dur);
void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to);

struct spTrackEntry {
  spAnimation* animation = nullptr;
  bool loop = false;
  int trackIndex = 0;
  float trackTime = 0, timeScale = 1, mixTime = 0, mixDuration = 0;
  spTrackEntry* mixingFrom = nullptr;  // owned
  float animationLast = -1, trackLast = -1;
  float alpha = 1;
};
enum spEventType {
  SP_ANIMATION_START = 0,
  SP_ANIMATION_INTERRUPT,
  SP_ANIMATION_END,
  SP_ANIMATION_COMPLETE,
  SP_ANIMATION_DISPOSE,
  SP_ANIMATION_EVENT
};
struct spAnimationState;
using spAnimationStateListener = void (*)(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event);
struct spAnimationState {
  spAnimationStateData* data = nullptr;
  std::vector<spTrackEntry*> tracks;  // owned; null: empty track
  float timeScale = 1;
  void* rendererObject = nullptr;
  spAnimationStateListener listener = nullptr;
  spAnimation* emptyAnimation = nullptr;  // owned
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* s);
void spAnimationState_update(spAnimationState* s, float delta);
// Poses the skeleton from the tracks and fires the events keyed since the last apply.
int spAnimationState_apply(spAnimationState* s, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int track, spAnimation* a, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* s, int track, const char* name, int loop);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* s, int track, float mixDuration);
void spAnimationState_clearTrack(spAnimationState* s, int track);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int track);
// Where an entry's animation stands (the track time wrapped for looping entries).
float spTrackEntry_getAnimationTime(const spTrackEntry* e);

// ---------------------------------------------------------------- Bounds.
struct spSkeletonBounds {
  std::vector<spBoundingBoxAttachment*> boundingBoxes;
  std::vector<std::vector<float>> polygons;
  int count = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* b);
void spSkeletonBounds_update(spSkeletonBounds* b, const spSkeleton* s, int updateAabb);
// Even-odd rule; the first polygon that holds the point.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* b, float x, float y);
// The first polygon an edge of which crosses the segment.
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* b, float x1, float y1, float x2,
                                                            float y2);
bool spPolygon_containsPoint(const std::vector<float>& p, float x, float y);
bool spPolygon_intersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2);

// ---------------------------------------------------------------- Clipping against a convex polygon.
struct spSkeletonClipping {
  spClippingAttachment* clipAttachment = nullptr;
  std::vector<float> polygon;  // world vertices, clockwise on screen
  std::vector<float> clippedVertices, clippedUVs;
  std::vector<unsigned short> clippedTriangles;
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* c);
void spSkeletonClipping_clipStart(spSkeletonClipping* c, const spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* c, const spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* c);
int spSkeletonClipping_isClipping(const spSkeletonClipping* c);
void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);
