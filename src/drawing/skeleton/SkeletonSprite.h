#pragma once
// Skeletal sprites: the data a sprite shares (CSkeletonSprite: skeleton data, atlas, JSON
// reader, clipper), the skeleton each instance animates (CSkeletonInstance), its drawing into
// the vertex batch, bounds and collision tests. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
class CSprite;
struct TPE;
struct spAtlas;
struct spAtlasPage;
struct spAttachment;
struct spAnimation;
struct spAnimationState;
struct spAnimationStateData;
struct spRegionAttachment;
struct spSkeleton;
struct spSkeletonBounds;
struct spSkeletonClipping;
struct spSkeletonData;
struct spSkeletonJson;
struct spSkin;
class CSkeletonInstance;
class CSkeletonSkin;

// What the runner core tells the skeletons about instances and the game.
struct SkeletonHost {
  double (*gameSpeed)() = nullptr;  // frames per second of the game (30 without)
  double (*frameRate)() = nullptr;  // frame rate of frame counts (30 without)
  void (*performEvent)(CInstance* self, int32_t subtype) = nullptr;  // Other event
  void (*setImageIndex)(CInstance* self, float value) = nullptr;
  float (*imageSpeed)(CInstance* self) = nullptr;
  CInstance* (*findInstance)(int32_t id) = nullptr;
  void (*setEventData)(int32_t map) = nullptr;  // the event_data variable
};
void Skeleton_SetHost(const SkeletonHost& host);
const SkeletonHost& Skeleton_GetHost();

// The atlas's renderer object while an atlas is read for an asynchronous load: the pages
// whose image files the texture-load manager reads afterwards.
struct SkeletonAsyncPages {
  std::vector<std::string> paths;
  std::vector<spAtlasPage*> pages;
};
void Skeleton_InstallPageHooks();
// Fills in the texture-load manager's hooks for skeleton requests: page reads and the jobs
// that wait for the reads and the decodes.
struct ImageLoadHooks;
void Skeleton_InstallAsyncLoads(ImageLoadHooks* hooks);

// Per-page renderer record.
struct SkeletonPageTexture {
  TPE* tpe = nullptr;
  int32_t texture = -1;
  bool borrowed = false;
};

// The fixed key seed of the scrambled skeleton and atlas texts.
void Skeleton_Unscramble(uint8_t* text, size_t length);

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // Game data, versions 0 and 1: one page of that size. The texts are scrambled.
  static CSkeletonSprite* LoadFromData(CSkeletonSprite* record, const uint8_t* data, uint32_t jsonLength,
                                       uint32_t atlasLength, uint32_t unused, uint32_t pageWidth, uint32_t pageHeight);
  // Versions 2 and 3: `pages` holds count triples (width, height, unused); page i takes the
  // sprite's frame i.
  static CSkeletonSprite* LoadFromDataPages(CSkeletonSprite* record, const uint8_t* data, uint32_t jsonLength,
                                            uint32_t atlasLength, uint32_t count, const uint32_t* pages,
                                            const CSprite* sprite);
  // "<dir><base>.json" and "<dir><base>.atlas": read at once for a request id below 0, else
  // for that texture-load request, which must hold this record.
  bool LoadFromFile(const char* path, int32_t requestId);
  bool LoadFiles(const char* base, const char* directory);
  // Reads both texts for the request and parses them on a worker; false without the request.
  static bool LoadFilesAsync(const char* base, const char* directory, int32_t requestId);
  // Main thread, once the request's page files are read: a texture per page read.
  static bool CreatePageTextures(int32_t requestId);
  bool IsValid() const { return m_json && m_data && m_atlas; }
  // The text of the last skeleton that failed to read.
  static const char* LastError();

  int32_t GetAtlasPageCount() const;
  int32_t GetAtlasPageTexture(int32_t n) const;
  bool IsPremultiplied() const { return m_premultiplied; }
  void GetAnimationNames(int32_t list) const;
  void GetSkinNames(int32_t list) const;
  void GetBoneNames(int32_t list) const;
  void GetSlotNames(int32_t list) const;
  void GetSlotData(int32_t list) const;
  std::vector<std::string> GetSlotAttachmentNames(const char* slot) const;

  // Drawing (colours 0xBBGGRR, alpha 0..1, angles in degrees).
  void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawSkeleton(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawSkeletonTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
  void DrawSkeletonCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                             float angle, const CSprite* sprite);
  void DrawSkeletonInstance(CSkeletonInstance* source, const char* animation, const char* skin, float frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void RenderSkeleton(spSkeleton* skeleton, uint32_t colour, float alpha, float angle, float pivotX, float pivotY);
  void FindSlotsAtPoint(CInstance* self, CSkeletonInstance* skeleton, float frame, float x, float y, float xscale,
                        float yscale, float angle, float px, float py, int32_t list);

  spSkeletonJson* m_json = nullptr;
  spSkeletonData* m_data = nullptr;
  spAtlas* m_atlas = nullptr;
  spSkeletonClipping* m_clipper = nullptr;
  bool m_premultiplied = false;

  // Atlas, reader and data from plain texts; false (the last error set) when one fails.
  bool ReadTexts(const char* json, const char* atlas, size_t atlasLength, const char* dir);
};

// Outlines of the bounds box and polygons in the drawing colour.
void Skeleton_DrawBounds(const spSkeletonBounds* bounds);
void Skeleton_DrawBoundsLine(float x1, float y1, float x2, float y2);

// A custom region attachment and the one-page atlas it was made over.
struct SkeletonCustomAttachment {
  spRegionAttachment* attachment;
  spAtlas* atlas;
};

