#pragma once
// A current room of layers for the particle tests, fixed random numbers, and captured console
// lines and runtime errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layers/Layers.h"
#include "layers/Particles.h"
#include "library/Random.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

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
    if (Function_FindBuiltin("part_type_create") < 0) InitParticleFunctions();
  }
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
