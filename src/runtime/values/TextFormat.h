#pragma once
// printf-style formatting into a std::string of exactly the text's length, for the consoles
// and messages that take a format and its arguments.
#include <cstdarg>
#include <string>

// Appends the formatted text to `out`; `args` is left as it was (a copy is used).
void Text_AppendVFormat(std::string& out, const char* fmt, va_list args);
std::string Text_VFormat(const char* fmt, va_list args);
