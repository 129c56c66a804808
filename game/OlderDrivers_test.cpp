// The game as built, started as a player starts it on a driver that Mesa is told to be older
// (its version and its extension list overridden in the child's environment), each run in a
// save area of its own: where the device does without what the driver lacks, the splash and the
// title are the full driver's to the pixel; where it cannot start, one line says what the
// driver lacks and the process ends with its code before any of the game runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gameassets/Raster.h"
#include "testing/TempFolder.h"

extern char** environ;

namespace older_drivers_test {

namespace fs = std::filesystem;

// The frames captured: the splash, and the title with its menu. The whole game's recording is
// played for its seed (the title's tree sways by random springs) and holds no input before them.
const char* const kFrames[] = {"150", "285"};

struct Driver {
  const char* name;
  const char* version;     // MESA_GL_VERSION_OVERRIDE; null: the driver's own
  const char* extensions;  // MESA_EXTENSION_OVERRIDE
};

struct TitleRun {
  int code = -1;  // the exit code; -1 when a signal ended it
  std::string output;
  fs::path frames;
};

// The executable on the game's data for the title's frames, with `driver`'s variables in place
// of any the test's own environment has.
TitleRun RunTitle(const Driver& driver, const kftest::TempFolder& folder) {
  const fs::path root = fs::path(folder.Path()) / driver.name;
  fs::create_directories(root / "save");
  TitleRun run;
  run.frames = root / "frames";
  const fs::path built = fs::path(KF_GAME_BOOT_DATA).parent_path();
  const fs::path exe = built / "marrowkeel", recording = built / "e2e" / "run.rec", log = root / "output.txt";
  EXPECT_TRUE(fs::exists(exe)) << exe;
  std::vector<std::string> args = {exe.string(), "-game", KF_GAME_BOOT_DATA, "-frames", kFrames[1],
                                   "-playback", recording.string(), "-nullaudio", "-capture", run.frames.string(),
                                   std::string(kFrames[0]) + "," + kFrames[1]};
  std::vector<std::string> env;
  std::string sanitizer = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e)
    if (!std::strncmp(*e, "ASAN_OPTIONS=", 13))
      sanitizer = std::string(*e) + ":";
    else if (std::strncmp(*e, "MESA_GL_VERSION_OVERRIDE=", 25) && std::strncmp(*e, "MESA_EXTENSION_OVERRIDE=", 24) &&
             std::strncmp(*e, "KILNFORGE_SAVE_DIR=", 19))
      env.push_back(*e);
  // Under the sanitizers the executable's leak check at exit finds what Mesa's driver keeps, and
  // the driver is unmapped by then, so nothing can name it to pass over (the test programs keep
  // it mapped); the runner's own leaks are checked by its runs on the null device.
  env.push_back(sanitizer + "detect_leaks=0");
  env.push_back("KILNFORGE_SAVE_DIR=" + (root / "save").string());
  if (driver.version) env.push_back(std::string("MESA_GL_VERSION_OVERRIDE=") + driver.version);
  if (driver.extensions) env.push_back(std::string("MESA_EXTENSION_OVERRIDE=") + driver.extensions);
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  for (std::string& s : env) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout) || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) std::_Exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    std::_Exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  std::ifstream in(log, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

Art::CImage Frame(const TitleRun& run, const char* frame) {
  Art::CImage image;
  std::string reason;
  const std::string number(frame);
  const fs::path file = run.frames / ("frame-" + std::string(6 - number.size(), '0') + number + ".png");
  EXPECT_TRUE(Art::Png_Decode(file.string(), image, reason)) << file << ": " << reason;
  return image;
}

// The pixels of `a` and `b` that differ; all of them when the sizes differ.
size_t Differing(const Art::CImage& a, const Art::CImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return std::max(a.Pixels().size(), b.Pixels().size()) / 4;
  size_t n = 0;
  for (size_t i = 0; i < a.Pixels().size(); i += 4)
    n += !std::equal(&a.Pixels()[i], &a.Pixels()[i] + 4, &b.Pixels()[i]);
  return n;
}

// Without buffer storage the vertices stream through the orphaned buffer and uploads go
// straight to their textures; without the format query the sample counts are GL_MAX_SAMPLES'
// and without texture storage each level is made on its own. None of it changes a pixel.
TEST(OlderDrivers, DoingWithoutWhatTheDriverLacksDrawsTheFullDriversTitle) {
  const kftest::TempFolder folder("kf_older_drivers");
  const TitleRun full = RunTitle({"full", nullptr, nullptr}, folder);
  ASSERT_EQ(full.code, 0) << full.output;
  const Driver older[] = {
      {"gl43_no_buffer_storage", "4.3", "-GL_ARB_buffer_storage"},
      {"gl41_clip_control_only", "4.1",
       "-GL_ARB_buffer_storage -GL_ARB_internalformat_query -GL_ARB_texture_storage"},
  };
  for (const Driver& driver : older) {
    SCOPED_TRACE(driver.name);
    const TitleRun run = RunTitle(driver, folder);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Room switch from rm_boot"), std::string::npos) << run.output;
    for (const char* frame : kFrames) {
      const Art::CImage want = Frame(full, frame), got = Frame(run, frame);
      ASSERT_GT(want.Width(), 0) << frame;
      EXPECT_EQ(Differing(want, got), 0u) << "frame " << frame << " of " << want.Width() << " x " << want.Height();
    }
  }
}

// Without clip control every picture would be upside down: the device refuses the driver in
// one line, and the game ends with code 4 before its first event, capturing nothing.
TEST(OlderDrivers, ADriverWithoutClipControlIsRefusedInOneLineAndCode4) {
  const kftest::TempFolder folder("kf_older_drivers");
  const TitleRun run = RunTitle({"gl33_no_clip_control", "3.3", "-GL_ARB_clip_control"}, folder);
  EXPECT_EQ(run.code, 4) << run.output;
  const std::string line = "OpenGL: clip control is needed (OpenGL 4.5 or GL_ARB_clip_control); this driver has 3.3\n";
  const size_t at = run.output.find(line);
  EXPECT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "said once\n" << run.output;
  for (const char* never : {"ERROR", "Create Event", "Game ended before loading first room", "Entering main loop",
                            "no device could be created"})
    EXPECT_EQ(run.output.find(never), std::string::npos) << never << "\n" << run.output;
  EXPECT_FALSE(fs::exists(run.frames / "frame-000150.png"));
}

}  // namespace older_drivers_test
