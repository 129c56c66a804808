// The sample game runs with scripted input while its input is recorded, then runs again
// playing the recording back with no input at all: the game's log must come out the same.
// The sample game's own recording (made by the build from its text form) played twice on
// the real graphics device gives the same log and the same pictures.
// The game's event code is supplied here under the sample game's own names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/IO.h"
#include "library/math/Random.h"
#include "runner/Runner.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/FunctionTable.h"

namespace inputrecordinggame_test {
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 12;

bool g_recordRun = false;
bool g_scriptedInput = false;
int g_step = 0;
bool g_replayRun = false;  // -playback of the sample's recording: the movers follow the input

using gametest::Real;
using gametest::Text;

void CallBuiltin(const char* name, RValue arg) {
  RValue result = gametest::Call(name, {arg});
  RValue_Destroy(&result);
}

// What the player does before frame f.
void Feed(int f) {
  if (f == 2) IO_OnKeyDown(39, 0, false);
  if (f == 5) IO_OnKeyUp(39, 0);
  if (f == 4) IO_OnMouseButtonDown(1, 100, 80);
  if (f == 6) IO_OnMouseButtonUp(1, 110, 90);
  IO_OnMouseMove(20 + 3 * f, 30 + 2 * f);
}

void Room_Create(CInstance*, CInstance*) {
  g_step = 0;
  if (g_replayRun) {
    RValue seed = gametest::Call("randomise", {});
    OutputConsole_Printf("obj_sample: randomise %.0f\n", seed.m_real);
    return;
  }
  if (g_recordRun)
    CallBuiltin("velq_record_input_playback", Real(1 | 4));
  else
    CallBuiltin("velq_input_playback", Text("sample_run.rec"));
}

void Sample_Step(CInstance*, CInstance*) {
  const InputState& s = IO_State();
  if (g_replayRun) {
    RValue timer = gametest::Call("get_timer", {});
    RValue pad = gametest::Call("gamepad_button_value", {Real(0), Real(0)});
    OutputConsole_Printf("obj_sample: timer %.0f pad %.0f wheel %d\n", timer.m_real, pad.m_real, IO_WheelUp(0));
  }
  OutputConsole_Printf("obj_sample: step %d right %d/%d/%d button %d/%d mouse %d,%d random %u\n", g_step,
                       IO_KeyDown(39), IO_KeyPressed(39), IO_KeyReleased(39), IO_MouseButtonDown(1, 0),
                       IO_MouseButtonPressed(1, 0), s.deviceX[0], s.deviceY[0], Random_IRandom(1000));
  ++g_step;
  if (g_scriptedInput) Feed(g_step);
  if (g_recordRun && g_step == kFrames) CallBuiltin("velq_save_input_playback", Text("sample_run.rec"));
}

void Nothing(CInstance*, CInstance*) {}

// Arrows move a mover, a click puts it under the cursor, and it wanders by a random step.
void Mover_Step(CInstance* self, CInstance*) {
  if (!g_replayRun) return;
  float x = self->m_x + 4.0f * float(IO_KeyDown(39) - IO_KeyDown(37));
  float y = self->m_y + float(Random_IRandom(3) - 1);
  if (IO_MouseButtonPressed(1, 0)) x = float(IO_State().deviceX[0]) + 80, y = float(IO_State().deviceY[0]) + 60;
  self->SetPosition(x, y);
}

CCompiledRegistration g_r1("kfl_Object_obj_sample_Create_0", Nothing);
CCompiledRegistration g_r2("kfl_Object_obj_sample_Step_0", Sample_Step);
CCompiledRegistration g_r3("kfl_Object_obj_sample_mover_Create_0", Nothing);
CCompiledRegistration g_r4("kfl_Object_obj_sample_mover_Step_0", Mover_Step);
CCompiledRegistration g_r5("kfl_RoomCC_rm_sample_Create", Room_Create);
CCompiledRegistration g_r6("kfl_RoomCC_rm_sample_inst_mover_2", Nothing);

// A file the game's build makes, beside the sample's data file.
std::string SampleFile(const char* name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "../../game/samples" / name).lexically_normal().string();
}
std::string SampleGame() { return SampleFile("sample.win"); }

