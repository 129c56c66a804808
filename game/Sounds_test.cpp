// Every sound of the game's manifests measured against the role it plays: level, length, DC,
// the shape its role asks for, that the members of a set differ, and that the music and the
// sea join without a click. Each slot is written as a WAV beside the data file (sounds/), and a
// sheet of every waveform (the loops with their join marked) as sound_sheet.png, for a person
// to listen to and look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "audio/OggTestSupport.h"
#include "datafile/Description.h"
#include "datafile/GameData.h"
#include "game/testing/GameFile.h"
#include "gameassets/GameAssets.h"
#include "gameassets/Raster.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace Sounds_test {

namespace {

constexpr int32_t kRate = 22050;

// What a class of sound may be: its loudness (RMS of the whole sound, dBFS) and length.
enum class Class { Interface, Steps, Impacts, Explosions, Timed, Music, Ambience };
struct Band {
  Class kind;
  const char* name;
  double rmsLow, rmsHigh, shortest, longest;
};
constexpr Band kBands[] = {
    {Class::Interface, "interface", -30, -12, 0.03, 1.0},
    {Class::Steps, "steps", -34, -16, 0.05, 0.25},
    {Class::Impacts, "impacts", -26, -9, 0.08, 0.8},
    {Class::Explosions, "explosions", -20, -8, 0.4, 1.6},
    {Class::Timed, "timed", -34, -12, 1.0, 5.0},  // their lengths are game times
    {Class::Music, "music", -21, -15, 60, 90},     // a day or a night without grating
    {Class::Ambience, "ambience", -30, -20, 30, 120},  // under the effects
};
const Band& BandOf(Class c) { return *std::find_if(std::begin(kBands), std::end(kBands), [&](const Band& b) { return b.kind == c; }); }

// Every effect slot the game's code plays: its class, its set (members must differ) and what
// it is meant to sound like. Unlisted slots of group 1 are unused and take the interface class.
struct Slot {
  int index;
  Class kind;
  const char* set;
  const char* meant;
};
constexpr Slot kSlots[] = {
    {0, Class::Impacts, "hurt", "a short falling grunt, low"},
    {1, Class::Interface, "heal", "a rising arpeggio, bell-like"},
    {2, Class::Impacts, "hurt", "a short falling grunt, middle"},
    {3, Class::Timed, nullptr, "a rising whine, fizzing from 60 %"},
    {4, Class::Impacts, "jar", "a clay pot breaking, high"},
    {5, Class::Impacts, nullptr, "a rattle of bones, a falling groan"},
    {6, Class::Steps, "step water", "a small splash"},
    {7, Class::Interface, nullptr, "two bright notes"},
    {8, Class::Impacts, nullptr, "a heavy shell crunch"},
    {9, Class::Impacts, nullptr, "a low growl falling away"},
    {10, Class::Explosions, nullptr, "a low roar with a thump and crackle"},
    {11, Class::Impacts, nullptr, "a hissing swipe over a growl"},
    {12, Class::Impacts, "hurt", "a short falling grunt, high"},
    {14, Class::Steps, "step sand", "a soft thud"},
    {15, Class::Steps, "step sand", "a soft thud, drier"},
    {16, Class::Steps, "step sand", "a soft thud, heavier"},
    {18, Class::Explosions, nullptr, "a boom with a low thump"},
    {22, Class::Impacts, nullptr, "a falling squeak and chitter"},
    {23, Class::Steps, "jump", "a hup with a whoosh"},
    {24, Class::Steps, "jump", "a hup, higher and quicker"},
    {25, Class::Steps, "jump", "a hup, lower and longer"},
    {26, Class::Interface, nullptr, "a soft tick"},
    {27, Class::Impacts, nullptr, "a magic crackle over a wobbling tone"},
    {28, Class::Interface, nullptr, "a click"},
    {29, Class::Music, nullptr, "the day: bright, G major, 120 bpm"},
    {30, Class::Music, nullptr, "the night: minor and tense, A minor, 84 bpm"},
    {31, Class::Music, nullptr, "the title: a shanty, D minor in 6/8"},
    {32, Class::Interface, nullptr, "a low \"no\" buzz, twice"},
    {33, Class::Interface, nullptr, "a quick rising blip"},
    {34, Class::Impacts, "ground", "a rising rumble of earth"},
    {35, Class::Impacts, "ground", "a falling rumble"},
    {36, Class::Impacts, "ground", "a gravelly shake"},
    {37, Class::Ambience, nullptr, "waves and wind with slow swells"},
    {38, Class::Timed, nullptr, "shovel strokes through the 5 s hold"},
    {39, Class::Interface, nullptr, "a rising fanfare"},
    {40, Class::Timed, nullptr, "breathing in and out, looping"},
    {41, Class::Impacts, nullptr, "a splash into the water"},
    {42, Class::Interface, nullptr, "two soft notes up"},
    {43, Class::Impacts, nullptr, "wood cracking open"},
    {44, Class::Impacts, "buried hit", "a thunk"},
    {45, Class::Impacts, "buried hit", "a brighter knock"},
    {46, Class::Impacts, "buried hit", "a dull thump"},
    {47, Class::Impacts, nullptr, "a double snip"},
    {48, Class::Steps, "step water", "a slosh of two"},
    {49, Class::Impacts, "jar", "a clay pot breaking, low"},
    {50, Class::Interface, nullptr, "a quick pop"},
    {51, Class::Impacts, nullptr, "a sharp crack"},
    {52, Class::Timed, nullptr, "bubbling, ending in a ding"},
    {53, Class::Impacts, "jar", "a clay pot breaking, middle"},
    {54, Class::Steps, "step water", "a light splash with a bubble"},
    {55, Class::Interface, nullptr, "a quick rising whistle"},
    {56, Class::Interface, "heal", "a rising arpeggio, sparkling"},
    {57, Class::Interface, nullptr, "a horn swelling"},
    {58, Class::Interface, "heal", "a rising arpeggio, warm"},
    {59, Class::Steps, nullptr, "a crunch"},
};

struct Made {
  std::string name;
  std::vector<float> samples;  // -1..1, as the runner plays them (Ogg decoded)
  size_t bytes = 0;
  int32_t group = 0;
  bool ogg = false;
};
constexpr int kLoops[] = {31, 29, 30, 37};

double Db(double v) { return 20 * std::log10(std::max(v, 1e-9)); }
double Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0;
}
double Peak(const std::vector<float>& s) {
  double p = 0;
  for (float v : s) p = std::max(p, double(std::fabs(v)));
  return p;
}
double Seconds(const Made& m) { return double(m.samples.size()) / kRate; }
size_t At(double seconds) { return size_t(seconds * kRate); }

