// In the fast-path build without a fast path: allowed.
#include "game/support/Plain.h"
