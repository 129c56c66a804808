/*
 * Turns descriptions of voices, sounds and step patterns into float samples, and those into 16-bit
 * ones. Synth_Note is the core: it runs oscillator, filters and envelope for one note and adds the
 * result into the caller's buffer, which grows when the note runs past its end. Synth_Sound and
 * Synth_Arrange place many notes, fold or cut the tail, take out DC and then set the level and
 * ceiling, in that order, because the limiter has to see the final samples. Synth_Pattern only
 * mixes and cuts.
 */
#include "gameassets/Synth.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace Synth {

bool Wave_Parse(const std::string& name, Wave& out) {
  static const std::pair<const char*, Wave> kWaves[] = {
      {"sine", Wave::Sine}, {"square", Wave::Square}, {"saw", Wave::Saw}, {"triangle", Wave::Triangle}, {"noise", Wave::Noise}};
  // An unknown name leaves `out` as it was.
  for (const auto& [n, w] : kWaves)
    if (name == n) return out = w, true;
  return false;
}

// The release falls in a straight line from the level reached when the note is let go, not from
// `sustain`. With attack 0.1, release 0.1 and held 0.05, the level at t = 0.1 is 0.5 * (1 - 0.05 /
// 0.1) = 0.25.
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

// Only the times shrink; `sustain` is a level and stays. Times of 0.1, 0.1 and 0.2 in a note of
// 0.2 seconds give k = 0.5, so 0.05, 0.05 and 0.1. A total of zero returns early and is never
// divided by.
Envelope Envelope::Fitted(double seconds) const {
  const double total = attack + decay + release;
  if (total <= seconds || total <= 0) return *this;
  const double k = std::max(0.0, seconds) / total;
  return {attack * k, decay * k, sustain, release * k};
}

double Sweep::At(double progress) const {
  if (to <= 0 || to == from) return from;
  // Equal progress gives equal ratios: from 200 to 800 Hz the midpoint is 400, not 500. `from`
  // must be above zero, which Synth_Note checks before it calls.
  return from * std::pow(to / from, std::clamp(progress, 0.0, 1.0));
}

namespace {

// A two-pole state-variable filter (trapezoidal), stable while its cutoff moves.
class CFilter {
 public:
  double Run(double x, double hz, double q, int32_t rate, bool high) {
    // The starting values of -1 match no real cutoff, so the first sample always computes the
    // coefficients.
    if (hz != m_hz || q != m_q) {  // the coefficients only when the cutoff moves: tan is dear
      m_hz = hz, m_q = q;
      // The tangent goes to infinity at half the sample rate; capping the cutoff at 0.45 of the
      // rate keeps g at about 6.3 or less.
      const double g = std::tan(std::numbers::pi * std::min(hz, 0.45 * rate) / rate);
      m_k = 1 / q;
      m_a1 = 1 / (1 + g * (g + m_k)), m_a2 = g * m_a1, m_a3 = g * m_a2;
    }
    const double k = m_k, a1 = m_a1, a2 = m_a2, a3 = m_a3;
    const double v3 = x - m_ic2;
    const double v1 = a1 * m_ic1 + a2 * v3;
    const double v2 = m_ic2 + a2 * m_ic1 + a3 * v3;
    m_ic1 = 2 * v1 - m_ic1;
    m_ic2 = 2 * v2 - m_ic2;
    return high ? x - k * v1 - v2 : v2;
  }

