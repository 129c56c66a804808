// Background, sprite and single tile element built-ins: creation, lookup and one setter and getter per field.
#include <strings.h>

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <iterator>

#include "layers/LayerArgs.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// A built-in's name as a template argument, so one template serves every field.
template <size_t N>
struct Name {
  // Public, as a class used as a template argument needs. It includes the literal's terminating
  // zero, so it can be passed on as a C string.
  char text[N];
  constexpr Name(const char (&t)[N]) {  // NOLINT: implicit on purpose
    for (size_t i = 0; i < N; ++i) text[i] = t[i];
  }
};

// Declared without a body, so an argument that is not a pointer to member fails to compile.
template <class>
struct MemberOf;
// Splits a member pointer type into its parts: for float C::* the Class is C and the Value is
// float. The setters and getters use this to learn the element type and the conversion from the
// field alone.
template <class C, class V>
struct MemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

// Whatever is not a sprite element maps to the tile kind, so a further element type used with
// F_Set or F_Get needs its own case here.
template <class T>
constexpr int32_t kTypeOf = std::is_same_v<T, LayerSpriteElement> ? kLayerElementSprite : kLayerElementTile;

// Tile element built-ins spell their name in double quotes in the count message.
template <class T>
bool CountOk(const char* name, int argc, int want) {
  // The count must match exactly. On a mismatch the message is reported here and the caller only
  // has to return, with its preset result in place.
  if (argc == want) return true;
  if constexpr (std::is_same_v<T, LayerTileElement>)
    ReportRuntimeError("\"%s\"() - wrong number of arguments", name);
  else
    ReportRuntimeError("%s() - wrong number of arguments", name);
  return false;
}

// One instance is made per field, and the field's type picks the conversion at compile time. Only
// float, int32_t, uint32_t and bool are handled: a field of another type would compile but never
// be written, so add a branch before using one.
template <Name N, auto M>
void F_Set(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  using T = typename MemberOf<decltype(M)>::Class;
  using V = typename MemberOf<decltype(M)>::Value;
  // Set before any check so that every return leaves a defined result. A successful set also
  // answers -1, so a script cannot tell success from failure by it.
  RValue_ResultReal(r, -1);
  if (!CountOk<T>(N.text, argc, 2)) return;
  T* e = LayerArgs_Element<T>(a, kTypeOf<T>);
  if (!e) return;
  if constexpr (std::is_same_v<V, float>) e->*M = ArgGetFloat(a, 1);
  // An unsigned field takes the bits of the signed argument, so -1 is stored as 0xFFFFFFFF.
  if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, uint32_t>) e->*M = V(ArgGetInt32(a, 1));
  if constexpr (std::is_same_v<V, bool>) e->*M = !(ArgGetFloat(a, 1) == 0.0f);  // NaN counts as true
}

// Answers -1 for a wrong count or when no element was found, which a script cannot tell apart from
// a field that really holds -1.
template <Name N, auto M>
void F_Get(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  using T = typename MemberOf<decltype(M)>::Class;
  RValue_ResultReal(r, -1);
  if (!CountOk<T>(N.text, argc, 1)) return;
  // The double holds any int32_t, uint32_t or float exactly. A blend of 0xFFFFFFFF therefore reads
  // back as 4294967295, not as the -1 that may have been passed to the setter, and a bool reads as
  // 0 or 1.
  if (T* e = LayerArgs_Element<T>(a, kTypeOf<T>)) RValue_ResultReal(r, double(e->*M));
}

// Shared body of the three destroy built-ins. The name serves only the count message; just the id
// goes on to LayerArgs_DestroyElement, and the result is -1 whatever happens.
void Destroy(RValue& r, const char* name, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (LayerArgs_CountIs(name, argc, 1)) LayerArgs_DestroyElement(ArgGetInt32(a, 0));
}

// ---------------------------------------------------------------- Sprite elements.

