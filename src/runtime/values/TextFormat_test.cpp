#include "runtime/values/TextFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Append(std::string out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
std::string Append(std::string out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Text_AppendVFormat(out, fmt, args);
  va_end(args);
  return out;
}

TEST(TextFormat, AppendsExactlyTheFormattedText) {
  EXPECT_EQ(Append("Socket(", "%d): %s", 7, "closed"), "Socket(7): closed");
  EXPECT_EQ(Append("kept", "%s", ""), "kept");
  const std::string wide(5000, 'x');  // longer than any fixed buffer a caller might have used
  EXPECT_EQ(Append("", "%s|%d", wide.c_str(), 42), wide + "|42");
  // The terminator is not part of the text.
  EXPECT_EQ(Append("", "%c", 'a').size(), 1u);
}

}  // namespace
