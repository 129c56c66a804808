// Every sound effect of the game's manifests measured against the role it plays: level, length,
// DC, the shape its role asks for, and that the members of a set differ. Each slot is written
// as a WAV beside the data file (sounds/), and a sheet of every waveform as sound_sheet.png,
// for a person to listen to and look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "datafile/Description.h"
#include "datafile/GameData.h"
#include "gameassets/GameAssets.h"
#include "gameassets/Raster.h"
#include "runtime/RValue.h"
#include "testing/GameRun.h"

namespace Sounds_test {

namespace {

constexpr int32_t kRate = 22050;

// What a class of sound may be: its loudness (RMS of the whole sound, dBFS) and length.
enum class Class { Interface, Steps, Impacts, Explosions, Timed };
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
    {32, Class::Interface, nullptr, "a low \"no\" buzz, twice"},
    {33, Class::Interface, nullptr, "a quick rising blip"},
    {34, Class::Impacts, "ground", "a rising rumble of earth"},
    {35, Class::Impacts, "ground", "a falling rumble"},
    {36, Class::Impacts, "ground", "a gravelly shake"},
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
  std::vector<float> samples;  // -1..1
  size_t bytes = 0;
};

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

// The magnitude spectrum of a stretch (Hann window, zero-padded to a power of two).
std::vector<double> Spectrum(const std::vector<float>& s, size_t from, size_t to, size_t& size) {
  to = std::min(to, s.size());
  size = 1;
  while (size < to - from) size <<= 1;
  std::vector<std::complex<double>> a(size);
  for (size_t i = from; i < to; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / double(to - from));
    a[i - from] = s[i] * w;
  }
  for (size_t i = 1, j = 0; i < size; ++i) {  // bit reversal, then butterflies
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= size; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
    for (size_t i = 0; i < size; i += len) {
      std::complex<double> t = 1;
      for (size_t k = 0; k < len / 2; ++k, t *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
        a[i + k] = u + v, a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> mag(size / 2);
  for (size_t k = 0; k < size / 2; ++k) mag[k] = std::abs(a[k]);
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

// The game's sounds, as kfdata makes them.
std::map<int, Made> Build(std::vector<uint8_t>* all = nullptr) {
  DataFile::GameData game = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS, game, true);
  std::map<int, Made> out;
  for (size_t i = 0; i < game.sounds.size(); ++i) {
    const DataFile::SoundDef& s = game.sounds[i];
    if (all) all->insert(all->end(), s.data.begin(), s.data.end());
    if (s.present && s.group == 1) out[int(i)] = {s.name, FromWav(s.data), s.data.size()};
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

TEST_F(Sounds, EveryEffectSlotIsHeardWithinItsClass) {
  for (const Slot& s : kSlots) EXPECT_TRUE(s_made->count(s.index)) << "slot " << s.index << " is not an effect";
  size_t groupBytes = 0;
  std::printf("%-4s %-22s %-11s %7s %8s %8s  %s\n", "slot", "name", "class", "seconds", "peak dB", "rms dB", "meant");
  for (const auto& [index, m] : *s_made) {
    const Slot* slot = SlotOf(index);
    const Band& band = BandOf(slot ? slot->kind : Class::Interface);
    const std::string what = std::to_string(index) + " " + m.name;
    groupBytes += m.bytes;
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
  std::printf("group 1: %zu sounds, %zu bytes\n", s_made->size(), groupBytes);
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
  Build(&again);
  EXPECT_EQ(again, *s_bytes);
  // The WAVs and the sheet beside the data file.
  const std::filesystem::path out = std::filesystem::path(KF_GAME_DATA).parent_path();
  std::filesystem::remove_all(out / "sounds");  // names of earlier builds go
  std::filesystem::create_directories(out / "sounds");
  constexpr int kW = 300, kH = 56, kColumns = 4;
  const int rows = int(s_made->size() + kColumns - 1) / kColumns;
  Art::CImage sheet(kW * kColumns, kH * rows, {24, 26, 32, 255});
  int cell = 0;
  for (const auto& [index, m] : *s_made) {
    std::vector<int16_t> pcm;
    for (float v : m.samples) pcm.push_back(int16_t(std::lround(v * 32768)));
    const std::vector<uint8_t> wav = DataFile::DataFile_MakeWav(1, kRate, pcm);
    char file[96];
    std::snprintf(file, sizeof file, "%02d_%s.wav", index, m.name.c_str());
    std::ofstream(out / "sounds" / file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    // The waveform: each column the extent of its samples, on a time scale shared by every cell
    // up to 1 s (longer sounds squeezed into their cell).
    const int x0 = (cell % kColumns) * kW, y0 = (cell / kColumns) * kH, mid = y0 + 10 + (kH - 14) / 2, half = (kH - 14) / 2;
    ++cell;
    const double span = std::max(1.0, Seconds(m));
    sheet.Line(x0 + 2, mid, x0 + kW - 3, mid, {60, 64, 76, 255});
    for (int x = 0; x < kW - 4; ++x) {
      const size_t from = At(span * x / (kW - 4)), to = std::min(m.samples.size(), At(span * (x + 1) / (kW - 4)));
      if (from >= to) continue;
      float lo = 0, hi = 0;
      for (size_t i = from; i < to; ++i) lo = std::min(lo, m.samples[i]), hi = std::max(hi, m.samples[i]);
      sheet.Line(x0 + 2 + x, mid - int(hi * half), x0 + 2 + x, mid - int(lo * half), {120, 200, 255, 255});
    }
    const std::string label = std::to_string(index) + " " + m.name.substr(std::min<size_t>(4, m.name.size())) + "  " +
                              Fixed(Seconds(m), 2) + " s  pk " + Fixed(Db(Peak(m.samples)), 1) + "  rms " +
                              Fixed(Db(Rms(m.samples)), 1);
    Label(sheet, x0 + 3, y0 + 2, label, {235, 235, 240, 255});
  }
  const std::vector<uint8_t> png = Art::Png_Encode(sheet);
  std::ofstream(out / "sound_sheet.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  EXPECT_TRUE(std::filesystem::exists(out / "sound_sheet.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out / "sounds"), std::filesystem::directory_iterator()),
            std::ptrdiff_t(s_made->size()));
}

}  // namespace

}  // namespace Sounds_test