void F_LayerSpriteCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_sprite_create", argc, 4)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  // The layer is settled before anything is allocated, so a failed lookup leaves no element
  // behind.
  if (!layer) {
    ReportRuntimeError("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = static_cast<LayerSpriteElement*>(ElementPool_Alloc(kLayerElementSprite));
  // The arguments are layer, x, y, sprite, so the sprite is the last one although it is stored
  // first.
  e->m_sprite = ArgGetInt32(a, 3);
  e->m_x = ArgGetFloat(a, 1);
  e->m_y = ArgGetFloat(a, 2);
  // The fields are filled before the element is placed, and the id is read for the result only
  // after that.
  LayerArgs_Place(room, layer, e);
  RValue_ResultReal(r, e->m_id);
}

void F_LayerSpriteDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  Destroy(r, "layer_sprite_destroy", argc, a);
}

void F_LayerSpriteExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The preset is 0 instead of the usual -1, so a wrong count reads as "does not exist".
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_sprite_exists", argc, 2)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  // The layer is not tested here; a failed lookup is passed on to LayerArgs_LayerHolds as it is.
  if (LayerArgs_LayerHolds(layer, ArgGetInt32(a, 1), kLayerElementSprite)) RValue_ResultReal(r, 1);
}

// Looks the name up among all elements of the layer, ignoring case. The first match decides: if it
// is not a sprite the answer is -1, even when a sprite of the same name follows later in the list.
void F_LayerSpriteGetId(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_sprite_get_id", argc, 2)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  if (!layer) return;
  const char* name = ArgGetString(a, 1);
  // Elements without a name are passed over, since strcasecmp must not be given a null pointer.
  for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext)
    if (e->m_name && strcasecmp(e->m_name, name) == 0) {
      if (e->m_type == kLayerElementSprite) RValue_ResultReal(r, e->m_id);
      return;
    }
}

// Sprites animated by a frame sequence are not loaded yet, so the frame is stored as given.
void F_LayerSpriteIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // This setter answers 0, on success as well, where those built from F_Set answer -1.
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_sprite_index", argc, 2)) return;
  if (auto* e = LayerArgs_Element<LayerSpriteElement>(a, kLayerElementSprite)) e->m_imageIndex = ArgGetFloat(a, 1);
}

// ---------------------------------------------------------------- Tile elements.

void F_LayerTileCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_tile_create", argc, 8)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    // A missing layer is only printed to the console here, while layer_sprite_create and
    // layer_background_create report a runtime error. The script gets -1 in all three.
    OutputConsole_Printf("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = static_cast<LayerTileElement*>(ElementPool_Alloc(kLayerElementTile));
  // The arguments run layer, x, y, sprite, then left, top, width and height of the region. The
  // region is stored as given, with no check against the sprite's size.
  e->m_sprite = ArgGetInt32(a, 3);
  e->m_x = ArgGetFloat(a, 1);
  e->m_y = ArgGetFloat(a, 2);
  e->m_left = ArgGetInt32(a, 4);
  e->m_top = ArgGetInt32(a, 5);
  e->m_width = ArgGetInt32(a, 6);
  e->m_height = ArgGetInt32(a, 7);
  e->m_visible = true;
  LayerArgs_Place(room, layer, e);
  RValue_ResultReal(r, e->m_id);
}

void F_LayerTileDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  Destroy(r, "layer_tile_destroy", argc, a);
}

