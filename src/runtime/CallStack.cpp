/*
 * Holds the list head, null until a record is pushed.
 */
#include "runtime/CallStack.h"

CallStackRecord* g_pCallStackHead = nullptr;
