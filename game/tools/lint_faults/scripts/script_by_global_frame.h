#pragma once
// A helper holding the frame under another name, as the collision library's accessors do.
#include "game/support/kfl.h"

class ReportOf {
 public:
  explicit ReportOf(kfl::Frame& f) : m_f(f) {}
  void operator()(kfl::Ref text) const { m_f.call(m_f.global("colmesh_debug_message"_v), text); }

 private:
  kfl::Frame& m_f;
};
