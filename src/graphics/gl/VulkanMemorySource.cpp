/*
 * Allocates device-local Vulkan memory on the GPU and driver that GL uses, and hands it out as
 * file descriptors for GL to import. Open loads the library, makes an instance, finds the physical
 * device by its UUIDs and makes a logical device that serves allocation alone: no work is
 * submitted to it. ForProcess keeps the outcome for each pair of UUIDs, and Allocate uses the
 * device and memory type Open settled on.
 */
#include "graphics/gl/VulkanMemorySource.h"

#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <mutex>
#include <vector>

// The loader is opened at run time: a system without it (or without a driver matching the GL
// context) simply goes without shared memory.
struct VulkanMemorySource::Vulkan {
  void* loader = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  uint32_t memoryType = 0;
  PFN_vkDestroyInstance destroyInstance = nullptr;
  PFN_vkDestroyDevice destroyDevice = nullptr;
  PFN_vkAllocateMemory allocateMemory = nullptr;
  PFN_vkFreeMemory freeMemory = nullptr;
  PFN_vkGetMemoryFdKHR getMemoryFd = nullptr;

  // Runs on Open's early returns as well, so it releases just what was made. The order matters:
  // the device goes before its instance, and the library last, since the destroy functions are
  // reached through it.
  ~Vulkan() {
    if (device) destroyDevice(device, nullptr);
    if (instance) destroyInstance(instance, nullptr);
    if (loader) dlclose(loader);
  }
};

namespace {

bool HasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
  for (const VkExtensionProperties& e : list)
    if (!std::strcmp(e.extensionName, name)) return true;
  return false;
}

}  // namespace

VulkanMemorySource::VulkanMemorySource(std::unique_ptr<Vulkan> vk) : vk_(std::move(vk)) {}
// Defined here, where Vulkan is a complete type, as the unique_ptr's deleter needs.
VulkanMemorySource::~VulkanMemorySource() = default;

std::unique_ptr<VulkanMemorySource> VulkanMemorySource::Open(const uint8_t deviceUuid[16], const uint8_t driverUuid[16]) {
  auto vk = std::make_unique<Vulkan>();
  vk->loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!vk->loader) return nullptr;
  // The one symbol taken from the library itself; the other functions are looked up through it.
  // vkCreateInstance is asked for with a null instance because none exists yet.
  auto getInstanceProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vk->loader, "vkGetInstanceProcAddr"));
  if (!getInstanceProc) return nullptr;
  auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getInstanceProc(VK_NULL_HANDLE, "vkCreateInstance"));
  if (!createInstance) return nullptr;
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Kilnforge";
  // From 1.1 on, the device UUID query and the export structures are core, so the instance needs
  // no extensions.
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instanceInfo{};
  instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instanceInfo.pApplicationInfo = &app;
  if (createInstance(&instanceInfo, nullptr, &vk->instance) != VK_SUCCESS) {
    // After a failure the handle's value can't be relied on; null keeps the destructor from
    // destroying it.
    vk->instance = VK_NULL_HANDLE;
    return nullptr;
  }
// Declares a local with the function's own name and its PFN_ type, null if the lookup fails.
#define KF_VK(name) auto name = reinterpret_cast<PFN_##name>(getInstanceProc(vk->instance, #name))
  KF_VK(vkDestroyInstance);
  KF_VK(vkEnumeratePhysicalDevices);
  KF_VK(vkGetPhysicalDeviceProperties2);
  KF_VK(vkGetPhysicalDeviceMemoryProperties);
  KF_VK(vkEnumerateDeviceExtensionProperties);
  KF_VK(vkCreateDevice);
  KF_VK(vkGetDeviceProcAddr);
