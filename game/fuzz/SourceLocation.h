#pragma once
// Forced into the fuzz target's sources: clang 14 lacks the built-in that libstdc++'s
// std::source_location is made with, so the header leaves it out. This stand-in gives the line
// of the default argument that asks for it, which only traces read.
#include <source_location>
#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
  static constexpr source_location current(unsigned line = __builtin_LINE()) noexcept { return source_location{line}; }
  constexpr unsigned line() const noexcept { return line_; }
  unsigned line_ = 0;
};
}  // namespace std
#endif
