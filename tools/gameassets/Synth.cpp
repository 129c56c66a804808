#include "gameassets/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Synth {

bool Wave_Parse(const std::string& name, Wave& out) {
  static const std::pair<const char*, Wave> kWaves[] = {
      {"sine", Wave::Sine}, {"square", Wave::Square}, {"saw", Wave::Saw}, {"triangle", Wave::Triangle}, {"noise", Wave::Noise}};
  for (const auto& [n, w] : kWaves)
    if (name == n) return out = w, true;
  return false;
}

double Envelope::Level(double t, double held) const {
  if (t < 0) return 0;
  auto holding = [&](double at) {
    if (at < attack) return attack > 0 ? at / attack : 1.0;
    if (at < attack + decay) return 1 - (1 - sustain) * (decay > 0 ? (at - attack) / decay : 1.0);
    return sustain;
  };
  if (t <= held) return holding(t);
  if (release <= 0 || t > held + release) return 0;
  return holding(held) * (1 - (t - held) / release);
}

void Synth_Note(const Voice& voice, double seconds, int32_t rate, size_t at, std::vector<float>& out) {
  const size_t count = size_t(std::max(0.0, seconds) * rate);
  if (out.size() < at + count) out.resize(at + count, 0.0f);
  const double held = std::max(0.0, seconds - voice.envelope.release);
  double phase = 0;
  uint32_t noise = voice.seed * 2654435761u + 1;
  float held_noise = 0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / rate;
    double f = voice.frequency;
    if (voice.slide > 0 && seconds > 0) f = voice.frequency * std::pow(voice.slide / voice.frequency, t / seconds);
    if (voice.vibrato > 0) f *= 1 + voice.vibrato * std::sin(2 * std::numbers::pi * 6 * t);
    const double before = phase;
    phase += f / rate;
    phase -= std::floor(phase);
    double s = 0;
    switch (voice.wave) {
      case Wave::Sine: s = std::sin(2 * std::numbers::pi * phase); break;
      case Wave::Square: s = phase < voice.duty ? 1 : -1; break;
      case Wave::Saw: s = 2 * phase - 1; break;
      case Wave::Triangle: s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Wave::Noise:
        if (phase < before) {  // a new noise value every cycle: the pitch colours the noise
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          held_noise = float(noise & 0xFFFF) / 32767.5f - 1;
        }
        s = held_noise;
        break;
    }
    out[at + i] += float(s * voice.volume * voice.envelope.Level(t, held));
  }
}

bool Note_Frequency(const std::string& name, double& out) {
  static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return false;
  int semitone = kSemitones[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') ++semitone, ++i;
  else if (name[i] == 'b') --semitone, ++i;
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return false;
  const int midi = (name[i] - '0' + 1) * 12 + semitone;
  out = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

double Pattern::Seconds() const {
  size_t steps = 0;
  for (const Track& t : tracks) steps = std::max(steps, t.steps.size());
  return double(steps) * repeats * 60.0 / (bpm * stepsPerBeat);
}

std::vector<float> Synth_Pattern(const Pattern& pattern, int32_t rate) {
  std::vector<float> mix(size_t(pattern.Seconds() * rate), 0.0f);
  const double step = 60.0 / (pattern.bpm * pattern.stepsPerBeat);
  for (const Track& track : pattern.tracks) {
    const size_t n = track.steps.size();
    for (int r = 0; r < pattern.repeats; ++r)
      for (size_t i = 0; i < n; ++i) {
        double f = 0;
        if (!Note_Frequency(track.steps[i], f)) continue;
        size_t length = 1;
        while (i + length < n && track.steps[i + length] == "-") ++length;
        Voice v = track.voice;
        v.frequency = f;
        v.seed = track.voice.seed + uint32_t(i);
        Synth_Note(v, step * double(length), rate, size_t((double(r) * double(n) + double(i)) * step * rate), mix);
      }
  }
  mix.resize(size_t(pattern.Seconds() * rate));  // a loop: notes ringing past the end are cut
  return mix;
}

std::vector<int16_t> Synth_ToPcm(const std::vector<float>& mix) {
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
  return out;
}

}  // namespace Synth