 private:
  double m_ic1 = 0, m_ic2 = 0;
  double m_hz = -1, m_q = -1, m_k = 0, m_a1 = 0, m_a2 = 0, m_a3 = 0;
};

// xorshift32; a zero state would stay zero.
struct CRandom {
  explicit CRandom(uint32_t seed) : state(seed * 2654435761u + 1) {
    // The product wraps at 32 bits, so the sum can come out as zero for a seed.
    if (state == 0) state = 1;
  }
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Signed() { return double(Next() & 0xFFFFFF) / double(0x7FFFFF) - 1; }  // -1..1
  uint32_t state;
};

// The step of a band-limited edge at phase t (0..1) of a cycle advancing dt per sample.
double Blep(double t, double dt) {
  // Just after the edge the result climbs from -1 to 0 within one sample's advance; just before
  // it, in the branch below, it climbs from 0 to 1. Subtracted from a saw, it turns the values 1
  // and -1 on the two sides of the jump into 0 and 0, so the jump becomes a short curve with less
  // aliasing.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// What rings past `count` sounds at the start in a loop, as it does when the loop plays again;
// otherwise it is cut.
void Wrap(std::vector<float>& mix, size_t count, bool loop) {
  // With a count of 1000, sample 1100 is added to sample 100, and a tail longer than the whole
  // loop goes round more than once. An empty loop is skipped, as i % 0 is undefined.
  if (loop && count > 0)
    for (size_t i = count; i < mix.size(); ++i) mix[i % count] += mix[i];
  mix.resize(count);
}

// The finish's level, then its ceiling.
void Level(std::vector<float>& mix, const Finish& finish, int32_t rate) {
  double measured = 0, target = 0;
  // Levels are negative dBFS values, so 0 means unset; if both are set, `peak` wins.
  if (finish.peak < 0) {
    float loudest = 0;
    for (float s : mix) loudest = std::max(loudest, std::fabs(s));
    measured = loudest, target = finish.peak;
  } else if (finish.rms < 0 && !mix.empty()) {
    double sum = 0;
    for (float s : mix) sum += double(s) * s;
    measured = std::sqrt(sum / double(mix.size())), target = finish.rms;
  }
  // Silence and an unset level leave `measured` at 0: there is nothing to divide by and the mix
  // keeps its gain.
  if (measured > 0) {
    const float k = float(std::pow(10.0, target / 20) / measured);
    for (float& s : mix) s *= k;
  }
  // Scaling to an RMS can push single peaks over the ceiling, so the limiter runs last. It only
  // lowers samples, so the final level may end below the target.
  Synth_Limit(mix, rate, finish.ceiling, finish.loop);
}

void TakeMean(std::vector<float>& mix) {
  double sum = 0;
  for (float s : mix) sum += s;
  const float mean = mix.empty() ? 0.0f : float(sum / double(mix.size()));
  for (float& s : mix) s -= mean;
}

// Each repeat `delay` samples after the one before at `feedback` of its level; in a loop the
// repeats run on round the join (a second pass hears the end of the first).
void Echo(std::vector<float>& bus, size_t delay, double feedback, double wet, bool loop) {
  const size_t n = bus.size();
  if (delay == 0 || n == 0 || wet <= 0) return;
  std::vector<float> w(n, 0.0f);
  for (int pass = 0; pass < (loop ? 2 : 1); ++pass)
    for (size_t i = 0; i < n; ++i) {
      if (!loop && i < delay) continue;
      // The sum adds n before subtracting because size_t cannot go below zero, and delay % n
      // allows a delay longer than the loop: with n = 100 and delay = 130, sample 10 reads sample
      // 80.
      const size_t j = (i + n - delay % n) % n;
      w[i] = float(double(bus[j]) + feedback * w[j]);
    }
  // Added only after all repeats are computed, since the loop above must read the dry bus.
  for (size_t i = 0; i < n; ++i) bus[i] += float(wet * w[i]);
}

}  // namespace

void Synth_Note(const Voice& voice, double seconds, int32_t rate, size_t at, std::vector<float>& out) {
  const size_t count = size_t(std::max(0.0, seconds) * rate);
  if (out.size() < at + count) out.resize(at + count, 0.0f);
  const Envelope envelope = voice.envelope.Fitted(seconds);
  // The release lies inside `seconds`, so the note fades to zero as its samples end.
  const double held = std::max(0.0, seconds - envelope.release);
  const double slideSeconds = voice.slideSeconds > 0 ? voice.slideSeconds : seconds;
  // Squares without DC at any duty, scaled so the larger side reaches 1.
  const double dutyMean = 2 * voice.duty - 1, dutyScale = 1 / std::max(2 - 2 * voice.duty, 2 * voice.duty);
  CFilter low, high;
  CRandom noise(voice.seed);
  double phase = 0, held_noise = 0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / rate;
    double f = voice.frequency;
    // The slide moves by equal ratios and then stays at its target: from 440 to 880 Hz, halfway is
    // about 622.
    if (voice.slide > 0 && slideSeconds > 0)
      f *= std::pow(voice.slide / voice.frequency, std::min(1.0, t / slideSeconds));
    if (!voice.steps.empty() && voice.stepSeconds > 0)
      f *= std::exp2(voice.steps[std::min(voice.steps.size() - 1, size_t(t / voice.stepSeconds))] / 12);
    if (voice.vibrato > 0) f *= 1 + voice.vibrato * std::sin(2 * std::numbers::pi * 6 * t);
    // Capped at half a cycle so that the two correction zones of Blep, one on each side of an
    // edge, do not overlap.
    const double dt = std::min(0.5, f / rate);
    // The phase is summed sample by sample instead of computed from t, so a change of frequency
    // bends the wave without a jump. `wrapped` has to be read before the whole cycles are taken
    // off.
    phase += f / rate;
    const bool wrapped = phase >= 1;
    phase -= std::floor(phase);
    double s = 0;
    switch (voice.wave) {
      case Wave::Sine: s = std::sin(2 * std::numbers::pi * phase); break;
      case Wave::Square: {
        // The phase measured from the falling edge: it is 0 where `phase` equals `duty`. That edge
        // goes down, hence the minus sign of its correction.
        const double edge = phase + 1 - voice.duty;
        s = (phase < voice.duty ? 1 : -1) + Blep(phase, dt) - Blep(edge - std::floor(edge), dt);
        // At duty 0.25 the mean is -0.5 and the scale 1 / 1.5, so the sides become 1 and -1/3,
        // which average to zero over the cycle.
        s = (s - dutyMean) * dutyScale;
        break;
      }
      case Wave::Saw: s = 2 * phase - 1 - Blep(phase, dt); break;
      case Wave::Triangle: s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Wave::Noise:
        if (wrapped || i == 0) held_noise = noise.Signed();  // a new value every cycle: the pitch colours the noise
        s = held_noise;
        break;
    }
    const double progress = seconds > 0 ? t / seconds : 0;
    if (voice.lowpass.from > 0) s = low.Run(s, voice.lowpass.At(progress), voice.resonance, rate, false);
    if (voice.highpass.from > 0) s = high.Run(s, voice.highpass.At(progress), voice.resonance, rate, true);
    double level = voice.volume * envelope.Level(t, held);
    // The wobble starts at full level and dips to 1 - tremoloDepth: a depth of 0.4 swings between
    // 1 and 0.6.
    if (voice.tremolo > 0)
      level *= 1 - voice.tremoloDepth * 0.5 * (1 - std::cos(2 * std::numbers::pi * voice.tremolo * t));
    out[at + i] += float(s * level);
  }
}

