#include "gameassets/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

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

double Rms(const std::vector<float>& s, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - from));
}
double Mean(const std::vector<float>& s) { return std::accumulate(s.begin(), s.end(), 0.0) / double(s.size()); }
float Peak(const std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}
// Rising zero crossings: the frequency of a tone, per span.
int Crossings(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += s[i - 1] < 0 && s[i] >= 0;
  return n;
}
std::vector<float> Note(const Synth::Voice& v, double seconds, int32_t rate = 22050) {
  std::vector<float> out;
  Synth::Synth_Note(v, seconds, rate, 0, out);
  return out;
}

TEST(Synth, ANoteShorterThanItsEnvelopeStillReachesItsLevel) {
  Synth::Voice v;
  v.wave = Synth::Wave::Sine;
  v.frequency = 880;
  v.volume = 0.5;
  v.envelope = {0.005, 0.05, 0.4, 0.08};  // 0.135 s of envelope in a 0.06 s note
  const std::vector<float> out = Note(v, 0.06);
  EXPECT_GT(Peak(out), 0.45);
  EXPECT_LT(std::fabs(out.back()), 0.02);  // and it still ends in its release
  const Synth::Envelope fitted = v.envelope.Fitted(0.06);
  EXPECT_NEAR(fitted.attack + fitted.decay + fitted.release, 0.06, 1e-12);
  EXPECT_EQ(fitted.sustain, 0.4);
  EXPECT_DOUBLE_EQ(Synth::Envelope{}.Fitted(10).release, Synth::Envelope{}.release);  // a long note keeps it
}

TEST(Synth, NoWaveCarriesDC) {
  struct Case {
    Synth::Wave wave;
    double duty;
  } cases[] = {{Synth::Wave::Square, 0.25}, {Synth::Wave::Square, 0.5}, {Synth::Wave::Square, 0.1},
               {Synth::Wave::Square, 0.8}, {Synth::Wave::Saw, 0.5}, {Synth::Wave::Triangle, 0.5},
               {Synth::Wave::Sine, 0.5}};
  for (const Case& c : cases) {
    Synth::Voice v;
    v.wave = c.wave;
    v.duty = c.duty;
    v.volume = 1;
    v.frequency = 441;
    v.envelope = {0, 0, 1, 0};
    const std::vector<float> out = Note(v, 1.0);
    EXPECT_LT(std::fabs(Mean(out)), 0.001) << int(c.wave) << " duty " << c.duty;
    EXPECT_LE(Peak(out), 1.1f) << int(c.wave) << " duty " << c.duty;
    EXPECT_GT(Rms(out), 0.3) << int(c.wave) << " duty " << c.duty;
  }
  // Noise has no DC of its own in a finite run; a sound takes it out.
  Synth::Sound sound;
  sound.seconds = 0.3;
  Synth::Layer noise;
  noise.voice.wave = Synth::Wave::Noise;
  noise.voice.frequency = 300;
  noise.voice.volume = 0.8;
  sound.layers = {noise};
  const std::vector<float> out = Synth::Synth_Sound(sound, 22050);
  EXPECT_LT(std::fabs(Mean(out)), 1e-4);
  EXPECT_GT(Rms(out), 0.1);
}

TEST(Synth, FiltersCutWhatTheyShouldAndSweep) {
  struct Case {
    const char* name;
    double tone, lowpass, highpass, most_db, least_db;  // the tone's level through the filter
  } cases[] = {{"500 Hz low-pass, 4 kHz tone", 4000, 500, 0, -20, -100},
               {"500 Hz low-pass, 100 Hz tone", 100, 500, 0, 0.5, -1},
               {"4 kHz high-pass, 500 Hz tone", 500, 0, 4000, -20, -100},
               {"4 kHz high-pass, 9 kHz tone", 9000, 0, 4000, 1, -1.5}};
  for (const Case& c : cases) {
    Synth::Voice v;
    v.wave = Synth::Wave::Sine;
    v.frequency = c.tone;
    v.envelope = {0, 0, 1, 0};
    const double dry = Rms(Note(v, 0.5), 2205);
    v.lowpass = {c.lowpass, 0};
    v.highpass = {c.highpass, 0};
    const double db = 20 * std::log10(Rms(Note(v, 0.5), 2205) / dry);
    EXPECT_LE(db, c.most_db) << c.name;
    EXPECT_GE(db, c.least_db) << c.name;
  }
  // A sweep from 200 Hz to 8 kHz opens onto a 4 kHz tone.
  Synth::Voice v;
  v.wave = Synth::Wave::Sine;
  v.frequency = 4000;
  v.envelope = {0, 0, 1, 0};
  v.lowpass = {200, 8000};
  const std::vector<float> out = Note(v, 1.0);
  const std::vector<float> first(out.begin() + 1000, out.begin() + 5000), last(out.end() - 4000, out.end());
  EXPECT_GT(20 * std::log10(Rms(last) / Rms(first)), 20);
  EXPECT_DOUBLE_EQ((Synth::Sweep{200, 800}.At(0.5)), 400);
  EXPECT_DOUBLE_EQ((Synth::Sweep{200, 0}.At(0.5)), 200);
}

