// An engine source reading script arguments: the fault of this tree against a rule.
#include "runtime/ArgGet.h"