std::vector<float> Synth_Sound(const Sound& sound, int32_t rate) {
  const size_t count = size_t(std::lround(std::max(0.0, sound.seconds) * rate));
  std::vector<float> mix(count, 0.0f);
  for (const Layer& layer : sound.layers) {
    // Placement draws from its own generator, so start and pitch do not follow the sequence the
    // voice's noise uses.
    CRandom random(layer.voice.seed ^ 0x5bd1e995u);
    for (int k = 0; k < layer.repeat; ++k) {
      // With `every` 0.2 and jitter 1 the second repeat starts 0.1 to 0.3 seconds after `at`; a
      // start before zero is moved to zero.
      const double start = std::max(0.0, layer.at + k * layer.every + layer.jitter * layer.every * 0.5 * random.Signed());
      const double pitch = std::exp2(layer.spread * random.Signed() / 12);
      // Skipped only after both random draws, so a repeat that falls outside the sound does not
      // change the values later repeats get.
      if (start >= sound.seconds) continue;
      Voice v = layer.voice;
      v.seed += uint32_t(k);
      v.frequency *= pitch;
      // Scaled with the start frequency, so the slide covers the same interval at each pitch; 0
      // stays 0, meaning no slide.
      v.slide *= pitch;
      const double seconds = layer.seconds > 0 ? layer.seconds : sound.seconds - start;
      Synth_Note(v, seconds, rate, size_t(std::lround(start * rate)), mix);
    }
  }
  Wrap(mix, count, sound.finish.loop);  // or cut: nothing sounds past the end
  if (sound.finish.loop) {
    TakeMean(mix);
  } else {
    // DC taken out in proportion to the sound's own level, so silent ends stay silent.
    double sum = 0, weights = 0, smooth = 0;
    std::vector<double> shape(count);
    const double k = 1 - std::exp(-1.0 / (0.005 * rate));
    // A follower of the level with a 5 ms time constant. It lags behind each onset, so the
    // backward pass below fills in the rise, and the larger of the two is kept.
    for (size_t i = 0; i < count; ++i) shape[i] = smooth += k * (std::fabs(mix[i]) - smooth);
    smooth = 0;
    for (size_t i = count; i-- > 0;) {
      shape[i] = std::max(shape[i], smooth += k * (std::fabs(mix[i]) - smooth));
      sum += mix[i];
      weights += shape[i];
    }
    // The amounts taken off add up to `sum`, which brings the mean to zero. For a sum of 10 and
    // weights of 100, a sample with shape 0.5 loses 0.05.
    if (weights > 0)
      for (size_t i = 0; i < count; ++i) mix[i] -= float(sum * shape[i] / weights);
  }
  Level(mix, sound.finish, rate);
  return mix;
}

