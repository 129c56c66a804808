// An engine source reading script arguments: one of this tree's five include faults
// (faults.cmake lists them all), one of the two against the rule arg_reading.
#include "runtime/ArgGet.h"
