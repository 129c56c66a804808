#pragma once
// The game started once on its data file for a benchmark, as the tests start it (the null
// window and devices, counted frames), kept for the whole run; structs made with `new` on the
// constructor a global names.
#include <utility>
#include <vector>

#include "BenchGameScripts.h"
#include "game/support/kfl.h"
#include "testing/GameRun.h"

inline CGameRun& BenchRun_Game() {
  static CGameRun* game = [] {
    kfl::Code_ResetBound();
    return new CGameRun(KF_GAME_DATA);
  }();
  return *game;
}

// The same on the fixed clock (frames back to back), for benchmarks that step the game.
inline CGameRun& BenchRun_FixedClockGame() {
  static CGameRun* game = [] {
    kfl::Code_ResetBound();
    return new CGameRun(KF_GAME_DATA, {"-fixedclock"});
  }();
  return *game;
}

inline kfl::Value BenchRun_New(const char* constructor, std::vector<kfl::Value> args = {}) {
  return BenchGame_NewOf(kfl::Value(kfl::Ref(BenchRun_Game().Global(constructor))), std::move(args));
}