// The game's own lines of the -output log.
std::vector<std::string> RunGame(const std::string& game, const std::string& log, int frames,
                                 std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-game", game, "-frames", std::to_string(frames), "-output", log};
  args.insert(args.end(), more.begin(), more.end());
  EXPECT_EQ(gametest::RunRunner(args), 0);
  Console_SetOutputLog(nullptr);
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("obj_sample:", 0) == 0 || line.rfind("Ending playback", 0) == 0) lines.push_back(line);
  return lines;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(InputRecordingGame, ARecordedRunOfTheSampleGamePlaysBackIdentically) {
  const std::string game = SampleGame();
  if (!fs::exists(game)) GTEST_SKIP() << "the sample game's data file is not built: " << game;
  const fs::path dir = fs::temp_directory_path() / ("kf_recording_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string savedDir = fs::current_path().string();
  ::setenv("KILNFORGE_SAVE_DIR", dir.c_str(), 1);

  g_recordRun = true;
  g_scriptedInput = true;
  const std::vector<std::string> recorded = RunGame(game, (dir / "record.log").string(), kFrames);
  g_recordRun = false;
  g_scriptedInput = false;
  // A few frames past the recording's end: playback ends once and the input is live again.
  std::vector<std::string> played = RunGame(game, (dir / "playback.log").string(), kFrames + 3);
  ::unsetenv("KILNFORGE_SAVE_DIR");

  ASSERT_EQ(recorded.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(played.size(), static_cast<size_t>(kFrames + 4));
  EXPECT_EQ(played[kFrames].rfind("Ending playback", 0), 0u) << played[kFrames];
  EXPECT_NE(played.back().find("mouse 0,0"), std::string::npos) << played.back();
  played.resize(kFrames);
  EXPECT_EQ(played, recorded);
  // The scripted input did reach the game.
  EXPECT_NE(recorded[3].find("right 1/0/0"), std::string::npos) << recorded[3];
  EXPECT_NE(recorded[4].find("button 1/1"), std::string::npos) << recorded[4];
  fs::current_path(savedDir);
  fs::remove_all(dir);
}

// The header's clock and seed apply without -fixedclock: the times and random numbers, the
// input and so the pictures are the same in both runs.
TEST(InputRecordingGame, TwoPlaybacksOfTheSampleRecordingGiveTheSameLogAndFrames) {
  const std::string game = SampleGame(), recording = SampleFile("sample.rec");
  if (!fs::exists(game) || !fs::exists(recording)) GTEST_SKIP() << "the sample game's files are not built: " << recording;
  const fs::path dir = fs::temp_directory_path() / ("kf_replay_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  g_replayRun = true;
  std::vector<std::string> logs[2];
  for (int run = 0; run < 2; ++run) {
    const fs::path frames = dir / ("frames" + std::to_string(run));
    logs[run] = RunGame(game, (dir / ("replay" + std::to_string(run) + ".log")).string(), 90,
                        {"-playback", recording, "-capture", frames.string(), "2,every:30", "-nullaudio"});
  }
  g_replayRun = false;
  ::unsetenv("SDL_VIDEODRIVER");

  EXPECT_EQ(logs[0], logs[1]);
  ASSERT_EQ(logs[0].size(), 1u + 2u * 90u);
  EXPECT_EQ(logs[0][0], "obj_sample: randomise 4242");
  EXPECT_EQ(logs[0][1], "obj_sample: timer 16667 pad 0 wheel 0");  // the fixed clock's first frame
  // Frame 5 of the text: the right arrow goes down; frame 70 the pad's first button; 80 the wheel.
  EXPECT_NE(logs[0][2 * 4 + 2].find("right 1/1/0"), std::string::npos) << logs[0][2 * 4 + 2];
  EXPECT_NE(logs[0][2 * 69 + 1].find("pad 1 wheel 0"), std::string::npos) << logs[0][2 * 69 + 1];
  EXPECT_NE(logs[0][2 * 79 + 1].find("wheel 1"), std::string::npos) << logs[0][2 * 79 + 1];
  for (const char* name : {"frame-000002.png", "frame-000030.png", "frame-000060.png", "frame-000090.png"}) {
    SCOPED_TRACE(name);
    const std::string first = Bytes(dir / "frames0" / name);
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(first, Bytes(dir / "frames1" / name));
  }
  // The movers moved between the pictures.
  EXPECT_NE(Bytes(dir / "frames0/frame-000002.png"), Bytes(dir / "frames0/frame-000030.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "frames0"), fs::directory_iterator()), 4);
  fs::remove_all(dir);
}
}  // namespace inputrecordinggame_test
