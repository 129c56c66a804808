/*
 * Ties the life of a skin to the collector: the first AddUse makes the object a root, the DropUse
 * that ends the last use lifts that, and PreFree or the destructor disposes an owned skin.
 */
#include "drawing/skeleton/SkeletonSkin.h"

#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "runtime/memory/GarbageCollector.h"

CSkeletonSkin::CSkeletonSkin(spSkin* skin, bool owns) : ZQObjectBase(0, VALUE_UNDEFINED), m_skin(skin), m_ownsSkin(owns) {
  RegisterWithCollector();
  m_kind = kObjectKindSkeletonSkin;
}

CSkeletonSkin::~CSkeletonSkin() {
  if (m_ownsSkin) spSkin_dispose(m_skin);  // the collector may skip PreFree at shutdown
  m_skin = nullptr;
}

void CSkeletonSkin::PreFree() {
  ZQObjectBase::PreFree();
  if (m_ownsSkin) spSkin_dispose(m_skin);
  // Null marks the skin as gone, so the destructor cannot dispose it again.
  m_skin = nullptr;
  m_owner.reset();
}

void CSkeletonSkin::AddUse() {
  if (m_useCount++ == 0) GC_AddRoot(this);
}

void CSkeletonSkin::DropUse() {
  if (m_useCount > 0 && --m_useCount == 0) GC_RemoveRoot(this);
}