// Disposes a custom attachment's atlas and its page record (the texture is borrowed).
void Skeleton_DisposeCustomAtlas(spAtlas* atlas);

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void Setup(spSkeletonData* data);
  void CopyConstruct(const CSkeletonInstance* source);

  bool SetAnimation(const char* name, bool loop, CInstance* instance);
  bool SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance);
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float seconds);
  std::string GetAnimationName(int32_t track) const;
  float GetTrackFrameCount(const CSprite* sprite, int32_t track) const;
  float GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  bool IsFinished(int32_t track) const;
  bool IsLooping(int32_t track) const;
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  // False (after one warning) when nothing was found.
  bool GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const;
  bool Update(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance,
              const CSprite* sprite);
  // The pose without events, as the drawing workers use it.
  bool Pose(float frame, float x, float y, float xscale, float yscale, float angle, double secondsPerFrame);

  // Bounds and collisions (Update first with the tested instance's values).
  void UpdateBounds();
  bool GetBoundingBox(float out[4], float frame, float x, float y, float xscale, float yscale, float angle,
                      const CSprite* sprite);
  bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetNumBounds();
  bool GetBoundsPolygon(int32_t index, std::string* name, int32_t* count, std::vector<float>* vertices);
  bool CollidePoint(float px, float py) const;
  bool CollideLine(float x1, float y1, float x2, float y2) const;
  bool CollideRectangle(float x1, float y1, float x2, float y2) const;
  bool CollideEllipse(float left, float top, float right, float bottom, float x, float y, float xscale, float yscale,
                      float angle) const;
  bool CollideSkeleton(const CSkeletonInstance* other) const;
  bool CollideSpriteMask(const CSprite* sprite, const float rect[4], int32_t frame, float sx, float sy,
                         float sxscale, float syscale, float sangle) const;

  // Skins, attachments, slots and bones.
  CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins);
  void SetCustomSkin(CSkeletonSkin* skin);
  void SetSkin(const char* name);
  void DropCustomSkin();
  std::string GetSkinName() const;
  bool CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float xOrigin,
                                  float yOrigin, float xscale, float yscale, float angle, uint32_t colour,
                                  float alpha, bool replace);
  bool CreateAttachment(const char* name, const char* pageName, int32_t texture, float width, float height,
                        float left, float top, float right, float bottom, float x, float y, float xscale,
                        float yscale, float angle, const float colour[4], bool replace);
  bool DestroyAttachment(const char* name);
  // The attachment name when found, else null.
  const char* AttachmentExists(const char* slot, const char* name, bool customOnly) const;
  std::string GetAttachment(const char* slot) const;
  void SetAttachment(const char* slot, const char* name, bool customOnly);
  void ReplaceInSlots(const spAttachment* old, spAttachment* replacement);
  float GetSlotAlpha(const char* slot) const;
  uint32_t GetSlotColour(const char* slot) const;
  void SetSlotColour(const char* slot, uint32_t colour);
  void SetSlotAlpha(const char* slot, float alpha);
  void GetSlotData(int32_t list) const;
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(float imageAngle, const char* bone, int32_t map) const;
  bool SetBoneState(float imageAngle, const char* bone, int32_t map);

  float m_lastFrame = 0;
  int32_t m_lastDirection = 0;
  bool m_drawCollision = false;
  bool m_reset = false;
  float m_lastAngle = 0;
  std::vector<SkeletonCustomAttachment> m_custom;
  spSkeleton* m_skeleton = nullptr;
  spSkeletonBounds* m_bounds = nullptr;
  spAnimation* m_currentAnimation = nullptr;
  spAnimationState* m_state = nullptr;
  spAnimationStateData* m_stateData = nullptr;
  spSkeletonData* m_data = nullptr;
  CSkeletonSkin* m_customSkin = nullptr;
  // The sprite data m_data belongs to, kept alive while this skeleton lives (null for the
  // temporary skeletons of one call, made from data that outlives them).
  std::shared_ptr<const CSkeletonSprite> m_owner;

 private:
  bool Repose(float frame, float x, float y, float xscale, float yscale, float angle, double secondsPerFrame,
              bool force);
  spAttachment* FindCustom(const char* name) const;
};

// The seconds per frame of a sprite (its own speed when it counts frames per second, else
// the game's).
double Skeleton_SpriteRate(const CSprite* sprite);

// Frames of a skeletal sprite's first animation at its rate (0 without skeleton data).
int32_t Skeleton_SpriteFrameCount(const CSprite* sprite);

// The skeleton of an instance whose sprite is skeletal, made on first use from the sprite's
// current skeleton data and made again when that data changed; null otherwise (an old one is
// released). Forgetting releases it (the instance is going away). Callers that run scripts
// while they use the skeleton hold it shared: a script may change the sprite meanwhile.
CSkeletonInstance* Skeleton_ForInstance(CInstance* instance);
std::shared_ptr<CSkeletonInstance> Skeleton_HoldForInstance(CInstance* instance);
// The second skeleton an instance keeps for a collision mask sprite, by the same rules; a
// mask that is not skeletal (-1: none) releases it.
std::shared_ptr<CSkeletonInstance> Skeleton_HoldForMask(CInstance* instance, int32_t mask);
void Skeleton_ForgetInstance(CInstance* instance);
// The copy's skeleton becomes a copy of the source's (instance_copy); nothing without one.
void Skeleton_CopyInstance(CInstance* copy, CInstance* source);
void Skeleton_ForgetAllInstances();

// Appends to a ds_list (nothing for a missing list).
void Skeleton_AddStringToList(int32_t list, const std::string& text);
void Skeleton_AddRealToList(int32_t list, double value);

// The skeleton members of sprite_get_info.
class ZQObjectBase;
void Skeleton_AddSpriteInfo(ZQObjectBase* info, const CSkeletonSprite& sprite);

// The skeleton built-ins (the graphics group).
void Builtins_Register_Skeleton();
