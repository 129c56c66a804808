#include "os/MachineId.h"

#include <cstdio>

std::string Host_MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (FILE* f = std::fopen(path, "rb")) {
      char text[128] = {};
      const size_t n = std::fread(text, 1, sizeof text - 1, f);
      std::fclose(f);
      std::string id(text, n);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return std::string();
}
