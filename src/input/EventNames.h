#pragma once
// Readable names of mouse, other and asynchronous event subtypes, for error texts and the
// debugger. The error reporter's event names take them once ErrorDialog_Install ran.
#include <cstdint>

const char* GetMouseEventName(int32_t subtype);
const char* GetOtherEventName(int32_t subtype);
const char* GetAsyncEventName(int32_t subtype);
// The mouse (6) and other (7) event names; null for the types the reporter names itself.
// Valid until the next call.
const char* EventNames_MouseOrOther(int32_t type, int32_t subtype);
