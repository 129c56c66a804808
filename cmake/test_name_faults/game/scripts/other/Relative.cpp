// Outside the fast-path build, through a header beside it named relative to it: a fault.
#include "Near.h"
