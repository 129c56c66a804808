// A lower module reaching up: the one fault of this tree.
#include "os/Upward.h"
#include "runtime/Value.h"
