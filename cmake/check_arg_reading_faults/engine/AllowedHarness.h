// Allowed: test support.
#include "runtime/ArgGet.h"