// The magnitude spectrum of a stretch (Hann window, zero-padded to a power of two). The real
// and imaginary parts in arrays of their own: the sanitizer's build calls out for every
// complex operation, and a whole track's transform has millions of them.
std::vector<double> Spectrum(const std::vector<float>& s, size_t from, size_t to, size_t& size) {
  to = std::min(to, s.size());
  size = 1;
  while (size < to - from) size <<= 1;
  std::vector<double> re(size), im(size);
  for (size_t i = from; i < to; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / double(to - from));
    re[i - from] = s[i] * w;
  }
  for (size_t i = 1, j = 0; i < size; ++i) {  // bit reversal, then butterflies
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
  }
  double* const a_re = re.data();
  double* const a_im = im.data();
  for (size_t len = 2; len <= size; len <<= 1) {
    const double angle = -2 * std::numbers::pi / double(len), w_re = std::cos(angle), w_im = std::sin(angle);
    const size_t half = len / 2;
    for (size_t i = 0; i < size; i += len) {
      double t_re = 1, t_im = 0;
      for (size_t k = 0; k < half; ++k) {
        const size_t p = i + k, q = p + half;
        const double v_re = a_re[q] * t_re - a_im[q] * t_im, v_im = a_re[q] * t_im + a_im[q] * t_re;
        const double u_re = a_re[p], u_im = a_im[p];
        a_re[p] = u_re + v_re, a_im[p] = u_im + v_im;
        a_re[q] = u_re - v_re, a_im[q] = u_im - v_im;
        const double next_re = t_re * w_re - t_im * w_im;
        t_im = t_re * w_im + t_im * w_re, t_re = next_re;
      }
    }
  }
  std::vector<double> mag(size / 2);
  for (size_t k = 0; k < size / 2; ++k) mag[k] = std::hypot(re[k], im[k]);
  return mag;
}
// The strongest frequency of a stretch, in Hz.
double Dominant(const std::vector<float>& s, double from, double to) {
  size_t size = 0;
  const std::vector<double> mag = Spectrum(s, At(from), At(to), size);
  const size_t k = size_t(std::max_element(mag.begin() + 1, mag.end()) - mag.begin());
  return double(k) * kRate / double(size);
}
// The share of a stretch's energy between two frequencies.
double Share(const std::vector<float>& s, double from, double to, double low, double high) {
  size_t size = 0;
  const std::vector<double> mag = Spectrum(s, At(from), At(to), size);
  double in = 0, all = 0;
  for (size_t k = 1; k < mag.size(); ++k) {
    const double f = double(k) * kRate / double(size), e = mag[k] * mag[k];
    all += e;
    if (f >= low && f < high) in += e;
  }
  return all > 0 ? in / all : 0;
}
// What a listener tells sounds apart by: energy in third-octave bands over four quarters of
// the sound. Two members of a set differ when these correlate below 0.9.
std::vector<double> Fingerprint(const std::vector<float>& s) {
  std::vector<double> out;
  for (int q = 0; q < 4; ++q) {
    size_t size = 0;
    const std::vector<double> mag = Spectrum(s, s.size() * size_t(q) / 4, s.size() * size_t(q + 1) / 4, size);
    for (double low = 50; low < 10000; low *= std::cbrt(2.0)) {
      double e = 0;
      for (size_t k = 1; k < mag.size(); ++k) {
        const double f = double(k) * kRate / double(size);
        if (f >= low && f < low * std::cbrt(2.0)) e += mag[k] * mag[k];
      }
      out.push_back(std::sqrt(e));
    }
  }
  return out;
}
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return ab / std::sqrt(aa * bb);
}

