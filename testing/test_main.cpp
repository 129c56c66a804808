#include <gtest/gtest.h>

// Mesa, the X and SDL libraries, D-Bus, GTK with its fonts, and GStreamer with its plugins
// keep some of their allocations past the display's end; the leak check passes over them
// (testing/MesaDrivers.h keeps the drivers mapped so that it can name them).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:_dri.so\nleak:libLLVM\nleak:libglapi\n"
         "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\n"
         "leak:libgtk-3\nleak:libgdk-3\nleak:libfontconfig\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libpango\n"
         "leak:libgst\n";  // libgstreamer and its plugins
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
