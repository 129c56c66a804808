// Reaching up through a relative path is still reaching up.
#include "Upward.h"
#include "../runtime/Value.h"
