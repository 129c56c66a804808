#pragma once
// Sprite assets: frames (texture page entries), origin, bounding box, collision kind and the
// one-bit masks of their frames, the per-pixel tests and the drawing operations. The sprite
// table owns its sprites and their names. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TPE;
struct RValue;
struct ImageLoadRequest;
class CBitmap32;
class CNineSliceData;
class CSequence;
class CSkeletonSprite;
class CSprite;
class TBitmap;
struct VectorSpriteData;
struct VectorDisplayItem;
struct VectorItem;
struct Matrix;

// The instance transform a precise test is given: frame (image index truncated), the
// instance's box in room coordinates, position, scales and angle in degrees.
struct SpriteTransform {
  int32_t frame;
  float left, top, right, bottom;
  float x, y, xscale, yscale, angle;
};

// What the instance drawing reads of an instance.
struct SpriteInstanceDraw {
  float x, y, xscale, yscale, angle;
  uint32_t blend;
  float alpha;
  float imageIndex;
};

struct SpriteRect {
  float left, top, right, bottom;
};

// A tile for the tilemap tests: its corners in room coordinates {x0, y0, ..., x3, y3} (top-left,
// top-right, bottom-right, bottom-left) and the same corners in the tile set image after the
// tile's mirror, flip and rotation; and the tile set's first mask (null bits: none), its byte
// size and the tile set sprite's width.
struct TileQuad {
  float room[8];
  float image[8];
};
struct TileMask {
  const uint8_t* bits;
  size_t size;
  int32_t width;
};