// With two arguments the id must belong to a tile on the given layer. With one, an element of any
// kind in the target room answers 1.
void F_LayerTileExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, 0);
  // Both counts are valid, so LayerArgs_CountIs, which takes a single count, cannot do this check.
  if (argc != 1 && argc != 2) {
    ReportRuntimeErrorText("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CLayerRoom* room = Layer_GetTargetRoom();
  if (argc == 1) {
    if (LayerManager_GetElement(room, ArgGetInt32(a, 0))) RValue_ResultReal(r, 1);
    return;
  }
  if (LayerArgs_LayerHolds(LayerArgs_Layer(room, a, 0), ArgGetInt32(a, 1), kLayerElementTile)) RValue_ResultReal(r, 1);
}

void F_LayerTileRegion(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_tile_region", argc, 5)) return;
  // Writes the four fields in the order layer_tile_get_region returns them, shifted by one for the
  // element id. A script can read a region, change one entry and pass all four back.
  if (auto* e = LayerArgs_Element<LayerTileElement>(a, kLayerElementTile)) {
    e->m_left = ArgGetInt32(a, 1);
    e->m_top = ArgGetInt32(a, 2);
    e->m_width = ArgGetInt32(a, 3);
    e->m_height = ArgGetInt32(a, 4);
  }
}

void F_LayerTileGetRegion(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_tile_get_region", argc, 1)) return;
  auto* e = LayerArgs_Element<LayerTileElement>(a, kLayerElementTile);
  if (!e) return;
  // The result is an array of four numbers on success but the plain number -1 on failure, so a
  // script has to tell the two apart before indexing.
  LayerArgs_ResultArray(r, {double(e->m_left), double(e->m_top), double(e->m_width), double(e->m_height)});
}

// ---------------------------------------------------------------- Background elements: the fields live in the element's record.

LayerBackgroundData* BackgroundArg(const RValue* a) {
  // Null stands both for no such background element and for an element without a record, so one
  // test covers both in the callers.
  auto* e = LayerArgs_Element<LayerBackgroundElement>(a, kLayerElementBackground);
  return e ? e->m_pBackground : nullptr;
}

// The counterpart of F_Set for fields that live in the record. The owning class is known here, so
// only the value type is taken from the member pointer, and bools go through ArgGetBool instead of
// the nonzero test. An unhandled field type would again be silently left unwritten.
template <Name N, auto M>
void F_BgSet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  using V = typename MemberOf<decltype(M)>::Value;
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(N.text, argc, 2)) return;
  LayerBackgroundData* bg = BackgroundArg(a);
  if (!bg) return;
  if constexpr (std::is_same_v<V, float>) bg->*M = ArgGetFloat(a, 1);
  if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, uint32_t>) bg->*M = V(ArgGetInt32(a, 1));
  if constexpr (std::is_same_v<V, bool>) bg->*M = ArgGetBool(a, 1);
}

// `Missing` is what a good call answers when there is no such background.
template <Name N, auto M, int Missing>
void F_BgGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // A wrong count leaves this -1, while a missing background gives the Missing value below, so the
  // two failures can differ for the same built-in.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(N.text, argc, 1)) return;
  const LayerBackgroundData* bg = BackgroundArg(a);
  // With no background, get_visible answers 1, get_alpha 0 and get_sprite -1, as given in the
  // table. Missing is an int, so a fractional fallback cannot be expressed.
  RValue_ResultReal(r, bg ? double(bg->*M) : double(Missing));
}

// Shared hook that turns a requested frame index into the one to store for a sprite. Null until
// Layer_SetSpriteFrameWrap is called, and the index is then stored unchanged.
LayerSpriteFrameWrap g_frameWrap = nullptr;

void F_LayerBackgroundIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_background_index", argc, 2)) return;
  LayerBackgroundData* bg = BackgroundArg(a);
  if (!bg) return;
  const float index = ArgGetFloat(a, 1);
  // The hook gets the sprite the background has now. Changing the sprite afterwards through
  // layer_background_sprite or layer_background_change writes only that field and leaves this
  // index as it is, so a script that sets both should set the sprite first.
  bg->imageIndex = g_frameWrap ? g_frameWrap(bg->sprite, index) : index;
}

void F_LayerBackgroundCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_background_create", argc, 2)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    ReportRuntimeErrorText("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(kLayerElementBackground));
  // Each background gets a record of its own, reachable from here on only through the element. It
  // must be attached before placing, since the getters and setters work on the record.
  e->m_pBackground = new LayerBackgroundData();
  e->m_pBackground->sprite = ArgGetInt32(a, 1);
  // All bits set, so every colour channel starts at full.
  e->m_pBackground->blend = 0xFFFFFFFFu;
  LayerArgs_Place(room, layer, e);
  RValue_ResultReal(r, e->m_id);
}

