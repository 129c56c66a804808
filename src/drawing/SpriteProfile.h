#pragma once
// Profiler sections of the sprite code, opened only while profiling runs and closed on every
// way out.
#include <cstdint>

#include "script/Profiler.h"

constexpr uint32_t kProfilePreciseCollision = 3;
constexpr uint32_t kProfileSpriteDraw = 15;
constexpr uint32_t kProfileSpriteDrawSimple = 16;

class CSpriteProfileSection {
 public:
  explicit CSpriteProfileSection(uint32_t id) : m_on(Profiler_IsActive()) {
    if (m_on) Profiler::Push(kProfileStage, id);
  }
  ~CSpriteProfileSection() {
    if (m_on) Profiler::Pop();
  }
  CSpriteProfileSection(const CSpriteProfileSection&) = delete;
  CSpriteProfileSection& operator=(const CSpriteProfileSection&) = delete;

 private:
  bool m_on;
};
