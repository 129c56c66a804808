// The high-score table's built-ins: each reads its arguments and calls the table.
#include "runner/saves/Highscore.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Highscore_Add(ArgGetString(args, 0), ArgGetInt32(args, 1));
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { Highscore_Clear(); }

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetString(&result, Highscore_GetName(ArgGetInt32(args, 0)));
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, Highscore_GetValue(ArgGetInt32(args, 0)));
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Highscore_Draw(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3));
}

}  // namespace

void Builtins_Register_Highscore() {
  Function_Add("highscore_add", F_HighscoreAdd, 2);
  Function_Add("highscore_clear", F_HighscoreClear, 0);
  Function_Add("highscore_name", F_HighscoreName, 1);
  Function_Add("highscore_value", F_HighscoreValue, 1);
  Function_Add("draw_highscore", F_DrawHighscore, 4);
}
