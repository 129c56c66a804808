// Outside the fast-path build, naming the header only in a comment: allowed.
// #include "game/support/FastPaths.h"
#include "game/support/Plain.h"
