// Angle brackets do not hide a project header from the rules; a system header is not judged.
#include <vector>
#include <runtime/ArgGet.h>
