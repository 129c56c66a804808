// The skeleton members of sprite_get_info: atlas pages, names, bones and slots.
#include <string>
#include <vector>

#include "drawing/sprites/InfoList.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptCall.h"

namespace {

// Fills the info struct for a skeleton sprite from two sources: the sprite itself gives the atlas
// page textures and the premultiplied flag, and its skeleton data gives the names, bones and
// slots. Each array is built in an InfoList and then stored on the struct under its member name.
// Bones and slots add one struct per entry, and each slot struct carries a nested list of its own.
// The values are those of the shared data, not of a skeleton that is being animated.
constexpr uint32_t kMemberFlags = 7;

// Takes vectors of owned items whose type has a name field. The vector's order is kept, so an
// entry's position in the list is also its index in the data.
template <typename T>
void AddNames(ZQObjectBase* info, const char* member, const std::vector<std::unique_ptr<T>>& items) {
  InfoList list;
  for (const auto& item : items) list.AddString(item->name);
  list.Store(info, member);
}

}  // namespace

void Skeleton_AddSpriteInfo(ZQObjectBase* info, const CSkeletonSprite& s) {
  const spSkeletonData* d = s.m_data;
  // Without data the function leaves before its first member, so info gains none of the skeleton
  // members.
  if (!d) return;
  const int32_t pages = s.GetAtlasPageCount();
  info->AddInt("num_atlas", pages, kMemberFlags);
  InfoList textures;
  for (int32_t i = 0; i < pages; ++i) {
    // The page's renderer object gives one of three answers: -1 when the page has none, the
    // texture of its tpe when that is set, otherwise its own texture field.
    const auto* r = static_cast<const SkeletonPageTexture*>(s.m_atlas->pages[size_t(i)]->rendererObject);
    textures.AddReal(!r ? -1 : r->tpe ? r->tpe->texture : r->texture);
  }
  textures.Store(info, "atlas_textures");
  info->AddBool("premultiplied", s.IsPremultiplied(), kMemberFlags);
  AddNames(info, "animation_names", d->animations);
  AddNames(info, "skin_names", d->skins);
  InfoList bones;
  for (const auto& b : d->bones) {
    ZQObjectBase* o = bones.AddStruct();
    if (b->parent) {
      o->AddString("parent", b->parent->name.c_str(), kMemberFlags);
    } else {
      // A bone without a parent still gets the member, holding undefined, so each bone struct has
      // the same set of names.
      RValue undefined;
      RValue_SetUndefined(&undefined);
      o->AddValue("parent", &undefined, kMemberFlags);
    }
    o->AddString("name", b->name.c_str(), kMemberFlags);
    o->AddInt("index", b->index, kMemberFlags);
    const std::pair<const char*, float> fields[] = {{"length", b->length},   {"x", b->x},
                                                    {"y", b->y},             {"rotation", b->rotation},
                                                    {"scale_x", b->scaleX},  {"scale_y", b->scaleY},
                                                    {"shear_x", b->shearX},  {"shear_y", b->shearY}};
    for (const auto& [name, value] : fields) o->AddReal(name, value, kMemberFlags);
    o->AddInt("transform_mode", 0, kMemberFlags);  // every bone inherits its parent's whole transform
  }
  bones.Store(info, "bones");
  InfoList slots;
  for (const auto& sd : d->slots) {
    ZQObjectBase* o = slots.AddStruct();
    o->AddString("name", sd->name.c_str(), kMemberFlags);
    o->AddInt("index", sd->index, kMemberFlags);
    // A slot without bone data reports the text "(none)" instead of following a null pointer.
    o->AddString("bone", sd->boneData ? sd->boneData->name.c_str() : "(none)", kMemberFlags);
    o->AddString("attachment", sd->attachmentName.c_str(), kMemberFlags);
    o->AddReal("red", sd->color.r, kMemberFlags);
    o->AddReal("green", sd->color.g, kMemberFlags);
    o->AddReal("blue", sd->color.b, kMemberFlags);
    o->AddReal("alpha", sd->color.a, kMemberFlags);
    o->AddInt("blend_mode", sd->blendMode, kMemberFlags);
    // The four dark members exist only on slots that have a dark colour, so a reader must test for
    // them first.
    if (sd->hasDarkColor) {
      o->AddReal("dark_red", sd->darkColor.r, kMemberFlags);
      o->AddReal("dark_green", sd->darkColor.g, kMemberFlags);
      o->AddReal("dark_blue", sd->darkColor.b, kMemberFlags);
      o->AddReal("dark_alpha", sd->darkColor.a, kMemberFlags);
    }
    InfoList attachments;
    for (const std::string& n : s.GetSlotAttachmentNames(sd->name.c_str())) attachments.AddString(n);
    // Stored on the slot's own struct, not on info; the names were looked up through the sprite by
    // slot name.
    attachments.Store(o, "attachments");
  }
  slots.Store(info, "slots");
}
