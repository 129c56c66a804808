#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/Device.h"

namespace {
constexpr size_t kListBytes = 1024;

std::vector<std::string> g_manualNames;
char g_manualList[kListBytes];
std::vector<ALCdevice_capture_manual*> g_open;
}  // namespace

ALCdevice_capture_manual::~ALCdevice_capture_manual() {
  for (size_t i = 0; i < g_open.size(); ++i)
    if (g_open[i] == this) g_open.erase(g_open.begin() + std::ptrdiff_t(i));
}

void ALCdevice_capture_manual::CaptureOpen(int32_t /*rate*/, int32_t frames) {
  if (!block) block = new CaptureRing(frames * 2);
}

int32_t ALCdevice_capture_manual::Push(const int16_t* samples, int32_t count) {
  CaptureRing* ring = Ring();
  if (!ring || !samples || count <= 0) return 0;
  if (capturing.load()) return ring->Write(samples, count * 2) / 2;
  const std::vector<int16_t> silence(size_t(count), 0);
  return ring->Write(silence.data(), count * 2) / 2;
}

void ManualCapture_SetNames(const char* const* names, int32_t count) {
  g_manualNames.clear();
  for (int32_t i = 0; names && i < count; ++i)
    if (names[i] && *names[i]) g_manualNames.emplace_back(names[i]);
}

const char* ManualCapture_List() {
  std::memset(g_manualList, 0, sizeof g_manualList);
  size_t used = 0;
  for (size_t i = 0; i < g_manualNames.size(); ++i) {
    const std::string& n = g_manualNames[i];
    if (used + n.size() >= kListBytes - 1) {
      std::printf("out of space for device string %d\n", int(i));
      break;
    }
    std::memcpy(g_manualList + used, n.c_str(), n.size() + 1);
    used += n.size() + 1;
  }
  return g_manualList;
}

ALCdevice_struct* ManualCapture_Open(const char* name) {
  bool found = false;
  for (const std::string& n : g_manualNames)
    if (name && n == name) found = true;
  if (!found) {
    std::printf("could not find device %s\n", name ? name : "(null)");
    return nullptr;
  }
  auto* device = new ALCdevice_capture_manual();
  device->name = strdup(name);
  device->CaptureOpen(16000, 32000);
  g_open.push_back(device);
  return device;
}

ALCdevice_capture_manual* ManualCapture_Find(const char* name) {
  for (ALCdevice_capture_manual* d : g_open)
    if (name && d->name && std::strcmp(d->name, name) == 0) return d;
  return nullptr;
}
