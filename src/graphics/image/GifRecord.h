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

// Whether a GIF of these sides can be written (1 to 65535 each).
bool Gif_SizeFits(int width, int height);
// Opens a GIF on the fixed palette with `background` as its background index: its index, or
// -1 when the sides do not fit or no buffer could be made.
int32_t Gif_Open(int width, int height, int background);
// Adds surface `surface` as a frame shown for `delay` hundredths, read from (xOffset, yOffset):
// quantised to a palette of its own, or on the fixed palette. 0 when added (also when the
// surface's pixels could not be read), -1 for a bad GIF, surface or format, or a failed add.
int32_t Gif_AddSurface(int32_t index, int32_t surface, int delay, int xOffset, int yOffset, bool quantise);
// Writes and closes the GIF: its buffer index (the caller's), or -1 for a bad index.
int32_t Gif_Finish(int32_t index);
// Writes and closes the GIF into file `name`: 0, or -1 for a bad index.
int32_t Gif_Save(int32_t index, const char* name);

// gif_open, gif_add_surface, gif_save, gif_save_buffer (builtins_gif.cpp).
void Builtins_Register_Gif();
// Closes every open GIF without writing it (shut-down, tests).
void Gif_CloseAll();