std::vector<float> FromWav(const std::vector<uint8_t>& wav) {
  std::vector<float> out;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) out.push_back(float(int16_t(wav[i] | (wav[i + 1] << 8))) / 32768.0f);
  return out;
}
std::vector<float> FromOgg(const std::vector<uint8_t>& ogg) {
  std::vector<float> out;
  for (int16_t v : DecodeOgg(ogg)) out.push_back(float(v) / 32768.0f);
  return out;
}

// The game's data built anew, as kfdata builds it.
DataFile::GameData BuiltAgain() {
  DataFile::GameData game = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS, game, true);
  return game;
}

// The game's sounds, as kfdata makes them: the tests' game file's (built once a process), or
// those of a build of their own.
std::map<int, Made> Build(std::vector<uint8_t>* all = nullptr, bool again = false) {
  const DataFile::GameData game = again ? BuiltAgain() : game_file::Data(true);
  std::map<int, Made> out;
  for (size_t i = 0; i < game.sounds.size(); ++i) {
    const DataFile::SoundDef& s = game.sounds[i];
    if (all) all->insert(all->end(), s.data.begin(), s.data.end());
    const bool ogg = s.kind == 103;
    if (s.present) out[int(i)] = {s.name, ogg ? FromOgg(s.data) : FromWav(s.data), s.data.size(), s.group, ogg};
  }
  return out;
}

// A 3 x 5 pixel font for the sheet's labels.
void Label(Art::CImage& img, int x, int y, const std::string& text, Art::Colour c) {
  static const std::map<char, const char*> kGlyphs = {
      {'0', "xxx x.x x.x x.x xxx"}, {'1', ".x. xx. .x. .x. xxx"}, {'2', "xxx ..x xxx x.. xxx"},
      {'3', "xxx ..x .xx ..x xxx"}, {'4', "x.x x.x xxx ..x ..x"}, {'5', "xxx x.. xxx ..x xxx"},
      {'6', "xxx x.. xxx x.x xxx"}, {'7', "xxx ..x .x. .x. .x."}, {'8', "xxx x.x xxx x.x xxx"},
      {'9', "xxx x.x xxx ..x xxx"}, {'a', ".x. x.x xxx x.x x.x"}, {'b', "xx. x.x xx. x.x xx."},
      {'c', "xxx x.. x.. x.. xxx"}, {'d', "xx. x.x x.x x.x xx."}, {'e', "xxx x.. xx. x.. xxx"},
      {'f', "xxx x.. xx. x.. x.."}, {'g', "xxx x.. x.x x.x xxx"}, {'h', "x.x x.x xxx x.x x.x"},
      {'i', "xxx .x. .x. .x. xxx"}, {'j', "..x ..x ..x x.x xxx"}, {'k', "x.x x.x xx. x.x x.x"},
      {'l', "x.. x.. x.. x.. xxx"}, {'m', "x.x xxx xxx x.x x.x"}, {'n', "xx. x.x x.x x.x x.x"},
      {'o', "xxx x.x x.x x.x xxx"}, {'p', "xxx x.x xxx x.. x.."}, {'q', "xxx x.x x.x xxx ..x"},
      {'r', "xx. x.x xx. x.x x.x"}, {'s', ".xx x.. .x. ..x xx."}, {'t', "xxx .x. .x. .x. .x."},
      {'u', "x.x x.x x.x x.x xxx"}, {'v', "x.x x.x x.x x.x .x."}, {'w', "x.x x.x xxx xxx x.x"},
      {'x', "x.x x.x .x. x.x x.x"}, {'y', "x.x x.x .x. .x. .x."}, {'z', "xxx ..x .x. x.. xxx"},
      {'_', "... ... ... ... xxx"}, {'.', "... ... ... ... .x."}, {'-', "... ... xxx ... ..."},
      {':', "... .x. ... .x. ..."}, {'%', "x.. ..x .x. x.. ..x"}};
  for (char ch : text) {
    const auto it = kGlyphs.find(char(std::tolower(static_cast<unsigned char>(ch))));
    if (it != kGlyphs.end())
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (it->second[row * 4 + col] == 'x') img.Set(x + col, y + row, c);
    x += 4;
  }
}

std::string Fixed(double v, int places) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

class Sounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bytes = new std::vector<uint8_t>;
    s_made = new std::map<int, Made>(Build(s_bytes));
  }
  static void TearDownTestSuite() {
    delete s_made;
    delete s_bytes;
    s_made = nullptr;
    s_bytes = nullptr;
  }
  static const Made& Sound(int index) { return s_made->at(index); }
  static std::map<int, Made>* s_made;
  static std::vector<uint8_t>* s_bytes;  // every sound's data, in order
};
std::map<int, Made>* Sounds::s_made = nullptr;
std::vector<uint8_t>* Sounds::s_bytes = nullptr;

const Slot* SlotOf(int index) {
  for (const Slot& s : kSlots)
    if (s.index == index) return &s;
  return nullptr;
}

TEST_F(Sounds, EverySlotIsHeardWithinItsClass) {
  for (const Slot& s : kSlots) EXPECT_TRUE(s_made->count(s.index)) << "slot " << s.index << " has no sound";
  size_t groupBytes[3] = {}, groupSounds[3] = {};
  std::printf("%-4s %-22s %-11s %7s %8s %8s  %s\n", "slot", "name", "class", "seconds", "peak dB", "rms dB", "meant");
  for (const auto& [index, m] : *s_made) {
    const Slot* slot = SlotOf(index);
    const std::string what = std::to_string(index) + " " + m.name;
    // Unlisted effects are unused blips; every music slot has its class.
    EXPECT_TRUE(slot || m.group == 1) << what << " has no class";
    const Band& band = BandOf(slot ? slot->kind : Class::Interface);
    groupBytes[std::min(m.group, 2)] += m.bytes;
    ++groupSounds[std::min(m.group, 2)];
    const double peak = Peak(m.samples), rms = Rms(m.samples), seconds = Seconds(m);
    double dc = 0;
    int clipped = 0;
    for (float v : m.samples) dc += v, clipped += std::fabs(v) >= 32767.0f / 32768.0f;
    dc /= double(m.samples.size());
    std::printf("%-4d %-22s %-11s %7.3f %8.1f %8.1f  %s\n", index, m.name.c_str(), band.name, seconds, Db(peak), Db(rms),
                slot ? slot->meant : "unused: a soft blip");
    EXPECT_LE(Db(peak), -1.0) << what;
    EXPECT_EQ(clipped, 0) << what;
    EXPECT_LT(std::fabs(dc), 0.005) << what;
    EXPECT_GE(Db(rms), band.rmsLow) << what << " is too quiet for " << band.name;
    EXPECT_LE(Db(rms), band.rmsHigh) << what << " is too loud for " << band.name;
    EXPECT_GE(seconds, band.shortest) << what;
    EXPECT_LE(seconds, band.longest) << what;
    // Heard from start to end: no stretch of a fifth of the sound is silent where it should not be.
    EXPECT_GT(Db(Rms(m.samples, 0, m.samples.size() / 5)), -45) << what << " starts silent";
  }
  for (int g : {1, 2}) std::printf("group %d: %zu sounds, %zu bytes\n", g, groupSounds[g], groupBytes[g]);
  // The three tracks as loud as each other, so a swap at dawn or dusk keeps the level.
  double quietest = 0, loudest = -100;
  for (int i : {29, 30, 31}) quietest = std::min(quietest, Db(Rms(Sound(i).samples))), loudest = std::max(loudest, Db(Rms(Sound(i).samples)));
  EXPECT_LE(loudest - quietest, 3.0);
  // Kept small: the music and the sea go as Ogg.
  for (int i : kLoops) EXPECT_TRUE(Sound(i).ogg) << i;
}

TEST_F(Sounds, TheMembersOfASetDiffer) {
  std::map<std::string, std::vector<int>> sets;
  for (const Slot& s : kSlots)
    if (s.set) sets[s.set].push_back(s.index);
  EXPECT_EQ(sets.size(), 8u);
  for (const auto& [set, members] : sets) {
    ASSERT_GE(members.size(), 2u) << set;
    for (size_t a = 0; a < members.size(); ++a)
      for (size_t b = a + 1; b < members.size(); ++b) {
        const double c = Correlation(Fingerprint(Sound(members[a]).samples), Fingerprint(Sound(members[b]).samples));
        std::printf("%-10s %2d ~ %2d: %.3f\n", set.c_str(), members[a], members[b], c);
        EXPECT_LT(c, 0.9) << set << ": " << members[a] << " and " << members[b];
      }
  }
}