enum SpriteCollisionKind : int32_t { SPRITE_COLLIDE_BBOX = 0, SPRITE_COLLIDE_PRECISE = 1, SPRITE_COLLIDE_ROTATED = 2 };
enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETAL = 2 };
enum SpriteBBoxMode : int32_t { SPRITE_BBOX_AUTO = 0, SPRITE_BBOX_FULL = 1, SPRITE_BBOX_MANUAL = 2 };

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Back to the empty state of a new sprite (name and index included).
  void Clear();

  // Replaces the run-time masks: one entry per frame (or a single one shared by all frames
  // when separate masks is off), each (width + 7) / 8 bytes per row, most significant bit
  // leftmost.
  void SetMasks(std::vector<std::vector<uint8_t>> masks);
  // The mask rows of a frame, or null when the sprite has no mask.
  const uint8_t* GetMaskBits(int32_t frame) const;
  int32_t MaskStride() const { return (m_width + 7) / 8; }
  size_t MaskSize() const { return size_t(MaskStride()) * size_t(m_height > 0 ? m_height : 0); }

  // The frame's page entry, wrapped into the frames; null for vector sprites, sprites without
  // frames and empty frame slots.
  TPE* GetTPE(int32_t frame) const;
  int32_t FrameTexture(int32_t frame) const;  // the texture index of a frame without page entries
  // The visible part of a frame (all zero outside the frames): the page entry's crop, or the
  // opaque box of the frame's bitmap.
  SpriteRect GetFrameBBox(int32_t frame) const;
  // A new 32-bit copy of a frame's bitmap (the caller deletes it), or null.
  TBitmap* GetFrameBitmap(int32_t frame) const;
  void ComputeRadius();
  // The box relative to the instance position at these scales (inclusive-box option: `inclusive`).
  void GetScaledBBox(SpriteRect* out, float xscale, float yscale, bool inclusive) const;
  void ComputeBBox();
  void SetBBox(float left, float top, float right, float bottom);
  void SetBBoxMode(int32_t mode);

  // Sprites holding their pixels: one texture per bitmap, and page entries naming them.
  void CreateTextures();
  void MakeFrameTPEs();
  void FreeTextures();
  // Per-frame precise masks from the bitmaps' alpha.
  void BuildAlphaMasks();
  // Shapes: 0 precise, 1 rectangle (no mask), 2 ellipse, 3 diamond; the tolerance arrives
  // shifted left by 24 bits.
  void SetCollisionMask(bool separate, int32_t bboxMode, float left, float top, float right, float bottom,
                        int32_t shape, uint32_t tolerance);
  void BuildMask(const std::vector<uint8_t>* previous, std::vector<uint8_t>& mask, const CBitmap32* bitmap,
                 int32_t shape) const;
  // Run-time creation. conversion 1 keeps decoded pixels as they are; 0 removes the
  // background and smooths as asked.
  bool LoadFromFile(const char* fullPath, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth,
                    int32_t xOrigin, int32_t yOrigin, int conversion);
  // True when `path` named a valid skeleton and the sprite took it.
  bool LoadSkeletonFile(const char* path);
  // Becomes a skeletal sprite over valid skeleton data, sized by GetSkeletonSize.
  void SetSkeleton(std::shared_ptr<CSkeletonSprite> skeleton);
  // Extent of the region and mesh vertices of the skeleton in its setup pose (or of the first
  // skin that shows any); m_width and m_height stay as they were when none does.
  void GetSkeletonSize();
  // A JPEG, GIF or PNG blob, chosen by its first bytes.
  bool LoadFromImageData(const void* data, size_t length, int32_t frames, int32_t collisionKind, bool removeBackground,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, int conversion);
  // The main-thread end of an asynchronous load: the frames of the decoded strip over one
  // texture made from the file data.
  bool FinishAsyncLoad(ImageLoadRequest* request);
  bool SetFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, int32_t collisionKind,
                     bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, int conversion);
  void LoadStrip(const TBitmap* image, bool removeBackground, bool smooth, int32_t frames, int conversion);
  void SetFromBitmap(const TBitmap* bitmap, int32_t collisionKind, bool transparent, bool smooth, bool preload,
                     int32_t xOrigin, int32_t yOrigin, int conversion);
  void AddFromSurface(const TBitmap* bitmap, bool removeBackground, bool smooth, int conversion);
  // Copies and merges of bitmap sprites; pixels of page-entry frames are read back from
  // their textures.
  CBitmap32* GenerateBitmapDataForFrame(int32_t frame) const;
  bool GenerateBitmapData();
  void Assign(const CSprite* source);
  void AddFromSprite(const CSprite* source);
  // Each frame's alpha from the source's frame (i mod its frame count); the box and masks stay.
  void SetAlphaFromSprite(const CSprite* source);
  bool HasSequence() const { return m_sequenceData != nullptr; }
  const char* Name() const { return m_name.c_str(); }

  // Instance against instance: inclusive boxes (collision compatibility) and pixel centres.
  bool CollideSprite(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const;
  bool CollideSpriteCentres(const SpriteTransform& a, const CSprite* spriteB, const SpriteTransform& b) const;
  // Shapes; x and y of the transform and the shape come rounded.
  bool CollidePoint(const SpriteTransform& t, float px, float py) const;
  bool CollideRectangle(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;
  bool CollideEllipse(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;
  bool CollideLine(const SpriteTransform& t, float x1, float y1, float x2, float y2) const;
  // Instance against a tile's pixels.
  bool CollideTile(const SpriteTransform& t, const TileQuad& tile, const TileMask& mask) const;
  // True when there is no mask or bit (x, y) of `mask` (this sprite's stride) is set.
  bool MaskBitAt(int32_t x, int32_t y, const uint8_t* mask) const;

  // Drawing into the vertex batch. Colours are 0xBBGGRR (-1 white), alpha 0..1, angles degrees.
  void Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawSimple(float subimg, float x, float y);
  void DrawInstance(const SpriteInstanceDraw& instance);
  void DrawInstanceSimple(const SpriteInstanceDraw& instance);
  void DrawGeneral(int32_t subimg, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   float alpha);
  void DrawPart(int32_t subimg, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawPos(int32_t subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawStretched(int32_t subimg, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawTiled(int32_t subimg, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  // Vector sprites. LoadVectorData reads a stored shape block of `size` bytes into the vector
  // records and the collision masks; false when the block is null or refused (truncated or
  // inconsistent: the reason is in VectorSprite_LastError() and the sprite keeps no shapes).
  bool LoadVectorData(const uint8_t* block, size_t size, int32_t xOrigin, int32_t yOrigin);
  // A vector sprite file (".zqs": the same shape data), looked up in the save area, then the
  // bundle; the sprite becomes a vector sprite when it reads.
  bool LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin);
  // Decodes one bitmap item's blocks into its texture; false (texture -1) when it cannot be.
  bool LoadVectorBitmap(VectorItem& item, int32_t kind, int32_t width, int32_t height, const uint8_t* const blocks[3],
                        const uint32_t sizes[3], const uint8_t* jpegTables, size_t jpegLength);
  void LoadVectorMasks(const uint8_t* const* masks, const uint32_t* lengths, int32_t count);
  void FreeVectorData();
  const VectorSpriteData* VectorData() const { return m_vector.get(); }
  void DrawVectorFrame(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha) const;
  void DrawVectorItem(const VectorDisplayItem& item, const Matrix& frameMatrix, const Matrix& textureMatrix,
                      const uint32_t drawColour[4], const uint32_t fringeColour[4], bool antiAlias) const;
  // Copies of a frame over the area, as far as the tiling flags ask.
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha) const;
  // Returns the number of triangles written.
  int32_t DrawVectorShape(const VectorItem& shape, const Matrix& combined, float aaWidth, bool antiAlias,
                          bool texturedSolids, const Matrix& textureMatrix, const uint32_t drawColour[4],
                          const uint32_t fringeColour[4], const VectorDisplayItem& item, int32_t solidTexture,
                          float solidU, float solidV) const;

  // Run-time masks.
  int32_t m_maskCount = 0;
  std::vector<std::vector<uint8_t>> m_masks;
  // Frames: page entries (into the game data, or m_ownedTPEs), or one texture per frame.
  std::vector<TPE*> m_frames;
  std::vector<int32_t> m_textures;
  std::vector<std::unique_ptr<TPE>> m_ownedTPEs;
  std::vector<std::unique_ptr<CBitmap32>> m_bitmaps;  // only sprites that hold their pixels
  // Masks kept in the game data: m_dataMaskCount masks of MaskSize() bytes back to back.
  const uint8_t* m_dataMasks = nullptr;
  int32_t m_dataMaskCount = 0;
  std::string m_name;
  // The record data of a vector sprite's shapes, a skeletal sprite's skeleton and an attached
  // sequence, kept in the game data for their readers.
  uint32_t m_vectorVersion = 0;
  const uint8_t* m_vectorData = nullptr;
  size_t m_vectorSize = 0;
  const uint8_t* m_sequenceData = nullptr;
  size_t m_sequenceSize = 0;
  CSequence* m_pSequence = nullptr;  // built from m_sequenceData once scripts exist
  CNineSliceData* m_nineSlice = nullptr;  // held through Sprite_SetNineSlice
  std::unique_ptr<VectorSpriteData> m_vector;
  std::shared_ptr<CSkeletonSprite> m_skeleton;  // skeletal sprites: the shared skeleton data

  int32_t m_bboxMode = SPRITE_BBOX_AUTO;
  float m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
  int32_t m_frameCount = 0;
  int32_t m_width = 1, m_height = 1;
  int32_t m_xOrigin = 0, m_yOrigin = 0;
  int32_t m_boundingRadius = 0;
  int32_t m_index = 0;
  float m_playbackSpeed = 30;
  int32_t m_playbackSpeedType = 0;
  int32_t m_kind = SPRITE_BITMAP;
  bool m_fromGameData = false;
  int32_t m_collisionKind = SPRITE_COLLIDE_PRECISE;
  bool m_transparent = true;
  bool m_smooth = false;
  bool m_preload = true;
  bool m_separateMasks = true;
  bool m_ownsTPEs = false;

 private:
  bool Solid(const uint8_t* mask, int32_t mx, int32_t my) const;
  // Room pixel (x, y) in the frame; unscaled and unrotated, the position shifted by `shift`
  // and truncated, else the pixel mapped and floored.
  bool SolidAtPixel(const SpriteTransform& t, const uint8_t* mask, bool plain, float shift, int32_t x, int32_t y) const;
  // Frame selection shared by the drawing operations: false when nothing is to be drawn.
  bool PickFrame(double subimg, bool checkSequence, int32_t* frame) const;
  // The kinds the drawing operations draw themselves.
  bool Drawable() const { return m_kind == SPRITE_BITMAP || m_kind == SPRITE_VECTOR; }
  bool NineSliceOn() const;
  bool RefuseNineSlice() const;
  void Report(const char* code) const;
  bool DrawSkeletal(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha);
  bool DrawFrameExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha, float ox, float oy) const;
};

// Shapes against a tile: its pixels (the tile set mask), or its rectangle alone.
bool Tile_CollideRectMask(const TileMask& mask, const TileQuad& tile, float x1, float y1, float x2, float y2);
bool Tile_CollideEllipseMask(const TileMask& mask, const TileQuad& tile, float x1, float y1, float x2, float y2);
bool Tile_CollideLineMask(const TileMask& mask, const TileQuad& tile, float x1, float y1, float x2, float y2);
bool Tile_CollideEllipse(const TileQuad& tile, float x1, float y1, float x2, float y2);
bool Tile_CollideLine(const TileQuad& tile, float x1, float y1, float x2, float y2);

// floating modulo into [0, b) for positive b; a unchanged when b <= 0 or already inside.
float WrapFloat(float a, float b);

// ---------------------------------------------------------------- The sprite table.
CSprite* Sprite_Get(int32_t index);  // null when out of range or empty
bool Sprite_Exists(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_CountUsed();
// The index of the sprite of that name, -1 when none.
int32_t Sprite_FindByName(const char* name);
// The name, or "<undefined>" when the index holds no sprite.
const char* Sprite_GetName(int32_t index);
// Appends an empty sprite named "__newsprite<index>"; returns its index. Run-time loads
// (sprite_add, sprite_add_ext) leave that name out of the name lookup.
int32_t Sprite_New(bool enterName = true);
// Enters the sprite's own name in the name lookup (sprite_replace).
void Sprite_EnterName(int32_t index);
bool Sprite_Delete(int32_t index);
// Reloads a sprite from an image file; false when the file is missing or not decodable.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, int32_t collisionKind, bool removeBackground,
                    bool smooth, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_Duplicate(int32_t index);  // the new index, or -1
bool Sprite_Assign(int32_t destination, int32_t source);
// A sprite from an image file (save area first, then the bundle); -1 when missing or not
// decodable, the slot then given back. A URL ("http://", "https://") starts a download and
// gives the new, still empty sprite's index at once.
int32_t Sprite_Add(const char* name, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth,
                   int32_t xOrigin, int32_t yOrigin, bool placeholderOnFailure = false);
// sprite_add_ext: the sprite exists at once, empty until its image arrives, decoded on workers;
// an image-loaded event tells how it ended. -1 (and an event) for a missing file.
int32_t Sprite_AddAsync(const char* name, int32_t frames, int32_t xOrigin, int32_t yOrigin, bool prefetch);
// Whether the name is fetched over HTTP.
bool Sprite_IsUrl(const char* name);
// Downloads an image into a sprite slot (sprite_add and sprite_replace of a URL).
// With `placeholder`, a failed download gives the sprite the placeholder image and no event.
void Sprite_AddFromUrl(int32_t index, const char* url, int32_t frames, int32_t collisionKind, bool removeBackground,
                       bool smooth, int32_t xOrigin, int32_t yOrigin, bool placeholder = false);
// Gives the sprite a 64 x 64 filled circle in the drawing colour; -1 when the sprite is
// missing or the circle cannot be drawn, else the index.
int32_t Sprite_NewPlaceholder(int32_t index);
// Connects the sprite module to the texture-load manager's image requests.
void Sprite_InstallAsyncLoads();
// Appends a sprite the table then owns (its name entered when it has one); returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Sizes the table to `count` empty slots and puts `sprite` (may be null) in slot `index`.
void Sprite_Resize(int32_t count);
void Sprite_Set(int32_t index, CSprite* sprite, bool enterName = true);
// Deletes every sprite and name and empties the table.
void Sprite_Reset();
// Attaches nine-slice settings (null detaches); the sprite keeps them alive while it holds them.
void Sprite_SetNineSlice(CSprite* sprite, CNineSliceData* nineSlice);

// After the graphics device exists: textures and page entries of sprites holding pixels.
void Sprite_InitTextures();

// Drawing switches (sprite culling on by default); the inclusive-box option of the game.
void Sprite_SetCulling(bool on);
bool Sprite_GetCulling();
// Connects the instance sprite query, the texture groups' page lookup and the sprite
// built-in variables.
void Sprite_Install();
