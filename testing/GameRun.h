#pragma once
// A whole game in a test: the runner started on a data file as the executable would start it
// (on the null window and graphics device, the null audio device, counted frames), then driven frame by frame while
// the test calls its scripts by name and reads its globals and instances. One at a time; main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/values/RValue.h"

class ZQObjectBase;

// A value the test owns (one counted reference), released when it goes.
class CHeldValue {
 public:
  CHeldValue() { RValue_SetUndefined(&m_v); }
  explicit CHeldValue(const RValue& adopted) : m_v(adopted) {}
  CHeldValue(CHeldValue&& o) noexcept : m_v(o.m_v) { RValue_SetUndefined(&o.m_v); }
  CHeldValue& operator=(CHeldValue&&) = delete;
  CHeldValue(const CHeldValue&) = delete;
  ~CHeldValue() { RValue_Destroy(&m_v); }
  const RValue* Get() const { return &m_v; }
  RValue* Get() { return &m_v; }
  const RValue* operator->() const { return &m_v; }

 private:
  RValue m_v;
};

class CGameRun {
 public:
  // Starts the game in `dataFile` with the runner options given after it; Loaded() tells
  // whether it got to its first room.
  explicit CGameRun(const std::string& dataFile, const std::vector<std::string>& options = {});
  ~CGameRun();
  CGameRun(const CGameRun&) = delete;
  CGameRun& operator=(const CGameRun&) = delete;

  bool Loaded() const { return m_loaded; }
  // Runs n frames of the main loop; false (and the test fails) when the game ended or a script
  // exception escaped a frame.
  bool Step(int frames = 1);

  // Calls a script by its compiled name with the global object as self (or `self`); the
  // result, undefined (and the test fails) when the script is missing or an exception escaped.
  CHeldValue Call(const char* name, std::vector<RValue> args = {}, ZQObjectBase* self = nullptr);
  // A built-in called as a script would (the arguments are released).
  CHeldValue Builtin(const char* name, std::vector<RValue> args = {});
  // The global variable of that name, or null.
  const RValue* Global(const char* name) const;
  // The live instances of an object (and its descendants), in the room's order.
  std::vector<ZQObjectBase*> Instances(const char* objectName) const;
  int32_t FramesRun() const { return m_frames; }

 private:
  bool m_loaded = false;
  int32_t m_frames = 0;
};
