#pragma once
// The sound chunks of the game data file (SOND, AGRP, AUDO) and the audio-group files.
// Every offset, count and length read is checked against the bytes that hold it; a record
// that does not fit ends the read with `error` set (a text naming what is wrong).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One chunk's payload, [begin, end) inside a whole file image.
struct AudioChunkView {
  const uint8_t* file;
  size_t fileSize;
  size_t begin;
  size_t end;
};

// Each returns false and reads nothing with audio off; otherwise true unless `error` was set.
bool SOND_Load(const AudioChunkView& chunk, std::string& error);
bool AGRP_Load(const AudioChunkView& chunk, std::string& error);
bool AUDO_Load(const AudioChunkView& chunk, int32_t group, std::string& error);

// Checks an audio-group file image ("FORM" header, then an AUDO chunk), gives its entries to
// the group's sounds and keeps the image with the group. `name` is for the messages.
bool Audio_LoadGroupImage(int32_t group, std::vector<uint8_t>&& image, const char* name);
