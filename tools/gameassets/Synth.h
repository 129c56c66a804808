#pragma once
// A small synthesiser for the game's sound effects and music loops: oscillators (sine, square,
// saw, triangle, noise) with a pitch slide, pitch steps (arpeggios), vibrato and tremolo, an
// attack-decay-sustain-release envelope, low- and high-pass filters that can sweep, sounds of
// several layered voices finished by a peak limiter, a pattern sequencer that plays notes of a
// step pattern through one voice each, and arrangements: sections of step tracks played by
// instruments of layered voices with an echo, rendered as one seamless loop. Output is 16-bit
// mono samples; everything is deterministic (noise and random spreads come from the seeds).
#include <cstdint>
#include <string>
#include <vector>

namespace Synth {

enum class Wave { Sine, Square, Saw, Triangle, Noise };
// "sine", "square", "saw", "triangle", "noise"; false for another name.
bool Wave_Parse(const std::string& name, Wave& out);

struct Envelope {
  double attack = 0.01, decay = 0.05, sustain = 0.6, release = 0.1;  // seconds, level, seconds
  // The level at time t of a note held for `held` seconds.
  double Level(double t, double held) const;
  // For a note of `seconds`: attack, decay and release shrink in proportion when they do not fit,
  // so a short note still reaches its level.
  Envelope Fitted(double seconds) const;
};

// A filter's cutoff in Hz moving exponentially from `from` to `to` over the note; 0: no filter.
struct Sweep {
  double from = 0, to = 0;  // `to` 0: stays at `from`
  double At(double progress) const;
};

struct Voice {
  Wave wave = Wave::Square;
  double frequency = 440;    // at the start
  double slide = 0;          // frequency at the end of the slide; 0: none
  double slideSeconds = 0;   // how long the slide takes; 0: the whole note
  std::vector<double> steps; // pitch steps in semitones, one per `stepSeconds` (the last one stays)
  double stepSeconds = 0.1;
  double vibrato = 0;        // depth as a fraction of the frequency, at 6 Hz
  double tremolo = 0, tremoloDepth = 0;  // level wobble: Hz, depth 0..1
  double duty = 0.5;         // square waves
  double volume = 0.5;
  Sweep lowpass, highpass;
  double resonance = 0.707;  // the filters' Q
  Envelope envelope;
  uint32_t seed = 1;  // noise
};

// One note of `seconds` (release included) added into `out` from sample `at`, at `rate`.
void Synth_Note(const Voice& voice, double seconds, int32_t rate, size_t at, std::vector<float>& out);

// A voice placed in a sound: from `at` for `seconds` (0: to the sound's end), played `repeat`
// times `every` seconds apart, each start moved by up to `jitter` of `every` and each pitch by
// up to `spread` semitones, at random from the voice's seed.
struct Layer {
  Voice voice;
  double at = 0, seconds = 0;
  int repeat = 1;
  double every = 0, jitter = 0, spread = 0;
};
// No sample goes above the ceiling (just under -1 dBFS, also once rounded to 16 bits): the gain
// falls smoothly a little ahead of a loud sample and recovers over 50 ms. In a loop the end
// leads into the start, so the gain at the join is the same on both sides.
inline constexpr double kCeiling = 0.89;
void Synth_Limit(std::vector<float>& mix, int32_t rate, double ceiling = kCeiling, bool loop = false);

// How a mix is finished: its level (at most one of `peak` and `rms`, in dBFS; 0: left as
// mixed), the limiter's ceiling, and whether it is a loop: then what rings past the end sounds
// at the start, as it does when the sound plays again, and the DC taken out is one constant.
struct Finish {
  double peak = 0;  // the loudest sample scaled to this level
  double rms = 0;   // the whole sound's RMS scaled to this level
  double ceiling = kCeiling;
  bool loop = false;
};

struct Sound {
  double seconds = 0.1;
  std::vector<Layer> layers;
  Finish finish;
};
// The layers mixed, without DC, at the finish's level and limited to its ceiling; exactly
// `seconds` * `rate` samples.
std::vector<float> Synth_Sound(const Sound& sound, int32_t rate);

// A step pattern: a list of notes ("C4", "F#3", "." for a rest, "-" to hold the previous one),
// `bpm` steps of a quarter note each subdivided by `steps_per_beat`.
struct Track {
  Voice voice;
  std::vector<std::string> steps;
};
struct Pattern {
  double bpm = 120;
  int stepsPerBeat = 2;
  int repeats = 1;
  std::vector<Track> tracks;
  double Seconds() const;
};
// A note name to its frequency ("A4" = 440); false for a name that is not one.
bool Note_Frequency(const std::string& name, double& out);

std::vector<float> Synth_Pattern(const Pattern& pattern, int32_t rate);

// One step of an arrangement's track: "." a rest, "-" holds the note before, "x" a hit at the
// instrument's own pitch, "o" a soft hit, a note ("C4", "F#3") or a chord ("D3+F3+A3").
struct Step {
  enum Kind { Rest, Hold, Play } kind = Rest;
  std::vector<double> frequencies;  // empty: the instrument's own pitch
  double level = 1;
};
// False for a word that is not a step.
bool Step_Parse(const std::string& word, Step& out);

// Voices sounded together for each note: the note gives the first voice its pitch and the
// others keep their ratio to it. A note is held for its steps, then released. The echo repeats
// the instrument's sound `echoSeconds` later at `echoFeedback` of the level before, mixed in at
// `echoMix`.
struct Instrument {
  std::vector<Voice> voices;
  double echoSeconds = 0, echoFeedback = 0, echoMix = 0;
};
struct Part {
  size_t instrument = 0;
  std::vector<Step> steps;  // repeated to the section's length
};
struct Section {
  std::vector<Part> parts;
  size_t Steps() const;  // its longest part
};
struct Arrangement {
  double bpm = 120;
  int stepsPerBeat = 4;
  std::vector<Instrument> instruments;
  std::vector<Section> sections;
  std::vector<size_t> order;  // the sections as they play
  Finish finish{0, 0, kCeiling, true};
  size_t Steps() const;
  double Seconds() const;
};
// The whole order as one loop of Seconds() * `rate` samples, finished.
std::vector<float> Synth_Arrange(const Arrangement& arrangement, int32_t rate);
// Clamped to -1..1 and scaled to 16 bits.
std::vector<int16_t> Synth_ToPcm(const std::vector<float>& mix);

}  // namespace Synth
