#include "gameassets/Synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Synth_test {
namespace {

TEST(Synth, NotesTakeTheirLengthAndEnvelope) {
  Synth::Voice v;
  v.wave = Synth::Wave::Sine;
  v.envelope = {0.01, 0.0, 1.0, 0.0};
  std::vector<float> out;
  Synth::Synth_Note(v, 0.5, 1000, 100, out);
  ASSERT_EQ(out.size(), 600u);
  EXPECT_EQ(out[50], 0.0f);  // before the note
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, v.volume, 0.01);
  EXPECT_EQ(v.envelope.Level(0.005, 1), 0.5);
  Synth::Envelope adsr{0.1, 0.1, 0.5, 0.2};
  EXPECT_DOUBLE_EQ(adsr.Level(0.1, 1), 1.0);
  EXPECT_DOUBLE_EQ(adsr.Level(0.5, 1), 0.5);
  EXPECT_NEAR(adsr.Level(1.1, 1), 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(adsr.Level(1.3, 1), 0.0);
}

TEST(Synth, NoteNamesAndPatterns) {
  struct Case {
    const char* name;
    bool ok;
    double hz;
  } cases[] = {{"A4", true, 440}, {"A5", true, 880}, {"C4", true, 261.63}, {"F#3", true, 185.0},
               {"Bb2", true, 116.54}, {"H4", false, 0}, {"A", false, 0}, {"A44", false, 0}, {"", false, 0}};
  for (const Case& c : cases) {
    double f = 0;
    EXPECT_EQ(Synth::Note_Frequency(c.name, f), c.ok) << c.name;
    if (c.ok) {
      EXPECT_NEAR(f, c.hz, 0.01) << c.name;
    }
  }
  Synth::Pattern p;
  p.bpm = 60;
  p.stepsPerBeat = 2;
  p.repeats = 2;
  p.tracks.push_back({Synth::Voice{}, {"A4", "-", ".", "C4"}});
  EXPECT_DOUBLE_EQ(p.Seconds(), 4.0);  // 4 steps of 0.5 s, twice
  const std::vector<float> mix = Synth::Synth_Pattern(p, 1000);
  ASSERT_EQ(mix.size(), 4000u);
  EXPECT_NE(mix[700], 0.0f);   // the held A4 sounds through its second step
  EXPECT_EQ(mix[1200], 0.0f);  // the rest
  const std::vector<int16_t> pcm = Synth::Synth_ToPcm({2.0f, -2.0f, 0.5f});
  EXPECT_EQ(pcm[0], 32767);
  EXPECT_EQ(pcm[1], -32767);
}

}  // namespace
}  // namespace Synth_test
