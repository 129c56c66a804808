// A binding file may convert one script value.
#include "runtime/ValueGet.h"
