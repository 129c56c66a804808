// The random built-ins and their direct forms for compiled scripts.
#include <cmath>
#include <cstdint>

#include "library/LibraryBuiltins.h"
#include "library/ds/DS_Registry.h"
#include "library/math/MathDirect.h"
#include "library/math/Random.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ConversionUtil.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// 0 to n inclusive (n to 0 for negative n).
double IRandomInclusive(int64_t n) {
  // Adding 1 after the cast to unsigned keeps the largest int64_t from overflowing, since 2^63
  // still fits.
  if (n >= 0) return static_cast<double>(Random_BelowMagnitude(static_cast<uint64_t>(n) + 1));
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
  // signed form. For n = -3 the magnitude is 4, a draw gives 0 to 3, and negating it gives 0 to
  // -3.
  uint64_t magnitude = 0ull - static_cast<uint64_t>(n) + 1;
  return -static_cast<double>(Random_BelowMagnitude(magnitude));
}

// Either end may be the smaller one, and both can be drawn. With a = 3 and b = -2, low is -2 and
// span is 5, so r runs from 0 to 5 and r = 4 gives 2.
double IRandomRange(int64_t a, int64_t b) {
  int64_t low = a < b ? a : b;
  // The distance is taken unsigned because it can exceed the int64_t range when the ends have
  // opposite signs.
  uint64_t span = a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a)
                        : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
  uint64_t r = Random_BelowMagnitude(span + 1);  // span + 1 of 0: the whole 64-bit range
  return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + r));
}

// The ends are sorted first, so a reversed pair gives the same range. Equal ends give that value
// but still use up a draw.
double RandomRange(double a, double b) {
  double low = a < b ? a : b;
  double high = a < b ? b : a;
  return low + (high - low) * Random_Real(1.0);
}

void CheckSeedWritable() {
  if (g_RandomSeedReadOnly) ReportRuntimeError("The random number seed is set to be read-only");
}

void F_Random(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, Math_RandomDirect(ArgGetReal(a, 0))); }

void F_RandomRange(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double from = ArgGetReal(a, 0);
  double to = ArgGetReal(a, 1);
  RValue_SetReal(&r, RandomRange(from, to));
}

void F_IRandom(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, IRandomInclusive(ArgGetInt64(a, 0))); }

void F_IRandomRange(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  int64_t from = ArgGetInt64(a, 0);
  int64_t to = ArgGetInt64(a, 1);
  RValue_SetReal(&r, IRandomRange(from, to));
}

void F_Choose(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    RValue_SetReal(&r, 0);
    return;
  }
  int k = static_cast<int>(std::floor(static_cast<float>(Random_IRandom(argc))));
  // A float holds 24 significant bits, so with 16777220 arguments a draw of 16777219 rounds up to
  // 16777220, one past the last.
  if (k > argc - 1) k = argc - 1;
  // The old result is destroyed before the copy is built over it, so the chosen argument must not
  // share its storage.
  RValue_Destroy(&r);
  RValue_CopyConstruct(&r, a + k);
}

void F_RandomSetSeed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  uint32_t seed = ArgGetUint32(a, 0);
  RValue_SetReal(&r, 0);
  CheckSeedWritable();
  Random_SetSeed(seed);
}

void F_RandomGetSeed(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&r, static_cast<double>(Random_GetSeed()));
}

void F_Randomize(RValue& r, CInstance*, CInstance*, int, RValue*) {
  CheckSeedWritable();
  RValue_SetReal(&r, static_cast<double>(Random_SetSeed(Random_ClockSeed())));
}

}  // namespace

double Math_RandomDirect(double x) { return x * Random_Real(1.0); }
double Math_RandomRangeDirect(double a, double b) { return RandomRange(a, b); }

// n + 1 (n - 1) is formed in double arithmetic before the truncation.
double Math_IRandomDirect(double n) {
  // An n of 2.7 becomes 3.7 and then the bound 3; -2.7 becomes -3.7 and then -3.
  int64_t bound = TruncToInt64(n >= 0 ? n + 1.0 : n - 1.0);
  return static_cast<double>(Random_Int64Below(bound));
}

double Math_IRandomRangeDirect(double a, double b) { return IRandomRange(TruncToInt64(a), TruncToInt64(b)); }

RValue* Math_ChooseDirect(RValue* result, int count, RValue** args) {
  if (count <= 0) {
    RValue_SetReal(result, 0);
    return result;
  }
  int k = static_cast<int>(std::floor(static_cast<float>(Random_IRandom(count))));
  if (k > count - 1) k = count - 1;  // float rounding of large counts must not index past the end
  // Unlike F_Choose, this builds over the slot without destroying it, so result must not hold a
  // value that needs releasing.
  RValue_CopyConstruct(result, args[k]);
  return result;
}

void Builtins_Register_Random() {
  // The list and grid shuffles draw from the game's generator too.
  Ds_SetRandomSource(Random_IRandom);
  Function_Add("random", F_Random, 1);
  Function_Add("random_range", F_RandomRange, 2);
  Function_Add("irandom", F_IRandom, 1);
  Function_Add("irandom_range", F_IRandomRange, 2);
  // The other entries give the number of arguments their function reads; choose passes -1 and
  // F_Choose looks at argc instead.
  Function_Add("choose", F_Choose, -1);
  Function_Add("random_set_seed", F_RandomSetSeed, 1);
  Function_Add("random_get_seed", F_RandomGetSeed, 0);
  Function_Add("randomize", F_Randomize, 0);
  Function_Add("randomise", F_Randomize, 0);
}