void Synth_Limit(std::vector<float>& mix, int32_t rate, double ceiling, bool loop) {
  const size_t n = mix.size(), ahead = std::max<size_t>(1, size_t(0.002 * rate));
  if (n == 0) return;
  std::vector<double> need(n), least(n);
  for (size_t i = 0; i < n; ++i) need[i] = std::fabs(mix[i]) > ceiling ? ceiling / std::fabs(mix[i]) : 1.0;
  // The least need over [i, i + ahead], by a running minimum from the end (past the end: the
  // start again in a loop, else nothing to limit).
  const auto needAt = [&](size_t k) { return k < n ? need[k] : loop ? need[k % n] : 1.0; };
  // Indices fall and needs rise from front to back, so the front is the least need in the window.
  // Each index enters and leaves once, which keeps the work linear whatever the look-ahead.
  std::deque<size_t> window;
  for (size_t i = n + ahead; i-- > 0;) {
    while (!window.empty() && needAt(window.back()) >= needAt(i)) window.pop_back();
    window.push_back(i);
    // One removal is enough, as the window moves by a single index per step.
    if (window.front() > i + ahead) window.pop_front();
    if (i < n) least[i] = needAt(window.front());
  }
  // The mean of `least` over the samples before and at i is at most need[i]: each of them looks
  // ahead past i (before the start, least[0] stands in). A loop first runs over its last second,
  // so the gain arrives at the start as it leaves the end.
  const double recover = 1 - std::exp(-1.0 / (0.05 * rate));
  float most = float(ceiling);
  // Converting the ceiling to float may round it up; the next lower float keeps the clamp from
  // exceeding it.
  if (double(most) > ceiling) most = std::nextafter(most, 0.0f);
  const size_t warm = loop ? std::min(n, size_t(rate)) : 0, first = (n - warm) % n;
  double sum = 0, gain = 1;
  for (size_t s = 0; s < warm + n; ++s) {
    const size_t i = (first + s) % n;
    sum += least[i];
    if (s > ahead) sum -= least[(first + s - ahead - 1) % n];
    // Until ahead + 1 values have been summed, the missing ones count as least[first], so the
    // divisor can stay the same.
    const double mean = s >= ahead ? sum / double(ahead + 1) : (sum + double(ahead - s) * least[first]) / double(ahead + 1);
    // The gain drops at once to the mean, itself already a ramp, but rises only by the recovery
    // rate. As it never exceeds the mean, it never exceeds what the sample needs.
    gain = std::min(mean, gain + (1 - gain) * recover);
    // The warm-up only settles the gain; writing there too would scale the loop's last second
    // twice.
    if (s >= warm) mix[i] = std::clamp(float(double(mix[i]) * gain), -most, most);
  }
}

