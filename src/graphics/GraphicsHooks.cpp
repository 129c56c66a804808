#include "graphics/GraphicsHooks.h"

GraphicsHooks& Graphics_Hooks() {
  static GraphicsHooks hooks;
  return hooks;
}