void F_LayerBackgroundDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  Destroy(r, "layer_background_destroy", argc, a);
}

void F_LayerBackgroundExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_background_exists", argc, 2)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  // Answers 1 only for a background element on the given layer; the id of a sprite or tile gives
  // 0.
  if (LayerArgs_LayerHolds(layer, ArgGetInt32(a, 1), kLayerElementBackground)) RValue_ResultReal(r, 1);
}

// Only backgrounds from room data carry their layer's name; created ones are not found.
void F_LayerBackgroundGetId(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_background_get_id", argc, 1)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  // A layer without a name has nothing to compare with, and strcasecmp must not be given null.
  if (!layer || !layer->m_pName) return;
  // The layer's own name is the key here, not an argument. As in layer_sprite_get_id, the first
  // element with that name ends the search whatever its kind.
  for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext)
    if (e->m_name && strcasecmp(e->m_name, layer->m_pName) == 0) {
      if (e->m_type == kLayerElementBackground) RValue_ResultReal(r, e->m_id);
      return;
    }
}

using B = LayerBackgroundData;
using S = LayerSpriteElement;
using T = LayerTileElement;

// Each row gives the script name, the handler and an argument count. In the template rows the name
// appears twice: the first registers the built-in, the second goes into its count message, so both
// must be changed together. A new plain field needs only a row, provided its type is one the
// templates convert. Background getters also carry their answer for a missing background.
const LayerBuiltinEntry kElementBuiltins[] = {
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_change", F_Set<"layer_sprite_change", &S::m_sprite>, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_Set<"layer_sprite_speed", &S::m_imageSpeed>, 2},
    {"layer_sprite_xscale", F_Set<"layer_sprite_xscale", &S::m_xscale>, 2},
    {"layer_sprite_yscale", F_Set<"layer_sprite_yscale", &S::m_yscale>, 2},
    {"layer_sprite_angle", F_Set<"layer_sprite_angle", &S::m_angle>, 2},
    {"layer_sprite_blend", F_Set<"layer_sprite_blend", &S::m_blend>, 2},
    {"layer_sprite_alpha", F_Set<"layer_sprite_alpha", &S::m_alpha>, 2},
    {"layer_sprite_x", F_Set<"layer_sprite_x", &S::m_x>, 2},
    {"layer_sprite_y", F_Set<"layer_sprite_y", &S::m_y>, 2},
    {"layer_sprite_get_sprite", F_Get<"layer_sprite_get_sprite", &S::m_sprite>, 1},
    {"layer_sprite_get_index", F_Get<"layer_sprite_get_index", &S::m_imageIndex>, 1},
    {"layer_sprite_get_speed", F_Get<"layer_sprite_get_speed", &S::m_imageSpeed>, 1},
    {"layer_sprite_get_xscale", F_Get<"layer_sprite_get_xscale", &S::m_xscale>, 1},
    {"layer_sprite_get_yscale", F_Get<"layer_sprite_get_yscale", &S::m_yscale>, 1},
    {"layer_sprite_get_angle", F_Get<"layer_sprite_get_angle", &S::m_angle>, 1},
    {"layer_sprite_get_blend", F_Get<"layer_sprite_get_blend", &S::m_blend>, 1},
    {"layer_sprite_get_alpha", F_Get<"layer_sprite_get_alpha", &S::m_alpha>, 1},
    {"layer_sprite_get_x", F_Get<"layer_sprite_get_x", &S::m_x>, 1},
    {"layer_sprite_get_y", F_Get<"layer_sprite_get_y", &S::m_y>, 1},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_visible", F_BgSet<"layer_background_visible", &B::visible>, 2},
    {"layer_background_htiled", F_BgSet<"layer_background_htiled", &B::htiled>, 2},
    {"layer_background_vtiled", F_BgSet<"layer_background_vtiled", &B::vtiled>, 2},
    {"layer_background_stretch", F_BgSet<"layer_background_stretch", &B::stretch>, 2},
    {"layer_background_xscale", F_BgSet<"layer_background_xscale", &B::xscale>, 2},
    {"layer_background_yscale", F_BgSet<"layer_background_yscale", &B::yscale>, 2},
    {"layer_background_blend", F_BgSet<"layer_background_blend", &B::blend>, 2},
    {"layer_background_alpha", F_BgSet<"layer_background_alpha", &B::alpha>, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_BgSet<"layer_background_speed", &B::imageSpeed>, 2},
    {"layer_background_sprite", F_BgSet<"layer_background_sprite", &B::sprite>, 2},
    {"layer_background_change", F_BgSet<"layer_background_change", &B::sprite>, 2},
    {"layer_background_get_visible", F_BgGet<"layer_background_get_visible", &B::visible, 1>, 1},
    {"layer_background_get_sprite", F_BgGet<"layer_background_get_sprite", &B::sprite, -1>, 1},
    {"layer_background_get_htiled", F_BgGet<"layer_background_get_htiled", &B::htiled, 0>, 1},
    {"layer_background_get_vtiled", F_BgGet<"layer_background_get_vtiled", &B::vtiled, 0>, 1},
    {"layer_background_get_xscale", F_BgGet<"layer_background_get_xscale", &B::xscale, 1>, 1},
    {"layer_background_get_yscale", F_BgGet<"layer_background_get_yscale", &B::yscale, 1>, 1},
    {"layer_background_get_stretch", F_BgGet<"layer_background_get_stretch", &B::stretch, 0>, 1},
    {"layer_background_get_blend", F_BgGet<"layer_background_get_blend", &B::blend, 0>, 1},
    {"layer_background_get_alpha", F_BgGet<"layer_background_get_alpha", &B::alpha, 0>, 1},
    {"layer_background_get_index", F_BgGet<"layer_background_get_index", &B::imageIndex, -1>, 1},
    {"layer_background_get_speed", F_BgGet<"layer_background_get_speed", &B::imageSpeed, 0>, 1},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_change", F_Set<"layer_tile_change", &T::m_sprite>, 2},
    {"layer_tile_x", F_Set<"layer_tile_x", &T::m_x>, 2},
    {"layer_tile_y", F_Set<"layer_tile_y", &T::m_y>, 2},
    {"layer_tile_xscale", F_Set<"layer_tile_xscale", &T::m_xscale>, 2},
    {"layer_tile_yscale", F_Set<"layer_tile_yscale", &T::m_yscale>, 2},
    {"layer_tile_blend", F_Set<"layer_tile_blend", &T::m_blend>, 2},
    {"layer_tile_alpha", F_Set<"layer_tile_alpha", &T::m_alpha>, 2},
    {"layer_tile_visible", F_Set<"layer_tile_visible", &T::m_visible>, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_get_sprite", F_Get<"layer_tile_get_sprite", &T::m_sprite>, 1},
    {"layer_tile_get_x", F_Get<"layer_tile_get_x", &T::m_x>, 1},
    {"layer_tile_get_y", F_Get<"layer_tile_get_y", &T::m_y>, 1},
    {"layer_tile_get_xscale", F_Get<"layer_tile_get_xscale", &T::m_xscale>, 1},
    {"layer_tile_get_yscale", F_Get<"layer_tile_get_yscale", &T::m_yscale>, 1},
    {"layer_tile_get_blend", F_Get<"layer_tile_get_blend", &T::m_blend>, 1},
    {"layer_tile_get_alpha", F_Get<"layer_tile_get_alpha", &T::m_alpha>, 1},
    {"layer_tile_get_visible", F_Get<"layer_tile_get_visible", &T::m_visible>, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
};

}  // namespace

// Replaces the hook for later layer_background_index calls only; indices already stored are not
// recomputed. Passing null goes back to storing them unchanged.
void Layer_SetSpriteFrameWrap(LayerSpriteFrameWrap wrap) { g_frameWrap = wrap; }

// Until this has run, none of the names in the table has been handed over for registration from
// here.
void RegisterElementFunctions() {
  LayerArgs_Register(kElementBuiltins);
}
