// Tests drive built-ins with argument lists.
#include "runtime/ArgGet.h"
