// A lower module reaching up: one of this tree's five include faults (faults.cmake lists them
// all), one of the two against the module order.
#include "os/Upward.h"
#include "runtime/Value.h"
