/*
 * Gives particle tests a complete, repeatable world by installing process-wide hooks when a
 * fixture is built and removing them when it is destroyed. The hooks are lambdas without captures,
 * so they reach the test's state through static accessors: the room through Active(), and the
 * captured text and frame time through Lines(), Errors() and Delta(). Tests then use the particle
 * functions directly or run script built-ins by name through Call. ParticleFile separately builds
 * a small binary image for loading tests.
 */
#pragma once
// A current room of layers for the particle tests, fixed random numbers, and captured console
// lines and runtime errors.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layers/Layers.h"
#include "layers/Particles.h"
#include "library/math/Random.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

// Only one may be alive at a time, because Active() holds a single pointer and the hooks are
// shared.
struct ParticleWorld {
  static ParticleWorld*& Active() {
    static ParticleWorld* w = nullptr;
    return w;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& Errors() {
    static std::vector<std::string> v;
    return v;
  }
  // Microseconds per frame; UnitStep turns 16667 into about 0.0167 seconds. A test may assign
  // another value, and the constructor restores this one.
  static int64_t& Delta() {
    static int64_t d = 16667;
    return d;
  }

  ParticleWorld() {
    Active() = this;
    LayerManager_ResetForTests();
    LayerManager_SetInUse(true);
    NewRoom();
    Layer_SetRoomResolver([](int32_t) { return Active()->room.get(); });
    // Static, so that the address handed over stays valid after the constructor. With both rates
    // at 60, SimpleEffect_SpeedFactor returns 0.5.
    static const ParticleHooks kHooks{
        [] { return true; }, [] { return 640; }, [] { return 480; }, [] { return 60.0; }, [] { return 60.0; },
        [] { return Delta(); }};
    Particle_SetHooks(&kHooks);
    Particle_FreeAll();
    Random_SetSeed(12345);
    Lines().clear();
    Errors().clear();
    Delta() = 16667;
    Console_SetLogHook([](const char* t) { Lines().emplace_back(t); });
    RuntimeError_SetSink([](const char* m) { Errors().emplace_back(m); });
    Runtime_SetErrorReporter([](const char* m) { Errors().emplace_back(m); });
    // Registers the built-ins once per process, since the function table outlives each fixture.
    if (Function_FindBuiltin("part_type_create") < 0) InitParticleFunctions();
  }
  // Particles are freed while their room still exists, and the resolver is removed before Active()
  // becomes null, because it dereferences that pointer.
  ~ParticleWorld() {
    Particle_FreeAll();
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
    Console_SetLogHook(nullptr);
    LayerManager_CleanRoomLayers(room.get());
    Layer_SetRoomResolver(nullptr);
    Particle_SetHooks(nullptr);
    LayerManager_SetInUse(false);
    Active() = nullptr;
  }
  ParticleWorld(const ParticleWorld&) = delete;
  ParticleWorld& operator=(const ParticleWorld&) = delete;

  // Replaces the current room by an empty one (the old one's layers are cleaned).
  void NewRoom() {
    if (room) LayerManager_CleanRoomLayers(room.get());
    room = std::make_unique<CLayerRoom>();
    room->InitMaps();
  }

  static RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
  }
  static RValue Str(const char* s) {
    RValue v;
    RValue_ConstructString(&v, s);
    return v;
  }
  static RValue Ref(uint32_t type, int32_t index) {
    RValue v;
    RValue_SetRef(&v, type, index);
    return v;
  }
  // Destroys the arguments after the call, so the caller must not use them again. An unknown name
  // records a test failure and returns undefined.
  static RValue Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue r;
    RValue_SetUndefined(&r);
    const char* saved = ArgGet_SetCurrentName(name);
    if (index >= 0) Function_Entry(index)->function(r, nullptr, nullptr, int(args.size()), args.data());
    ArgGet_SetCurrentName(saved);
    for (RValue& a : args) RValue_Destroy(&a);
    return r;
  }

  std::unique_ptr<CLayerRoom> room;
};

// Two PSEM entries (A then B) and one PSYS entry naming both, laid out as the game data holds them.
inline std::vector<uint8_t> ParticleFile(uint32_t* psem, uint32_t* psys) {
  // Returns the image and sets both outputs to offsets within it. Each table holds a count at +4
  // and entry offsets from +8; the names are zero-terminated strings near the end.
  std::vector<uint8_t> f(2048, 0);
  auto put = [&f](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto putf = [&f](size_t at, float v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(&f[1900], "emA", 4);
  std::memcpy(&f[1910], "sysX", 5);
  *psem = 100;
  put(104, 2), put(108, 200), put(112, 500);
  for (size_t entry : {size_t{200}, size_t{500}}) {
    put(entry + 0x04, 1);                     // enabled
    put(entry + 0x08, 1);                     // burst
    putf(entry + 0x0C, entry == 200 ? 3 : 5);  // number
    putf(entry + 0x3C, 10), putf(entry + 0x40, 20);
    put(entry + 0x1C, 1), put(entry + 0x28, 1);
    put(entry + 0x60, 0x800000FFu);
    putf(entry + 0x70, 30), putf(entry + 0x74, 30.9f);
    putf(entry + 0x78, 1), putf(entry + 0x7C, 1);
  }
  put(200, 1900);
  putf(500 + 0x14, 2), putf(500 + 0x18, 2);  // B waits two frames
  *psys = 1000;
  put(1004, 1), put(1008, 1100);
  put(1100, 1910), put(1104, 7), put(1108, 8), put(1112, 1), put(1116, 0), put(1120, 2), put(1124, 0), put(1128, 1);
  return f;
}
