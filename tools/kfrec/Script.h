#pragma once
// The text form of an input recording, read line by line into the frames the runner plays
// back with -playback (the grammar is in README.md).
#include <cstdint>
#include <string>
#include <vector>

namespace kfrec {

// The recording's bytes, or an empty vector and `error` set to "<line>: <what is wrong>".
std::vector<uint8_t> BuildRecording(const std::string& text, std::string* error);

}  // namespace kfrec