TEST(Synth, SoundsLayerVoicesAndStepThePitch) {
  const int32_t rate = 22050;
  Synth::Sound sound;
  sound.seconds = 0.4;
  Synth::Layer a, b;
  a.voice.wave = b.voice.wave = Synth::Wave::Sine;
  a.voice.envelope = b.voice.envelope = {0.001, 0, 1, 0.001};
  a.voice.frequency = 500;
  a.voice.steps = {0, 12};  // an octave up after 0.1 s
  a.voice.stepSeconds = 0.1;
  a.seconds = 0.2;
  b.voice.frequency = 300;
  b.at = 0.25;
  sound.layers = {a, b};
  const std::vector<float> out = Synth::Synth_Sound(sound, rate);
  ASSERT_EQ(out.size(), size_t(0.4 * rate));
  EXPECT_NEAR(Crossings(out, 0, rate / 10), 50, 2);
  EXPECT_NEAR(Crossings(out, rate / 10, rate / 5), 100, 2);
  EXPECT_LT(Peak({out.begin() + rate * 21 / 100, out.begin() + rate * 24 / 100}), 0.01);  // between the layers
  EXPECT_NEAR(Crossings(out, rate * 3 / 10, rate * 4 / 10), 30, 2);
  // Repeats land `every` apart; a peak scales the loudest sample.
  Synth::Layer click;
  click.voice.wave = Synth::Wave::Sine;
  click.voice.frequency = 2000;
  click.voice.envelope = {0.0005, 0.005, 0, 0};
  click.seconds = 0.006;
  click.repeat = 4;
  click.every = 0.1;
  sound.layers = {click};
  sound.finish.peak = -6;
  const std::vector<float> clicks = Synth::Synth_Sound(sound, rate);
  EXPECT_NEAR(Peak(clicks), 0.501, 0.002);
  for (int k = 0; k < 4; ++k) {
    const size_t at = size_t(k * 0.1 * rate);
    EXPECT_GT(Peak({clicks.begin() + long(at), clicks.begin() + long(at + 132)}), 0.3) << k;
    EXPECT_LT(Peak({clicks.begin() + long(at + 300), clicks.begin() + long(at + 2000)}), 0.02) << k;
  }
}

TEST(Synth, TheLimiterHoldsTheCeilingAndRecovers) {
  const int32_t rate = 22050;
  std::vector<float> mix(static_cast<size_t>(rate), 0.0f);
  for (size_t i = 0; i < mix.size(); ++i)
    mix[i] = float((i < mix.size() / 4 ? 2.5 : 0.5) * std::sin(2 * std::numbers::pi * 300 * double(i) / rate));
  Synth::Synth_Limit(mix, rate);
  EXPECT_LE(Peak(mix), Synth::kCeiling);
  EXPECT_GT(Peak({mix.begin(), mix.begin() + rate / 4}), 0.85);
  // Quiet again: back to its own level well after the loud part.
  EXPECT_NEAR(Peak({mix.end() - rate / 4, mix.end()}), 0.5, 0.01);
  // Nothing loud: nothing changes.
  std::vector<float> quiet = {0.1f, -0.5f, 0.8f, 0.0f};
  const std::vector<float> before = quiet;
  Synth::Synth_Limit(quiet, rate);
  EXPECT_EQ(quiet, before);
}

