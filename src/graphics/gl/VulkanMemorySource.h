#pragma once
// Memory a GL context can import as a memory object, allocated by the Vulkan device of the same
// driver and exported as a file descriptor. GL on Mesa's software rasteriser imports memory but
// cannot export it; two textures made on one imported allocation share their texels while the
// driver tracks them apart.
#include <cstdint>
#include <memory>

class VulkanMemorySource {
 public:
  // The process's one source for these UUIDs, opened at the first call and kept to the end
  // (opening takes tens of milliseconds; every device of a process draws with the same driver):
  // null when there is no loader, no such device or no export.
  static VulkanMemorySource* ForProcess(const uint8_t deviceUuid[16], const uint8_t driverUuid[16]);
  ~VulkanMemorySource();
  VulkanMemorySource(const VulkanMemorySource&) = delete;
  VulkanMemorySource& operator=(const VulkanMemorySource&) = delete;

  // A new allocation of at least `bytes`, exported: a file descriptor the caller owns (GL takes
  // it on import), or -1. Vulkan's own hold on it ends here; the importer's mapping keeps the
  // memory alive. Mesa's drivers hand out fresh pages, zero as a fresh texture of theirs is.
  int Allocate(uint64_t bytes);

  struct Vulkan;

 private:
  // The Vulkan device whose device and driver UUIDs are these (the GL context's own), through
  // the system's Vulkan loader.
  static std::unique_ptr<VulkanMemorySource> Open(const uint8_t deviceUuid[16], const uint8_t driverUuid[16]);
  explicit VulkanMemorySource(std::unique_ptr<Vulkan> vk);
  std::unique_ptr<Vulkan> vk_;
};
