// Allowed: a binding file.
#include "runtime/ArgGet.h"