TEST_F(Sounds, EachRoleHasItsShape) {
  auto pitchFalls = [](const Made& m) { return Dominant(m.samples, 0, Seconds(m) * 0.4) > 1.3 * Dominant(m.samples, Seconds(m) * 0.5, Seconds(m) * 0.9); };
  auto rises = [](const Made& m, int parts) {
    double before = 0;
    for (int k = 0; k < parts; ++k) {
      const double f = Dominant(m.samples, Seconds(m) * 0.5 * k / parts, Seconds(m) * 0.5 * (k + 1) / parts);
      if (f <= before) return false;
      before = f;
    }
    return true;
  };
  // Hurts: falling grunts at three pitches.
  std::vector<double> hurts;
  for (int i : {0, 2, 12}) {
    EXPECT_TRUE(pitchFalls(Sound(i))) << i;
    EXPECT_LE(Seconds(Sound(i)), 0.3) << i;
    hurts.push_back(Dominant(Sound(i).samples, 0, 0.08));
  }
  EXPECT_LT(hurts[0] * 1.15, hurts[1]);
  EXPECT_LT(hurts[1] * 1.15, hurts[2]);
  // Steps: sand thuds low, water splashes broad, grass crunches high.
  for (int i : {14, 15, 16}) EXPECT_GT(Share(Sound(i).samples, 0, Seconds(Sound(i)), 0, 400), 0.5) << i;
  for (int i : {6, 48, 54}) EXPECT_GT(Share(Sound(i).samples, 0, Seconds(Sound(i)), 400, 6000), 0.5) << i;
  EXPECT_GT(Share(Sound(59).samples, 0, Seconds(Sound(59)), 2000, 11025), 0.5);
  // The shot booms on a low thump; the explosion is a low roar of 0.8 to 1.5 s.
  EXPECT_GT(Share(Sound(18).samples, 0, 0.2, 0, 200), 0.4);
  EXPECT_GE(Seconds(Sound(10)), 0.8);
  EXPECT_LE(Seconds(Sound(10)), 1.5);
  EXPECT_GT(Share(Sound(10).samples, 0, Seconds(Sound(10)), 0, 500), 0.5);
  EXPECT_GT(Db(Rms(Sound(10).samples, At(0.6), At(0.8))), -30);  // still roaring
  // Coin: two bright notes, the second higher; chest and heals rise.
  const double first = Dominant(Sound(7).samples, 0.005, 0.065), second = Dominant(Sound(7).samples, 0.08, 0.2);
  EXPECT_GT(first, 800);
  EXPECT_GT(second, first * 1.2);
  EXPECT_TRUE(rises(Sound(39), 4));
  for (int i : {58, 1, 56}) EXPECT_TRUE(rises(Sound(i), 3)) << i;
  // Menu: 26 a soft short tick, 28 a click, 32 a low buzz.
  EXPECT_LE(Seconds(Sound(26)), 0.08);
  EXPECT_LT(Db(Peak(Sound(26).samples)), -6);
  EXPECT_LE(Seconds(Sound(28)), 0.12);
  EXPECT_GT(Share(Sound(28).samples, 0, Seconds(Sound(28)), 1000, 11025), 0.5);
  EXPECT_LT(Dominant(Sound(32).samples, 0, 0.12), 250);
  // Snore: in and out, and silent at both ends, so the loop has no seam.
  const Made& snore = Sound(40);
  EXPECT_LT(Db(Rms(snore.samples, 0, At(0.02))), -50);
  EXPECT_LT(Db(Rms(snore.samples, snore.samples.size() - At(0.02))), -50);
  EXPECT_GT(Db(Rms(snore.samples, At(0.5), At(0.9))), -30);  // breathing in
  EXPECT_GT(Db(Rms(snore.samples, At(1.3), At(1.7))), -40);  // and out
  EXPECT_GT(Share(snore.samples, 0.5, 0.9, 0, 400), Share(snore.samples, 1.3, 1.7, 0, 400));
  // Charge: a rising whine that fizzes from 60 % of its length.
  const Made& charge = Sound(3);
  EXPECT_GT(Dominant(charge.samples, 0.7, 0.9), 2 * Dominant(charge.samples, 0.05, 0.25));
  EXPECT_LT(Share(charge.samples, 0.3, 0.85, 4000, 11025), 0.05);
  EXPECT_GT(Share(charge.samples, 1.2, 1.45, 4000, 11025), 0.2);
  // Cooking: bubbling, then a ding that has faded by the end.
  const Made& cooking = Sound(52);
  EXPECT_GT(Dominant(cooking.samples, 2.06, 2.3), 1400);
  EXPECT_LT(Dominant(cooking.samples, 0.5, 1.5), 1400);
  EXPECT_LT(std::fabs(cooking.samples.back()), 0.01);
}

// The loudest step between two samples, and the busiest 2 ms of high-frequency energy (a
// click's), over [from, to).
double Steepest(const std::vector<float>& s, size_t from, size_t to) {
  double most = 0;
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i) most = std::max(most, double(std::fabs(s[i] - s[i - 1])));
  return most;
}
double Crackle(const std::vector<float>& s, size_t from, size_t to) {
  const size_t w = At(0.002);
  double most = 0;
  for (size_t at = std::max<size_t>(from, 2); at + w <= to; at += w / 2) {
    double e = 0;
    for (size_t i = at; i < at + w; ++i) {
      const double d = double(s[i]) - 2.0 * s[i - 1] + s[i - 2];
      e += d * d;
    }
    most = std::max(most, e);
  }
  return most;
}

