#pragma once
// A small synthesiser for the game's sound effects and music loops: oscillators (sine, square,
// saw, triangle, noise) with a pitch slide, an attack-decay-sustain-release envelope, and a
// pattern sequencer that plays notes of a step pattern through one voice each. Output is
// 16-bit mono samples; everything is deterministic.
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
};

struct Voice {
  Wave wave = Wave::Square;
  double frequency = 440;  // at the start
  double slide = 0;        // frequency at the end of the note; 0: none
  double vibrato = 0;      // depth as a fraction of the frequency, at 6 Hz
  double duty = 0.5;       // square waves
  double volume = 0.5;
  Envelope envelope;
  uint32_t seed = 1;  // noise
};

// One note of `seconds` (release included) added into `out` from sample `at`, at `rate`.
void Synth_Note(const Voice& voice, double seconds, int32_t rate, size_t at, std::vector<float>& out);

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
// Clamped to -1..1 and scaled to 16 bits.
std::vector<int16_t> Synth_ToPcm(const std::vector<float>& mix);

}  // namespace Synth
