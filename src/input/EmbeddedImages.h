#pragma once
// The runner's own images, built into the executable: a blank one, the particle system's
// fourteen shapes, the debug overlay's image and one more particle texture. No game data file
// carries them.
#include <cstddef>
#include <cstdint>

constexpr int32_t kEmbeddedImageCount = 17;

// Remembers the table (made on first use when none was given) and where its images end.
void RegisterEmbeddedImages(const uint8_t* table = nullptr);
// A texture of image i (texture table index), or -1 for an index outside the table.
int32_t GetEmbeddedImageTexture(int32_t i);
// Image i's bytes and size; null outside the table.
const uint8_t* EmbeddedImage_Data(int32_t i, size_t* size);
// Whether p lies in the images' bytes (such memory is never freed).
bool IsEmbeddedImageData(const void* p);
