#pragma once
// Skins made at run time from skins of a skeleton: a managed object (kind 23) that stays a
// collector root while any skeleton uses it.
#include "runtime/ZQObject.h"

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
};
