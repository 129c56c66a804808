#pragma once
// The table of the ten best scores, kept in "hiscore.dat" in the save area. Main thread only.
#include <cstdint>

constexpr int kHighscorePlaces = 10;
// Longest name the file keeps; longer names are cut to this many bytes when added.
constexpr int kHighscoreMaxName = 256;

// Every place gets the default name ("<nobody>") and score 0; the changed flag is untouched.
void Highscore_Clear();
// Inserts below every score greater than or equal to it; nothing when all ten are.
void Highscore_Add(const char* name, int32_t score);
// Place 1 to 10; "" and 0 outside.
const char* Highscore_GetName(int place);
int32_t Highscore_GetValue(int place);
// 0-based place of the last insertion, -1 before any.
int Highscore_LastPlace();
bool Highscore_Changed();

void Highscore_Load();
// Writes the file only when the table changed since the last load or save.
void Highscore_Save();

// Names from (x1, y1) down, scores ending at x2, one place every (y2 - y1) / 10 pixels, in the
// current font, colour and alignment.
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// highscore_add, highscore_clear, highscore_name, highscore_value, draw_highscore.
void Builtins_Register_Highscore();
