// The shared test main's filters, run in a program of its own (testing/probe/): a filter that
// selects no test fails the process naming it, the listing and death tests' children aside; a
// disabled test counts as selected and is named for the skip check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace TestMain_test {

struct Outcome {
  int status;
  std::string output;
};

Outcome RunProbe(const std::string& args) {
  const std::string command = std::string(KF_TEST_MAIN_PROBE) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "could not start " + command};
  Outcome run{0, ""};
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The probe's output indented, so that a failure's message holds no line the skip check reads.
std::string Indented(const std::string& output) {
  std::string out = "    ";
  for (const char c : output) out += c == '\n' ? std::string("\n    ") : std::string(1, c);
  return out;
}

TEST(TestMain, AFilterThatSelectsNoTestFailsNamingItAndADisabledTestCountsAsSelected) {
  const struct {
    const char* args;
    bool passes;
    const char* says;      // in the output
    const char* not_said;  // nor this
  } cases[] = {
      {"--gtest_filter=Probe.Runs", true, "[       OK ] Probe.Runs", "selects no test"},
      {"--gtest_filter='NoSuchSuite.*'", false, "--gtest_filter=NoSuchSuite.* selects no test", nullptr},
      {"--gtest_filter='Probe.*-Probe.*'", false, "--gtest_filter=Probe.*-Probe.* selects no test", nullptr},
      {"--gtest_filter=Probe.Runs '--kf_then=Renamed.*'", false, "--kf_then=Renamed.* selects no test", nullptr},
      {"--gtest_filter=Probe.Runs '--kf_then=ProbeLater.*' '--kf_then_in_order=Gone.*'", false,
       "--kf_then_in_order=Gone.* selects no test", "--kf_then=ProbeLater"},
      {"--gtest_filter=Probe.Runs '--kf_then=ProbeLater.*'", true, "[       OK ] ProbeLater.Runs", "selects no test"},
      // The listing step asks with no filter of an entry's.
      {"--gtest_list_tests --gtest_filter='NoSuchSuite.*'", true, nullptr, "selects no test"},
      // Selected, not run: the skip check judges it.
      {"--gtest_filter=Probe.DISABLED_Waits", true, "[ DISABLED ] Probe.DISABLED_Waits", "selects no test"},
      {"--gtest_filter='Probe.*'", true, "[ DISABLED ] Probe.DISABLED_Waits", "a disabled test ran"},
      {"--gtest_filter='DISABLED_Resting.*'", true, "[ DISABLED ] DISABLED_Resting.Sleeps", "selects no test"},
      {"--gtest_filter='*Resting.Sleeps'", true, "[ DISABLED ] DISABLED_Resting.Sleeps", "a disabled suite ran"},
      // The child is started with one test's filter and the death-test flag.
      {"--gtest_filter='ProbeDeathTest.*' --gtest_death_test_style=threadsafe", true, "[       OK ] ProbeDeathTest.ExitsInAChild",
       "selects no test"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunProbe(c.args);
    EXPECT_EQ(run.status == 0, c.passes) << c.args << " exited " << run.status << ":\n" << Indented(run.output);
    if (!c.passes) {
      EXPECT_EQ(run.status, 1) << c.args;
    }
    if (c.says) {
      EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << ":\n" << Indented(run.output);
    }
    if (c.not_said) {
      EXPECT_EQ(run.output.find(c.not_said), std::string::npos) << c.args << ":\n" << Indented(run.output);
    }
  }
}

}  // namespace TestMain_test
