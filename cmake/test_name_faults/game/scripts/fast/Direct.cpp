// In the fast-path build, including the header itself.
#include "game/support/FastPaths.h"
