// The camera table inside a saved game: the capacity, then per slot a flag and the camera's
// record (id, the six matrices, the view rectangle with speeds, borders and angle, the target,
// the three scripts as numbers, the two flags).
#include "animation/Camera.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "library/IBuffer.h"
#include "runtime/ArgGet.h"

namespace {

constexpr int32_t kInt = 6, kFloat = 8;  // buffer types: signed 32-bit, 32-bit float
constexpr int32_t kMaxSavedCapacity = 1 << 20;

void PutInt(IBuffer* b, int32_t v) {
  RValue r;
  RValue_SetReal(&r, v);
  b->Write(kInt, &r);
}
void PutFloat(IBuffer* b, float v) {
  RValue r;
  RValue_SetReal(&r, v);
  b->Write(kFloat, &r);
}
bool Get(IBuffer* b, int32_t type, double* out) {
  RValue r;
  RValue_SetUndefined(&r);
  const bool ok = b->Read(type, &r) == 0;
  *out = ok ? ArgGetReal(&r, 0) : 0;
  RValue_Destroy(&r);
  return ok;
}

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
  PutInt(buffer, m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) {
    CCamera* c = m_pSlots[i];
    PutInt(buffer, c ? 1 : 0);
    if (!c) continue;
    PutInt(buffer, c->m_id);
    for (int k = 0; k < 6; ++k)
      for (float f : Matrices(*c, k)->m) PutFloat(buffer, f);
    for (int k = 0; k < 9; ++k) PutFloat(buffer, *Fields(*c, k));
    PutInt(buffer, c->m_target);
    // A method cannot live in the file: it comes back as no script.
    for (int k = 0; k < 3; ++k) {
      const RValue* s = Scripts(*c, k);
      PutInt(buffer, RValue_GetKind(s) == VALUE_OBJECT ? -1 : ArgGetInt32(s, 0));
    }
    PutInt(buffer, c->m_is2D ? 1 : 0);
    PutInt(buffer, c->m_dirty ? 1 : 0);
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
  double v = 0;
  if (!Get(buffer, kInt, &v) || v < 0 || v > kMaxSavedCapacity) return nullptr;
  const auto capacity = int32_t(v);
  auto* staged = new StagedCameras;
  for (int32_t i = 0; i < capacity; ++i) {
    if (!Get(buffer, kInt, &v)) {
      FreeStaged(staged);
      return nullptr;
    }
    if (v == 0) continue;
    auto* c = new CCamera();
    bool ok = true;
    auto next = [&](int32_t type) {
      ok = ok && Get(buffer, type, &v);
      return ok ? v : 0.0;
    };
    const auto id = int32_t(next(kInt));
    for (int k = 0; k < 6; ++k)
      for (float& f : Matrices(*c, k)->m) f = float(next(kFloat));
    for (int k = 0; k < 9; ++k) *Fields(*c, k) = float(next(kFloat));
    c->m_target = int32_t(next(kInt));
    for (int k = 0; k < 3; ++k) RValue_SetReal(Scripts(*c, k), next(kInt));
    c->m_is2D = next(kInt) != 0;
    c->m_dirty = next(kInt) != 0;
    const bool taken = std::any_of(staged->begin(), staged->end(), [id](const auto& e) { return e.first == id; });
    if (!ok || id < 0 || id >= kMaxSavedCapacity || taken) {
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
