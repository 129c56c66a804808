// Allowed: a test and its support.
#include "runtime/ArgGet.h"