bool Note_Frequency(const std::string& name, double& out) {
  static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return false;
  int semitone = kSemitones[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') ++semitone, ++i;
  else if (name[i] == 'b') --semitone, ++i;
  // Exactly one octave digit must remain. The length is tested first, so "C#" fails before a
  // character past its end is compared.
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return false;
  // A4 gives (4 + 1) * 12 + 9 = 69, the reference of 440 Hz; C4 gives 60, about 261.6 Hz.
  const int midi = (name[i] - '0' + 1) * 12 + semitone;
  out = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

// The longest track sets the length: 8 steps, 2 repeats, 120 bpm and 2 steps per beat last 16 * 60
// / 240 = 4 seconds.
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
        // "C4", "-", "-", "." makes one note of three steps. The count stops at the track's end
        // and does not run into the next repeat.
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

bool Step_Parse(const std::string& word, Step& out) {
  out = Step{};
  if (word == ".") return true;
  if (word == "-") return out.kind = Step::Hold, true;
  out.kind = Step::Play;
  if (word == "x") return true;
  if (word == "o") return out.level = 0.5, true;
  // The bound includes word.size(), so an empty word or a trailing '+' yields an empty name, which
  // Note_Frequency refuses. "D3+F3+A3" is cut at 2, 5 and 8. On failure `out` may hold the notes
  // read so far.
  for (size_t at = 0; at <= word.size();) {
    const size_t end = std::min(word.find('+', at), word.size());
    double f = 0;
    if (!Note_Frequency(word.substr(at, end - at), f)) return false;
    out.frequencies.push_back(f);
    at = end + 1;
  }
  return true;
}

size_t Section::Steps() const {
  size_t n = 0;
  for (const Part& p : parts) n = std::max(n, p.steps.size());
  return n;
}

size_t Arrangement::Steps() const {
  size_t n = 0;
  // An order entry without a section counts as no steps; Synth_Arrange skips the same entries, so
  // its step positions agree with this total.
  for (size_t s : order) n += s < sections.size() ? sections[s].Steps() : 0;
  return n;
}

double Arrangement::Seconds() const { return double(Steps()) * 60.0 / (bpm * stepsPerBeat); }

std::vector<float> Synth_Arrange(const Arrangement& a, int32_t rate) {
  const double step = 60.0 / (a.bpm * a.stepsPerBeat);
  const size_t count = size_t(std::lround(a.Seconds() * rate));
  std::vector<float> mix(count, 0.0f), bus;
  for (size_t k = 0; k < a.instruments.size(); ++k) {
    const Instrument& instrument = a.instruments[k];
    if (instrument.voices.empty()) continue;
    // Each instrument gets a cleared bus of its own, so its echo repeats no other instrument.
    bus.assign(count, 0.0f);
    size_t first = 0;  // the section's first step in the loop
    for (size_t s : a.order) {
      if (s >= a.sections.size()) continue;
      const Section& section = a.sections[s];
      const size_t length = section.Steps();
      for (const Part& part : section.parts) {
        const size_t n = part.steps.size();
        if (part.instrument != k || n == 0) continue;
        for (size_t i = 0; i < length; ++i) {
          const Step& played = part.steps[i % n];
          if (played.kind != Step::Play) continue;
          // A hold may run on into the part's next repetition but stops at the section's end: in a
          // part of 4 steps, a hit on the last one is prolonged by a "-" on the first.
          size_t held = 1;
          while (i + held < length && part.steps[(i + held) % n].kind == Step::Hold) ++held;
          // Computed from the step number each time, so rounding does not add up over the loop.
          const size_t at = size_t(std::lround(double(first + i) * step * rate));
          const double base = instrument.voices[0].frequency;
          for (const Voice& own : instrument.voices) {
            Voice v = own;
            v.volume *= played.level;
            v.seed += uint32_t(first + i);  // every hit its own noise
            // Synth_Note counts the release within the note's length, so it is added here and the
            // fade begins after the held steps.
            const double seconds = double(held) * step + v.envelope.release;
            if (played.frequencies.empty()) Synth_Note(v, seconds, rate, at, bus);
            for (double f : played.frequencies) {
              // With voices at 220 and 440 Hz, a note of 330 Hz sounds as 330 and 660.
              v.frequency = f * own.frequency / base;
              v.slide = own.slide * f / base;
              Synth_Note(v, seconds, rate, at, bus);
            }
          }
        }
      }
      first += length;
    }
    // Folded before the echo, which works on exactly one loop and so also repeats the tail that
    // now lies at the start.
    Wrap(bus, count, a.finish.loop);
    Echo(bus, size_t(std::lround(instrument.echoSeconds * rate)), instrument.echoFeedback, instrument.echoMix, a.finish.loop);
    for (size_t i = 0; i < count; ++i) mix[i] += bus[i];
  }
  TakeMean(mix);
  Level(mix, a.finish, rate);
  return mix;
}

std::vector<int16_t> Synth_ToPcm(const std::vector<float>& mix) {
  std::vector<int16_t> out(mix.size());
  // Clamped before scaling, so the rounded value lies within -32767 to 32767 and fits the type.
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
  return out;
}

}  // namespace Synth
