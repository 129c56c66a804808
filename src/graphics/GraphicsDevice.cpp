#include "graphics/GraphicsDevice.h"

bool GpuFormat_IsKnown(int format) { return format == 6 || (format >= 9 && format <= 15); }
