// A test may include what its program links.
#include "runtime/Value.h"
