// The camera table inside a saved game: the capacity, then per slot a flag and the camera's
// record (id, the six matrices, the view rectangle with speeds, borders and angle, the target,
// the three scripts as numbers, the two flags).
#include "animation/Camera.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "library/file/SaveRecords.h"
#include "runtime/values/ValueGet.h"

namespace {

constexpr int32_t kMaxSavedCapacity = 1 << 20;

Matrix* Matrices(CCamera& c, int k) {
  Matrix* const all[6] = {&c.m_proj, &c.m_view, &c.m_viewProj, &c.m_invProj, &c.m_invView, &c.m_invViewProj};
  return all[k];
}
float* Fields(CCamera& c, int k) {
  float* const all[9] = {&c.m_viewX,  &c.m_viewY,  &c.m_viewWidth, &c.m_viewHeight, &c.m_speedX,
                         &c.m_speedY, &c.m_borderX, &c.m_borderY,  &c.m_angle};
  return all[k];
}
RValue* Scripts(CCamera& c, int k) {
  RValue* const all[3] = {&c.m_beginScript, &c.m_endScript, &c.m_updateScript};
  return all[k];
}

}  // namespace

void CCameraManager::Save(IBuffer* buffer) {
  SaveWriter out(buffer);
  out.S32(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) {
    CCamera* c = m_pSlots[i];
    out.Bool(c != nullptr);
    if (!c) continue;
    out.S32(c->m_id);
    for (int k = 0; k < 6; ++k)
      for (float f : Matrices(*c, k)->m) out.F32(f);
    for (int k = 0; k < 9; ++k) out.F32(*Fields(*c, k));
    out.S32(c->m_target);
    // A method cannot live in the file: it comes back as no script.
    for (int k = 0; k < 3; ++k) {
      const RValue* s = Scripts(*c, k);
      out.S32(RValue_GetKind(s) == VALUE_OBJECT ? -1 : ValueGetInt32(s));
    }
    out.Bool(c->m_is2D);
    out.Bool(c->m_dirty);
  }
}

namespace {
// Cameras read from a save, by id, not yet in the table.
using StagedCameras = std::vector<std::pair<int32_t, CCamera*>>;

void FreeStaged(StagedCameras* staged) {
  for (auto& [id, camera] : *staged) delete camera;
  delete staged;
}
}  // namespace

void* CCameraManager::ReadStaged(IBuffer* buffer) {
  SaveReader in(buffer);
  const int32_t capacity = in.S32();
  if (!in.Ok() || capacity < 0 || capacity > kMaxSavedCapacity) return nullptr;
  auto* staged = new StagedCameras;
  for (int32_t i = 0; i < capacity; ++i) {
    const bool present = in.Bool();
    if (!in.Ok()) {
      FreeStaged(staged);
      return nullptr;
    }
    if (!present) continue;
    auto* c = new CCamera();
    const int32_t id = in.S32();
    for (int k = 0; k < 6; ++k)
      for (float& f : Matrices(*c, k)->m) f = in.F32();
    for (int k = 0; k < 9; ++k) *Fields(*c, k) = in.F32();
    c->m_target = in.S32();
    for (int k = 0; k < 3; ++k) RValue_SetReal(Scripts(*c, k), in.S32());
    c->m_is2D = in.Bool();
    c->m_dirty = in.Bool();
    const bool taken = std::any_of(staged->begin(), staged->end(), [id](const auto& e) { return e.first == id; });
    if (!in.Ok() || id < 0 || id >= kMaxSavedCapacity || taken) {
      delete c;
      FreeStaged(staged);
      return nullptr;
    }
    staged->emplace_back(id, c);
  }
  return staged;
}

void CCameraManager::ApplyStaged(void* staged) {
  auto* list = static_cast<StagedCameras*>(staged);
  for (int32_t i = 0; i < m_capacity; ++i)
    if (m_pSlots[i]) DestroyCamera(m_pSlots[i]->m_id);
  for (auto& [id, camera] : *list) {
    InsertCamera(camera, id);
    camera = nullptr;
  }
}

void CCameraManager::DiscardStaged(void* staged) { FreeStaged(static_cast<StagedCameras*>(staged)); }

bool CCameraManager::Load(IBuffer* buffer) {
  void* staged = ReadStaged(buffer);
  if (!staged) return false;
  ApplyStaged(staged);
  DiscardStaged(staged);
  return true;
}