#undef KF_VK
  // Stored before the check, so that a return for another function's absence still destroys the
  // instance.
  vk->destroyInstance = vkDestroyInstance;
  if (!vkDestroyInstance || !vkEnumeratePhysicalDevices || !vkGetPhysicalDeviceProperties2 ||
      !vkGetPhysicalDeviceMemoryProperties || !vkEnumerateDeviceExtensionProperties || !vkCreateDevice ||
      !vkGetDeviceProcAddr)
    return nullptr;

  // The device GL draws with: the same device and driver, which is what lets GL import its memory.
  uint32_t count = 0;
  if (vkEnumeratePhysicalDevices(vk->instance, &count, nullptr) != VK_SUCCESS || count == 0) return nullptr;
  std::vector<VkPhysicalDevice> devices(count);
  // Only errors are negative. VK_INCOMPLETE is positive and accepted: the list then holds the
  // `count` devices written, and the resize drops unused places.
  if (vkEnumeratePhysicalDevices(vk->instance, &count, devices.data()) < 0) return nullptr;
  devices.resize(count);
  VkPhysicalDevice chosen = VK_NULL_HANDLE;
  for (VkPhysicalDevice d : devices) {
    VkPhysicalDeviceIDProperties ids{};
    ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // The query fills in the chained structure too, which is where the UUIDs come from.
    properties.pNext = &ids;
    vkGetPhysicalDeviceProperties2(d, &properties);
    if (properties.properties.apiVersion < VK_API_VERSION_1_1 || std::memcmp(ids.deviceUUID, deviceUuid, 16) ||
        std::memcmp(ids.driverUUID, driverUuid, 16))
      continue;
    uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(d, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> extensions(n);
    vkEnumerateDeviceExtensionProperties(d, nullptr, &n, extensions.data());
    extensions.resize(n);
    // Without this extension the device has no vkGetMemoryFdKHR, so a matching device is passed
    // over and the search goes on.
    if (!HasExtension(extensions, VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME)) continue;
    chosen = d;
    break;
  }
  if (!chosen) return nullptr;

  VkPhysicalDeviceMemoryProperties memory{};
  vkGetPhysicalDeviceMemoryProperties(chosen, &memory);
  bool found = false;
  // The first device-local type wins: if type 0 lacks the flag and types 1 and 2 have it,
  // memoryType is 1.
  for (uint32_t i = 0; i < memory.memoryTypeCount && !found; ++i)
    if (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) vk->memoryType = i, found = true;
  if (!found) return nullptr;

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{};
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  // Vulkan wants at least one queue for a device. The family index stays 0 from the zeroed
  // structure, and the queue itself is never fetched.
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  const char* const extension = VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME;
  VkDeviceCreateInfo deviceInfo{};
  deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queue;
  deviceInfo.enabledExtensionCount = 1;
  deviceInfo.ppEnabledExtensionNames = &extension;
  if (vkCreateDevice(chosen, &deviceInfo, nullptr, &vk->device) != VK_SUCCESS) {
    vk->device = VK_NULL_HANDLE;
    return nullptr;
  }
  vk->destroyDevice = reinterpret_cast<PFN_vkDestroyDevice>(vkGetDeviceProcAddr(vk->device, "vkDestroyDevice"));
  vk->allocateMemory = reinterpret_cast<PFN_vkAllocateMemory>(vkGetDeviceProcAddr(vk->device, "vkAllocateMemory"));
  vk->freeMemory = reinterpret_cast<PFN_vkFreeMemory>(vkGetDeviceProcAddr(vk->device, "vkFreeMemory"));
  vk->getMemoryFd = reinterpret_cast<PFN_vkGetMemoryFdKHR>(vkGetDeviceProcAddr(vk->device, "vkGetMemoryFdKHR"));
  if (!vk->destroyDevice) {
    vk->device = VK_NULL_HANDLE;  // cannot be destroyed: left to the process's end
    return nullptr;
  }
  if (!vk->allocateMemory || !vk->freeMemory || !vk->getMemoryFd) return nullptr;
  return std::unique_ptr<VulkanMemorySource>(new VulkanMemorySource(std::move(vk)));
}

// The lock is held through Open, so two threads asking for the same pair can't both open a device;
// the second waits and gets the first one's source.
VulkanMemorySource* VulkanMemorySource::ForProcess(const uint8_t deviceUuid[16], const uint8_t driverUuid[16]) {
  struct Opened {
    uint8_t device[16], driver[16];
    VulkanMemorySource* source;  // null: none for these
  };
  static std::mutex lock;
  static std::vector<Opened>* opened = new std::vector<Opened>;  // never freed: sources outlive every device
  std::lock_guard<std::mutex> hold(lock);
  for (const Opened& o : *opened)
    if (!std::memcmp(o.device, deviceUuid, 16) && !std::memcmp(o.driver, driverUuid, 16)) return o.source;
  Opened o{};
  std::memcpy(o.device, deviceUuid, 16);
  std::memcpy(o.driver, driverUuid, 16);
  // A null result is recorded as well, so a pair that failed once is answered from the list and
  // not tried again. The released pointer is owned by nobody: callers must not delete it.
  o.source = Open(deviceUuid, driverUuid).release();
  opened->push_back(o);
  return o.source;
}

// Returns a new descriptor that the caller owns, or -1 if either the allocation or the export
// fails.
int VulkanMemorySource::Allocate(uint64_t bytes) {
  VkExportMemoryAllocateInfo exported{};
  exported.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
  // Memory can be exported only as a handle type named when it was allocated, so this must agree
  // with the type asked for below.
  exported.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.pNext = &exported;
  info.allocationSize = bytes;
  info.memoryTypeIndex = vk_->memoryType;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (vk_->allocateMemory(vk_->device, &info, nullptr, &memory) != VK_SUCCESS) return -1;
  VkMemoryGetFdInfoKHR get{};
  get.sType = VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR;
  get.memory = memory;
  get.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
  int fd = -1;
  if (vk_->getMemoryFd(vk_->device, &get, &fd) != VK_SUCCESS) fd = -1;
  // Freed whether or not the export worked. An exported descriptor holds its own reference to the
  // memory, which therefore outlives this handle.
  vk_->freeMemory(vk_->device, memory, nullptr);
  return fd;
}
