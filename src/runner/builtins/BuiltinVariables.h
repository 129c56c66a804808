#pragma once
// The built-in variable catalogue: instance variables first, then the global ones, then the
// OS, rollback and wallpaper groups. Registered once per game at module start-up. The game
// globals that no other module owns (score, lives, health, captions...) live here.
#include <cstdint>

void RegisterBuiltinVariables();

// Game globals, also read by saved games and the caption.
struct GameGlobals {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100;
  bool showScore = true, showLives = false, showHealth = false;
  int32_t cursorSprite = -1;
  int32_t transitionKind = 0;
  int32_t fontTexturePageSize = 1024;
  bool argumentRelative = false;
  bool showScoreAssigned = false;  // the game has set show_score
};
GameGlobals& Game_Globals();
// Back to the values of a game that has just started (caption texts included).
void Game_ResetGlobals();
const char* Game_CaptionText(int which);  // 0 score, 1 lives, 2 health
void Game_SetCaptionText(int which, const char* text);
