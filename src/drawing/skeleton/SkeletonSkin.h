#pragma once
// Skins made at run time from skins of a skeleton: a managed object (kind 23) that stays a
// collector root while any skeleton uses it.
#include <memory>

#include "runtime/objects/ZQObject.h"

class CSkeletonSprite;
struct spSkin;

constexpr int32_t kObjectKindSkeletonSkin = 23;

class CSkeletonSkin : public ZQObjectBase {
 public:
  // Takes the skin; it is disposed with the object when `owns` is set.
  CSkeletonSkin(spSkin* skin, bool owns);
  ~CSkeletonSkin() override;
  void PreFree() override;
  void AddUse();
  void DropUse();

  spSkin* m_skin = nullptr;
  bool m_ownsSkin = false;
  int32_t m_useCount = 0;
  // The sprite data whose atlas the copied attachments draw from: kept alive with the skin,
  // since a script may hold the skin after the sprite was replaced.
  std::shared_ptr<const CSkeletonSprite> m_owner;
};