TEST_F(Sounds, TheLoopsJoinWithoutAClick) {
  for (int index : kLoops) {
    const Made& m = Sound(index);
    const size_t n = m.samples.size();
    std::vector<float> twice = m.samples;  // played twice end to end, as a loop plays
    twice.insert(twice.end(), m.samples.begin(), m.samples.end());
    const double inside = Steepest(m.samples, 1, n), join = std::fabs(twice[n] - twice[n - 1]);
    const double before = Db(Rms(twice, n - At(0.02), n)), after = Db(Rms(twice, n, n + At(0.02)));
    std::printf("%2d: step at the join %.4f, inside %.4f; 20 ms before %.1f dB, after %.1f dB\n", index, join, inside, before, after);
    EXPECT_LE(join, inside) << index;
    EXPECT_LE(Crackle(twice, n - At(0.004), n + At(0.004)), Crackle(m.samples, 0, n)) << index;
    // Nothing cut at the end: what rang there goes on after the join.
    EXPECT_GT(after, before - 6) << index;
  }
}

// Energy by pitch class (C = 0) of the notes between 60 Hz and 2 kHz, over the whole sound.
std::vector<double> Chroma(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<double> chroma(12, 0.0);
  constexpr size_t kFrame = 4096;
  for (size_t at = from; at + kFrame <= to; at += kFrame) {
    size_t size = 0;
    const std::vector<double> mag = Spectrum(s, at, at + kFrame, size);
    for (size_t k = 1; k < mag.size(); ++k) {
      const double f = double(k) * kRate / double(size);
      if (f < 60 || f > 2000) continue;
      const long semitone = std::lround(12 * std::log2(f / 440.0)) + 9;
      chroma[size_t(((semitone % 12) + 12) % 12)] += mag[k];
    }
  }
  return chroma;
}
// The key whose profile the chroma follows best: its tonic (C = 0) and whether it is major.
struct Key {
  int tonic;
  bool major;
  double fit;
};
Key KeyOf(const std::vector<double>& chroma) {
  static const double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static const double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  Key best{0, true, -2};
  for (int mode = 0; mode < 2; ++mode)
    for (int tonic = 0; tonic < 12; ++tonic) {
      std::vector<double> profile(12);
      for (int k = 0; k < 12; ++k) profile[size_t((tonic + k) % 12)] = mode == 0 ? kMajor[k] : kMinor[k];
      double mp = 0, mc = 0;
      for (int k = 0; k < 12; ++k) mp += profile[size_t(k)] / 12, mc += chroma[size_t(k)] / 12;
      std::vector<double> a(12), b(12);
      for (size_t k = 0; k < 12; ++k) a[k] = profile[k] - mp, b[k] = chroma[k] - mc;
      const double fit = Correlation(a, b);
      if (fit > best.fit) best = {tonic, mode == 0, fit};
    }
  return best;
}
// The mean of the spectrum's centre of mass over 0.19 s frames: how bright a sound is.
double Centroid(const std::vector<float>& s) {
  double sum = 0;
  int frames = 0;
  for (size_t at = 0; at + 4096 <= s.size(); at += 4096) {
    size_t size = 0;
    const std::vector<double> mag = Spectrum(s, at, at + 4096, size);
    double num = 0, den = 0;
    for (size_t k = 1; k < mag.size(); ++k) num += mag[k] * double(k) * kRate / double(size), den += mag[k];
    if (den > 0) sum += num / den, ++frames;
  }
  return frames ? sum / frames : 0;
}
// Sound onsets a second: rises of the level over 23 ms frames by more than 6 dB.
double Onsets(const std::vector<float>& s) {
  const size_t w = 512;
  int count = 0;
  double before = 0;
  for (size_t at = 0; at + w <= s.size(); at += w) {
    const double level = Rms(s, at, at + w);
    count += level > 2 * before && level > 0.01;
    before = level;
  }
  return count / (double(s.size()) / kRate);
}

// The shares of a sound's energy between pairs of frequencies, from one spectrum.
std::vector<double> Shares(const std::vector<float>& s, std::vector<std::pair<double, double>> bands) {
  size_t size = 0;
  const std::vector<double> mag = Spectrum(s, 0, s.size(), size);
  std::vector<double> in(bands.size(), 0.0);
  double all = 0;
  for (size_t k = 1; k < mag.size(); ++k) {
    const double f = double(k) * kRate / double(size), e = mag[k] * mag[k];
    all += e;
    for (size_t b = 0; b < bands.size(); ++b) in[b] += f >= bands[b].first && f < bands[b].second ? e : 0;
  }
  for (double& v : in) v = all > 0 ? v / all : 0;
  return in;
}
// Strikes a second of what is high (the drums' top): rises of its energy in 23 ms frames to
// four times the frame before and a quarter of the sound's mean. The second difference keeps
// the highs and drops the bass and the tune.
double HighOnsets(const std::vector<float>& s) {
  const size_t w = 512;
  std::vector<double> energy;
  double mean = 0;
  for (size_t at = 2; at + w <= s.size(); at += w) {
    double e = 0;
    for (size_t i = at; i < at + w; ++i) {
      const double d = double(s[i]) - 2.0 * s[i - 1] + s[i - 2];
      e += d * d;
    }
    energy.push_back(e);
    mean += e;
  }
  mean /= double(std::max<size_t>(1, energy.size()));
  int count = 0;
  for (size_t i = 1; i < energy.size(); ++i) count += energy[i] > 4 * energy[i - 1] && energy[i] > 0.25 * mean;
  return count / (double(s.size()) / kRate);
}

