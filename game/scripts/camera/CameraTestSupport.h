#pragma once
// The camera's test fixture: the game started on a 1920 x 1080 display, one Camera made as the
// game controller makes it and kept in the global `camera` (the collector's root while frames
// run), its members read as numbers and its begin script run by the runner's own drawing.
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "script/FunctionTable.h"

namespace camera_testing {

using kfl::Value;

inline std::vector<std::string> Options(std::vector<std::string> more = {}) {
  std::vector<std::string> o = {"-displaysize", "1920x1080"};
  o.insert(o.end(), more.begin(), more.end());
  return o;
}

struct CameraGame : time_testing::StructGame {
  explicit CameraGame(const std::vector<std::string>& more = {}) : StructGame(KF_GAME_DATA, Options(more)) {
    camera = s.New("Camera");
    s.SetGlobal("camera", camera);
  }

  double Num(const char* member) { return kfl::real(s.Member(camera, member)); }
  double Num(const char* member, const char* field) { return kfl::real(s.Member(s.Member(camera, member), field)); }
  void Set(const char* member, const Value& v) { s.SetMember(camera, member, v); }
  void Set(const char* member, const char* field, const Value& v) { s.SetMember(s.Member(camera, member), field, v); }
  Value Call(const char* method, std::vector<Value> args = {}) { return s.Call(camera, method, std::move(args)); }
  double Real(const char* method, std::vector<Value> args = {}) { return kfl::real(Call(method, std::move(args))); }
  std::string Error(const char* method, std::vector<Value> args = {}) {
    return s.Error(camera, method, std::move(args));
  }
  double B(const char* builtin, std::vector<Value> args = {}) { return kfl::real(s.Builtin(builtin, std::move(args))); }
  Value Vec2(double x, double y) { return s.New("Vector2", {x, y}); }

  // The fullscreen sizing of the room start, then the per-frame update installed.
  void StartLevel(bool fullscreen = true) {
    s.Builtin("window_set_fullscreen", {fullscreen});
    Call("room_start");
    Call("level_start");
  }
  // The begin script as the runner holds it, run once with the camera as self: the error it
  // throws, or "" when it returns.
  std::string RunBeginScript() {
    Value step = s.Builtin("camera_get_begin_script", {s.Member(camera, "cam")});
    Value out;
    auto* self = reinterpret_cast<CInstance*>(camera.raw()->m_pObj);
    try {
      CallMethodValue(self, self, out.raw(), 0, step.raw(), nullptr);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : kfl::text(kfl::Ref(e.Value()));
    }
    return "";
  }
  // The eye of the camera's view matrix, taken back out of it.
  std::vector<double> Eye() {
    Value v = s.Member(camera, "view_mat");
    auto V = [&](int i) { return kfl::real(kfl::at(v, i)); };
    return {-(V(12) * V(0) + V(13) * V(1) + V(14) * V(2)), -(V(12) * V(4) + V(13) * V(5) + V(14) * V(6)),
            -(V(12) * V(8) + V(13) * V(9) + V(14) * V(10))};
  }

  Value camera;
};

// A window built-in answered by a stand-in for one test, put back after it.
class StandIn {
 public:
  StandIn(const char* name, TRoutine routine) : m_recorder(name, {}, routine) {}

 private:
  builtin_recorder::BuiltinRecorder m_recorder;
};

}  // namespace camera_testing
