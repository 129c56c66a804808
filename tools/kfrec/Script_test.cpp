#include "kfrec/Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/RecordingFile.h"

namespace {

// keyboard_lastchar and keyboard_string of every frame of the recording made from `text`.
struct Typed {
  int32_t lastChar;
  std::u32string text;
  bool operator==(const Typed&) const = default;
};
std::vector<Typed> TypedFrames(const std::string& text) {
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::vector<Typed> frames;
  for (size_t at = kIORecordingHeaderSize; at + kIOFrameSize <= bytes.size(); at += kIOFrameSize) {
    InputState state{};
    IOPadFrame pads[kIOPadSlots];
    IORecording_DecodeFrame(bytes.data() + at, state, pads);
    frames.push_back({state.lastChar, std::u32string(reinterpret_cast<const char32_t*>(state.keyboardString))});
  }
  return frames;
}

}  // namespace

// A typed character is the last character and joins the keyboard text, as the window's would.
TEST(KfrecScript, TypedCharactersSetTheLastCharacterAndTheKeyboardText) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<Typed> frames;
  };
  const Case cases[] = {
      {"two letters in two frames", "frame 1 char 104\nframe 2 char 105\n", {{104, U"h"}, {105, U"hi"}}},
      {"two in one frame, then a frame without", "frames 2\nframe 1 char 97\nframe 1 char 98\n",
       {{98, U"ab"}, {98, U"ab"}}},
      {"a backspace takes the last one away", "frame 1 char 97\nframe 1 char 98\nframe 2 char 8\n",
       {{98, U"ab"}, {8, U"a"}}},
      {"a control character adds nothing", "frame 1 char 13\n", {{13, U""}}},
      {"beyond the BMP: one character, the second half last", "frame 1 char 128512\n", {{0xDE00, U"\U0001F600"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedFrames(c.text), c.frames) << c.what;
}

TEST(KfrecScript, BadCharacterCodesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"frame 1 char 0\n", "1: a character code must be a whole number from 1 to 1114111, not \"0\""},
      {"\nframe 1 char 1114112\n", "2: a character code must be a whole number from 1 to 1114111, not \"1114112\""},
      {"frame 1 char 55296\n", "1: a character code must not be a surrogate, not \"55296\""},
      {"frame 1 char\n", "1: missing a character code"},
      {"frame 1 char 65 65\n", "1: unexpected \"65\" at the end of the line"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(kfrec::BuildRecording(c.text, &error).empty()) << c.text;
    EXPECT_EQ(error, c.error);
  }
}