TEST_F(Sounds, TheTracksHaveTheirCharacter) {
  struct Track {
    int index;
    const char* mood;
    int tonic;  // C = 0
    bool major;
  } tracks[] = {{31, "a shanty in D minor", 2, false}, {29, "bright, in G major", 7, true}, {30, "minor and tense, in A minor", 9, false}};
  std::map<int, double> centroid, onsets;
  for (const Track& t : tracks) {
    const Made& m = Sound(t.index);
    const Key key = KeyOf(Chroma(m.samples, 0, m.samples.size()));
    centroid[t.index] = Centroid(m.samples);
    onsets[t.index] = Onsets(m.samples);
    // Bass (with the kick) and the tune each hold a part of the sound, and the drums' top
    // strikes again and again.
    const std::vector<double> shares = Shares(m.samples, {{30, 160}, {250, 2500}});
    const double low = shares[0], tune = shares[1], drums = HighOnsets(m.samples);
    // Sections: the harmony of some four-second stretch is not that of another.
    double least = 1;
    std::vector<std::vector<double>> stretches;
    for (size_t at = 0; at + At(4) <= m.samples.size(); at += At(4)) stretches.push_back(Chroma(m.samples, at, at + At(4)));
    for (size_t a = 0; a < stretches.size(); ++a)
      for (size_t b = a + 1; b < stretches.size(); ++b) least = std::min(least, Correlation(stretches[a], stretches[b]));
    std::printf("%2d %-28s key %d %s (fit %.2f), centroid %.0f Hz, %.1f onsets/s, low %.2f tune %.2f, drums %.1f/s, sections %.2f\n",
                t.index, t.mood, key.tonic, key.major ? "major" : "minor", key.fit, centroid[t.index], onsets[t.index], low,
                tune, drums, least);
    EXPECT_EQ(key.tonic, t.tonic) << t.index;
    EXPECT_EQ(key.major, t.major) << t.index;
    EXPECT_GT(low, 0.1) << t.index;
    EXPECT_GT(tune, 0.1) << t.index;
    EXPECT_GT(drums, 1.5) << t.index;
    EXPECT_LT(least, 0.8) << t.index;
  }
  EXPECT_GT(centroid[29], 1.15 * centroid[30]);  // the day brighter than the night
  EXPECT_GT(onsets[29], onsets[30]);               // and busier
  // The sea: waves and wind rising and falling slowly, never in a jump.
  const Made& sea = Sound(37);
  std::vector<double> level;
  for (size_t at = 0; at + At(1) <= sea.samples.size(); at += At(0.25)) level.push_back(Db(Rms(sea.samples, at, at + At(1))));
  double low = 100, high = -100, jump = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    low = std::min(low, level[i]), high = std::max(high, level[i]);
    if (i) jump = std::max(jump, std::fabs(level[i] - level[i - 1]));
  }
  const std::vector<double> sea_shares = Shares(sea.samples, {{30, 400}, {400, 3000}});
  const double surf = sea_shares[0], wind = sea_shares[1];
  std::printf("37 the sea: swells %.1f dB, steepest %.2f dB a quarter second, surf %.2f wind %.2f\n", high - low, jump, surf, wind);
  EXPECT_GT(high - low, 6);
  EXPECT_LT(jump, 2);
  EXPECT_GT(surf, 0.15);
  EXPECT_GT(wind, 0.15);
}

TEST(SoundLengths, TheChargeAndTheCookingPotAreTimedByTheirSounds) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  auto number = [&](const char* builtin, int arg) {
    RValue a;
    RValue_SetReal(&a, arg);
    CHeldValue v = game.Builtin(builtin, {a});
    return v->m_real;
  };
  number("audio_group_load", 1);
  for (int i = 0; i < 600 && number("audio_group_is_loaded", 1) != 1; ++i) game.Step();
  const double charge = number("audio_sound_length", 3), cooking = number("audio_sound_length", 52);
  EXPECT_NEAR(charge, 1.5, 1e-6);
  EXPECT_EQ(std::lround(charge * 60), 90);           // the charge limit, in frames
  EXPECT_EQ(std::lround(charge * 60 * 0.6), 54);     // overheating from here
  EXPECT_NEAR(cooking, 2.5, 1e-6);
  EXPECT_EQ(std::lround(cooking * 60), 150);         // the pot's hold
}

