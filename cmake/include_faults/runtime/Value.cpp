// Looking down is allowed.
#include "os/Upward.h"
#include "runtime/Value.h"