TEST(Synth, OneSeedGivesTheSameSamplesTwice) {
  Synth::Sound sound;
  sound.seconds = 0.5;
  Synth::Layer noise;
  noise.voice.wave = Synth::Wave::Noise;
  noise.voice.frequency = 20000;
  noise.voice.lowpass = {3000, 300};
  noise.voice.seed = 42;
  noise.seconds = 0.05;
  noise.repeat = 6;
  noise.every = 0.07;
  noise.jitter = 0.8;
  noise.spread = 5;
  sound.layers = {noise};
  const std::vector<float> a = Synth::Synth_Sound(sound, 22050), b = Synth::Synth_Sound(sound, 22050);
  EXPECT_EQ(a, b);
  sound.layers[0].voice.seed = 43;
  EXPECT_NE(Synth::Synth_Sound(sound, 22050), a);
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

// A short arrangement: a held chord whose release runs past the end, a hit, an echo.
Synth::Arrangement Loop() {
  Synth::Arrangement a;
  a.bpm = 120;
  a.stepsPerBeat = 2;
  Synth::Instrument organ, drum;
  Synth::Voice v;
  v.wave = Synth::Wave::Triangle;
  v.frequency = 440;
  v.envelope = {0.01, 0.05, 0.7, 0.4};
  organ.voices = {v};
  organ.echoSeconds = 0.25, organ.echoFeedback = 0.3, organ.echoMix = 0.4;
  v.wave = Synth::Wave::Sine;
  v.frequency = 100;
  v.envelope = {0.001, 0.1, 0, 0.02};
  drum.voices = {v};
  a.instruments = {organ, drum};
  auto steps = [](std::initializer_list<const char*> words) {
    std::vector<Synth::Step> out;
    for (const char* w : words) {
      Synth::Step st;
      EXPECT_TRUE(Synth::Step_Parse(w, st)) << w;
      out.push_back(st);
    }
    return out;
  };
  a.sections.push_back({{{0, steps({"A3+C4+E4", "-", ".", "G3", "-", "-", "-", "-"})}, {1, steps({"x", ".", "o", "."})}}});
  a.order = {0};
  a.finish = {0, 0, 10, true};  // as mixed: nothing scaled or limited
  return a;
}

TEST(Synth, AnArrangementIsALoopThatGoesOnRoundItsJoin) {
  const int32_t rate = 8000;
  const Synth::Arrangement loop = Loop();
  EXPECT_EQ(loop.Steps(), 8u);  // the hits' four steps twice over
  EXPECT_DOUBLE_EQ(loop.Seconds(), 2.0);
  const std::vector<float> once = Synth::Synth_Arrange(loop, rate);
  ASSERT_EQ(once.size(), size_t(2 * rate));
  // Played straight through three times, the middle play hears the tails of the first: the
  // loop is that play, its start the release and the echo of its own end.
  Synth::Arrangement straight = loop;
  straight.order = {0, 0, 0};
  straight.finish.loop = false;
  const std::vector<float> thrice = Synth::Synth_Arrange(straight, rate);
  double most = 0, tail = 0;
  for (size_t i = 0; i < once.size(); ++i) {
    most = std::max(most, double(std::fabs(once[i] - thrice[once.size() + i])));
    if (i < size_t(rate / 10)) tail = std::max(tail, double(std::fabs(once[i])));
  }
  EXPECT_LT(most, 0.002);
  EXPECT_GT(tail, 0.05);  // the G3's release and the echo, at the start
  // Twice end to end: no step at the join larger than one inside.
  double inside = 0;
  for (size_t i = 1; i < once.size(); ++i) inside = std::max(inside, double(std::fabs(once[i] - once[i - 1])));
  EXPECT_LE(std::fabs(once.front() - once.back()), inside);
  // Cut instead of looped, the tail is gone and the start is the chord's attack alone.
  Synth::Arrangement cut = loop;
  cut.finish.loop = false;
  EXPECT_LT(std::fabs(Synth::Synth_Arrange(cut, rate)[1]), 0.01);
  // A chord sounds its notes; a soft hit is half a hit.
  Synth::Step step;
  ASSERT_TRUE(Synth::Step_Parse("D3+F3+A3", step));
  EXPECT_EQ(step.frequencies.size(), 3u);
  ASSERT_TRUE(Synth::Step_Parse("o", step));
  EXPECT_EQ(step.level, 0.5);
  for (const char* bad : {"", "x+C4", "C4+", "Q", "C4 "}) EXPECT_FALSE(Synth::Step_Parse(bad, step)) << bad;
}

TEST(Synth, ALoopsLevelAndLimitHoldRoundItsJoin) {
  const int32_t rate = 8000;
  Synth::Arrangement a = Loop();
  a.finish = {0, -18, Synth::kCeiling, true};
  const std::vector<float> out = Synth::Synth_Arrange(a, rate);
  EXPECT_NEAR(20 * std::log10(Rms(out)), -18, 0.05);
  EXPECT_LT(std::fabs(Mean(out)), 1e-4);
  // Loud against the ceiling, the gain at the end is the gain at the start: the limited loop
  // is still seamless.
  std::vector<float> loud(size_t(rate), 0.0f);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = float(2.0 * std::sin(2 * std::numbers::pi * 50 * double(i) / rate));
  Synth::Synth_Limit(loud, rate, Synth::kCeiling, true);
  EXPECT_LE(Peak(loud), Synth::kCeiling);
  double inside = 0;
  for (size_t i = 1; i < loud.size(); ++i) inside = std::max(inside, double(std::fabs(loud[i] - loud[i - 1])));
  EXPECT_LE(std::fabs(loud.front() - loud.back()), inside);
  EXPECT_GT(Peak({loud.begin(), loud.begin() + 200}), 0.8);  // not held down at the start
  // A looped sound: its layers wrap too.
  Synth::Sound sound;
  sound.seconds = 1;
  Synth::Layer swell;
  swell.voice.wave = Synth::Wave::Sine;
  swell.voice.frequency = 200;
  swell.voice.envelope = {0.3, 0, 1, 0.3};
  swell.at = 0.6;
  swell.seconds = 0.8;
  sound.layers = {swell};
  sound.finish.loop = true;
  const std::vector<float> wrapped = Synth::Synth_Sound(sound, rate);
  EXPECT_GT(Peak({wrapped.begin(), wrapped.begin() + rate / 5}), 0.3);  // 0.6 + 0.8 ends at 0.4 of the next play
  EXPECT_LT(Peak({wrapped.begin() + rate * 45 / 100, wrapped.begin() + rate * 55 / 100}), 0.01);
}

}  // namespace
}  // namespace Synth_test
