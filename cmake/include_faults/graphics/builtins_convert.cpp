// A binding file may convert one script value.
#include "runtime/values/ValueGet.h"
