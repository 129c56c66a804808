// Allowed: a mention in a comment, #include "runtime/ArgGet.h", is not an include.
