// The device on drivers that Mesa is told to be older (its version and extension list
// overridden in a child's environment, which Mesa reads once a process): the device's tests of
// what it does without (the vertex stream and uploads with the driver's thread and without it,
// multisampled targets, textures of several levels, a lost device) pass there as they do on the
// full driver, none skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gldriver_test {

const char* const kTests =
    "Drivers/GraphicsDeviceTest.TargetsUsedByQueuedDrawsKeepEachDrawsPixels/*:"
    "Drivers/GraphicsDeviceTest.Multisample*:"
    "Drivers/GraphicsDeviceTest.TexturesAndTargetsPastSeveralBatchesOfNamesKeepTheirOwnPixels/*:"
    "Drivers/GraphicsDeviceTest.DeviceLossRebuildsTheDeviceAndFreesSurfaces/*:"
    "BatchTest.LargeRequestsGrowTheStagingAndStillDraw:"
    "RenderStatePixelTest.SamplersFilterAndAddressPerStage:"
    "TextureTest.MipLevelsFollowTheLargerSideAndTheLimit";

// This program's `kTests` under the driver's variables: its exit code and what it printed.
std::pair<int, std::string> RunOn(const char* version, const char* extensions) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = std::string("MESA_GL_VERSION_OVERRIDE=") + version + " MESA_EXTENSION_OVERRIDE='" +
                              extensions + "' '" + self + "' --gtest_filter='" + kTests + "' 2>&1";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return {-1, "not started"};
  std::string out;
  char line[4096];
  while (std::fgets(line, sizeof line, child)) out += line;
  const int status = pclose(child);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(OlderDriverDevice, TheDeviceTestsOfWhatItDoesWithoutPassOnOlderDrivers) {
  const struct {
    const char* version;
    const char* extensions;
  } kDrivers[] = {
      {"4.3", "-GL_ARB_buffer_storage"},
      {"4.1", "-GL_ARB_buffer_storage -GL_ARB_internalformat_query -GL_ARB_texture_storage"},
  };
  for (const auto& d : kDrivers) {
    SCOPED_TRACE(std::string(d.version) + " " + d.extensions);
    const auto [code, out] = RunOn(d.version, d.extensions);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 13 tests."), std::string::npos) << out;
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
  }
}

}  // namespace gldriver_test
