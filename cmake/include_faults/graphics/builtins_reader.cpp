// A binding file reads the arguments.
#include "runtime/ArgGet.h"
