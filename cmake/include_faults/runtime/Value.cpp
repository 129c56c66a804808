// Looking down is allowed, however the header is written.
#include "Value.h"
#include "os/Upward.h"
#include <os/Upward.h>
#include "../os/Upward.h"
#include "runtime/Value.h"
