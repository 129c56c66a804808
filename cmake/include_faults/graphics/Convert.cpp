// An engine source converting a script value: a fault against the rule value_reading.
#include "runtime/values/ValueGet.h"
