#pragma once
// Names to indices, looked up by the caller's text without making a string.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct NameTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameTable = std::unordered_map<std::string, int32_t, NameTextHash, std::equal_to<>>;
