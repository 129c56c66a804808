// Fault: an engine source reading argument lists.
#include "runtime/ArgGet.h"