TEST_F(Sounds, TwoBuildsGiveTheSameDataAndTheReviewFilesAreWritten) {
  std::vector<uint8_t> again;
  Build(&again, true);
  EXPECT_EQ(again, *s_bytes);
  // The WAVs and the sheet beside the data file.
  const std::filesystem::path out = std::filesystem::path(KF_GAME_DATA).parent_path();
  std::filesystem::remove_all(out / "sounds");  // names of earlier builds go
  std::filesystem::create_directories(out / "sounds");
  constexpr int kW = 300, kH = 56, kColumns = 4, kLoopH = 80;
  const auto isLoop = [](int index) { return std::find(std::begin(kLoops), std::end(kLoops), index) != std::end(kLoops); };
  const int effects = int(s_made->size()) - int(std::size(kLoops)), rows = (effects + kColumns - 1) / kColumns;
  Art::CImage sheet(kW * kColumns, kH * rows + kLoopH * int(std::size(kLoops)), {24, 26, 32, 255});
  // The extent of the samples [from, to) in each of `width` columns from x0, about the line mid.
  const auto wave = [&](const std::vector<float>& s, size_t from, size_t to, int x0, int width, int mid, int half) {
    sheet.Line(x0, mid, x0 + width - 1, mid, {60, 64, 76, 255});
    for (int x = 0; x < width; ++x) {
      const size_t a0 = from + (to - from) * size_t(x) / size_t(width), a1 = from + (to - from) * size_t(x + 1) / size_t(width);
      float lo = 0, hi = 0;
      for (size_t i = a0; i < std::max(a1, a0 + 1); ++i) lo = std::min(lo, s[i % s.size()]), hi = std::max(hi, s[i % s.size()]);
      sheet.Line(x0 + x, mid - int(hi * float(half)), x0 + x, mid - int(lo * float(half)), {120, 200, 255, 255});
    }
  };
  const auto label = [&](int index, const Made& m) {
    return std::to_string(index) + " " + m.name.substr(std::min<size_t>(4, m.name.size())) + "  " + Fixed(Seconds(m), 2) +
           " s  pk " + Fixed(Db(Peak(m.samples)), 1) + "  rms " + Fixed(Db(Rms(m.samples)), 1);
  };
  int cell = 0, loopRow = 0;
  for (const auto& [index, m] : *s_made) {
    std::vector<int16_t> pcm;
    for (float v : m.samples) pcm.push_back(int16_t(std::lround(v * 32768)));
    const std::vector<uint8_t> wav = DataFile::DataFile_MakeWav(1, kRate, pcm);
    char file[96];
    std::snprintf(file, sizeof file, "%02d_%s.wav", index, m.name.c_str());
    std::ofstream(out / "sounds" / file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    if (isLoop(index)) {
      // A loop: the whole of it, and beside it the second either side of the join (red).
      const int y0 = kH * rows + kLoopH * loopRow++, mid = y0 + 10 + (kLoopH - 14) / 2, half = (kLoopH - 14) / 2;
      const size_t n = m.samples.size();
      wave(m.samples, 0, n, 2, 3 * kW - 8, mid, half);
      wave(m.samples, n - At(1), n + At(1), 3 * kW + 2, kW - 4, mid, half);
      sheet.Line(3 * kW + kW / 2, y0 + 8, 3 * kW + kW / 2, y0 + kLoopH - 2, {255, 80, 80, 255});
      Label(sheet, 3, y0 + 2, label(index, m) + "  loop", {235, 235, 240, 255});
      Label(sheet, 3 * kW + 3, y0 + 2, "the join: 1 s either side", {255, 160, 160, 255});
      continue;
    }
    // The waveform: each column the extent of its samples, on a time scale shared by every cell
    // up to 1 s (longer sounds squeezed into their cell).
    const int x0 = (cell % kColumns) * kW, y0 = (cell / kColumns) * kH, mid = y0 + 10 + (kH - 14) / 2, half = (kH - 14) / 2;
    ++cell;
    const size_t span = std::max(At(std::max(1.0, Seconds(m))), size_t(1));
    std::vector<float> padded = m.samples;
    padded.resize(std::max(padded.size(), span), 0.0f);  // silence after a short sound
    wave(padded, 0, span, x0 + 2, kW - 4, mid, half);
    Label(sheet, x0 + 3, y0 + 2, label(index, m), {235, 235, 240, 255});
  }
  const std::vector<uint8_t> png = Art::Png_Encode(sheet);
  std::ofstream(out / "sound_sheet.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  EXPECT_TRUE(std::filesystem::exists(out / "sound_sheet.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out / "sounds"), std::filesystem::directory_iterator()),
            std::ptrdiff_t(s_made->size()));
}

}  // namespace

}  // namespace Sounds_test
