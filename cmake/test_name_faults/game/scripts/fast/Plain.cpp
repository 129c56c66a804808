// In the fast-path build without a fast path: built twice for nothing.
#include "game/support/Plain.h"
