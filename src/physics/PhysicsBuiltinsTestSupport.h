#pragma once
// A stand-in room for the physics built-ins' unit tests: the room host offers a world slot
// while g_hasRoom is set, the room's speed is g_roomSpeed, and built-ins are called by name
// with real arguments. Runtime errors are captured into valuetest::Errors().
#include <gtest/gtest.h>

#include <vector>

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace physicstest {

inline bool g_hasRoom = false;
inline CPhysicsWorld* g_world = nullptr;
inline int32_t g_roomSpeed = 60;

inline bool HasRoom() { return g_hasRoom; }
inline CPhysicsWorld** WorldSlot() { return g_hasRoom ? &g_world : nullptr; }
inline int32_t RoomSpeed() { return g_roomSpeed; }

class PhysicsRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    valuetest::Errors().clear();
    RuntimeError_SetSink(valuetest::CaptureError);
    Physics_SetRoomHost({HasRoom, WorldSlot, RoomSpeed});
  }
  void TearDown() override {
    delete g_world;
    g_world = nullptr;
    g_hasRoom = false;
    g_roomSpeed = 60;
    RuntimeError_SetSink(nullptr);
    Physics_SetRoomHost({});
    // The built-ins the test registered go, as at a game's end: a game run later in the
    // process registers its own and must not find these as well.
    Function_FreeTable();
  }
  // Calls the built-in with these arguments (an extra undefined one lies past the end, for
  // built-ins that look beyond their count); its real result, -777 when it set none.
  static double Call(const char* name, std::vector<double> numbers) {
    std::vector<RValue> args(numbers.size() + 1);
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&args[i], numbers[i]);
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return -999;
    RValue result;
    RValue_SetReal(&result, -777);
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, int(numbers.size()), args.data());
    ArgGet_SetCurrentName(previous);
    return result.m_real;
  }
};

}  // namespace physicstest
