#pragma once
// GIF recording: images opened by size, frames taken from surfaces (fixed 256-colour palette
// or a per-frame palette learnt by a neural-network quantiser), finished into a byte buffer
// through giflib. Main thread only.
#include <cstdint>

// Colour quantiser over 256 neurons (three reserved: black, white, background).
class NeuQuant {
 public:
  NeuQuant();
  // Learns from n pixels given as blue, green, red triples.
  void Learn(const uint8_t* bgr, int n);
  // Rounds the network, sorts it by green and builds the search index.
  void Finish();
  // The sorted position of the neuron nearest to a colour (after Finish).
  int Map(int b, int g, int r) const;
  // Neuron i of the sorted network as red, green, blue (after Finish).
  void Colour(int i, uint8_t rgb[3]) const;

 private:
  int Contest(double b, double g, double r);
  void Alter(int i, double factor, double b, double g, double r);

  double net_[256][3];
  double freq_[256];
  double bias_[256];
  int fixed_[256][3];
  int index_[256];
};

// Fixed-palette entry of an 8-bit colour.
int Gif_FixedIndex(int r, int g, int b);

void Builtins_Register_Gif();
// Closes every open GIF without writing it (shut-down, tests).
void Gif_CloseAll();
