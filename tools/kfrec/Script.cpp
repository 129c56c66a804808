/*
 * Turns a line-based script of timed inputs into the bytes of a recording. BuildRecording parses
 * the whole text before it writes anything: settings go into the header, and input changes into a
 * map ordered by frame. It then replays the changes on one InputState and one set of pads,
 * encoding a snapshot per frame, so a frame with no changes of its own is still written from the
 * state carried over. The parsing helpers report bad input by throwing Fault, which BuildRecording
 * turns into a message with the line number and an empty result.
 */
#include "Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "input/RecordingFile.h"

namespace kfrec {

namespace {

// Bounds both the frames statement and every frame number, and with them the buffer size and the
// length of the replay loop.
constexpr int64_t kMaxFrames = 216000;  // an hour at 60 frames a second

// Holds the message alone; BuildRecording puts the line number in front when it catches it. It has
// no standard exception base, so a handler for std::exception does not take it.
struct Fault {
  std::string what;
};

// One input change, applied at the start of its frame in the order of the text.
struct Change {
  enum Kind {
    kKeyDown, kKeyUp, kChar, kMouseMove, kButtonDown, kButtonUp, kWheelUp, kWheelDown, kPadButton, kPadAxis, kPadConnect
  };
  // Decides which of the fields below carry a meaning: "mouse move 10 -5" gives kMouseMove with a
  // = 10 and c = -5, and leaves value at 0.
  Kind kind;
  int32_t a = 0, b = 0;  // key, character, button, pad slot, x
  int32_t c = 0;         // y, pad button or axis
  float value = 0;       // pad button or axis value; connect: 1 or 0
};

int64_t Integer(const std::string& text, int64_t low, int64_t high, const char* what) {
  // strtoll sets errno on overflow but does not reset it, so an ERANGE left by an earlier call
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // A nonzero *end means text was left over, as in "12x". Base 10 also makes "0x10" fail, since
  // reading stops at the x.
  if (text.empty() || *end || errno == ERANGE || v < low || v > high)
    throw Fault{std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + text + "\""};
  return v;
}

double Number(const std::string& text, double low, double high, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod accepts "nan" and "inf", and a NaN compares false with both bounds, so the range test
  // alone would let it through.
  if (text.empty() || *end || !std::isfinite(v) || v < low || v > high) {
    std::ostringstream s;
    s << what << " must be a number from " << low << " to " << high << ", not \"" << text << "\"";
    throw Fault{s.str()};
  }
  return v;
}

// True means down. The wheel uses it too, where the word is a direction and not a press or a
// release.
bool DownOrUp(const std::string& word) {
  if (word == "down") return true;
  if (word == "up") return false;
  throw Fault{"expected down or up, not \"" + word + "\""};
}

class Reader {
 public:
  explicit Reader(std::vector<std::string> words) : words_(std::move(words)) {}
  // The reference stays good across later calls, since the words do not change after construction;
  // ReadChange relies on this when it quotes an earlier word in a fault. The argument is the text
  // that follows "missing" when the line is too short.
  const std::string& Next(const char* expected) {
    if (at_ >= words_.size()) throw Fault{std::string("missing ") + expected};
    return words_[at_++];
  }
  void End() const {
    if (at_ < words_.size()) throw Fault{"unexpected \"" + words_[at_] + "\" at the end of the line"};
  }

 private:
  std::vector<std::string> words_;
  size_t at_ = 0;
};

// Reads what follows the frame number and must use up the line. Ranges are checked here because
// Apply indexes its arrays with these values unchecked.
Change ReadChange(Reader& r) {
  const std::string& device = r.Next("key, char, mouse or pad");
  Change c{};
  if (device == "key") {
    c.a = static_cast<int32_t>(Integer(r.Next("a key code"), 0, kIOKeyCount - 1, "a key code"));
    c.kind = DownOrUp(r.Next("down or up")) ? Change::kKeyDown : Change::kKeyUp;
  } else if (device == "char") {
    c.kind = Change::kChar;
    c.a = static_cast<int32_t>(Integer(r.Next("a character code"), 1, 0x10FFFF, "a character code"));
    // Characters are given whole; Apply makes the surrogate halves itself.
    if (c.a >= 0xD800 && c.a < 0xE000)
      throw Fault{"a character code must not be a surrogate, not \"" + std::to_string(c.a) + "\""};
  } else if (device == "mouse") {
    const std::string& what = r.Next("move, button or wheel");
    if (what == "move") {
      c.kind = Change::kMouseMove;
      c.a = static_cast<int32_t>(Integer(r.Next("x"), -32768, 32767, "x"));
      c.c = static_cast<int32_t>(Integer(r.Next("y"), -32768, 32767, "y"));
    } else if (what == "button") {
      // Buttons count from 1, and Apply subtracts 1 to index its arrays; 0 is left to mean no
      // button.
      c.a = static_cast<int32_t>(Integer(r.Next("a mouse button"), 1, kIOMouseButtons, "a mouse button"));
      c.kind = DownOrUp(r.Next("down or up")) ? Change::kButtonDown : Change::kButtonUp;
    } else if (what == "wheel") {
      c.kind = DownOrUp(r.Next("up or down")) ? Change::kWheelDown : Change::kWheelUp;
    } else {
      throw Fault{"expected move, button or wheel after mouse, not \"" + what + "\""};
    }
  } else if (device == "pad") {
    c.a = static_cast<int32_t>(Integer(r.Next("a pad slot"), 0, kIOPadSlots - 1, "a pad slot"));
    const std::string& what = r.Next("button, axis, connect or disconnect");
    if (what == "button") {
      c.kind = Change::kPadButton;
      c.c = static_cast<int32_t>(Integer(r.Next("a pad button"), 0, kIOPadButtons - 1, "a pad button"));
      c.value = DownOrUp(r.Next("down or up")) ? 1.0f : 0.0f;
    } else if (what == "axis") {
      c.kind = Change::kPadAxis;
      c.c = static_cast<int32_t>(Integer(r.Next("a pad axis"), 0, kIOPadAxes - 1, "a pad axis"));
      c.value = static_cast<float>(Number(r.Next("an axis value"), -1, 1, "an axis value"));
    } else if (what == "connect" || what == "disconnect") {
      c.kind = Change::kPadConnect;
      c.value = what == "connect" ? 1.0f : 0.0f;
    } else {
      throw Fault{"expected button, axis, connect or disconnect after the pad, not \"" + what + "\""};
    }
  } else {
    throw Fault{"expected key, char, mouse or pad, not \"" + device + "\""};
  }
  r.End();
  return c;
}

// What the runner's input update makes of the change.
void Apply(const Change& c, InputState& s, int32_t& previousKey, IOPadFrame pads[kIOPadSlots]) {
  switch (c.kind) {
    case Change::kChar: {
      // The window hands a character beyond the BMP over as its two UTF-16 halves.
      uint16_t high = 0;
      // The variable high lives for one change, so it can carry the first half to the second call
      // but never joins halves from two changes.
      const auto type = [&](int32_t unit) {
        s.lastChar = unit;
        IOText_AddUnit(s.keyboardString, s.keyboardStringLength, high, unit);
      };
      if (c.a < 0x10000) {
        type(c.a);
      } else {
        // For 0x1F600 the offset is 0xF600: its upper bits give 0xD83D and its low ten bits
        // 0xDE00, which is also what lastChar ends up as.
        type(0xD800 + ((c.a - 0x10000) >> 10));
        type(0xDC00 + ((c.a - 0x10000) & 0x3FF));
      }
      break;
    }
    case Change::kKeyDown:
      // A repeated down on a held key is no new press, though it still makes that key the current
      // and last one.
      if (!s.keyDown[c.a]) s.keyPressed[c.a] = 1;
      s.keyDown[c.a] = 1;
      // Saved before currentKey is overwritten, so that a release can fall back to it. Only one
      // earlier key is remembered.
      previousKey = s.currentKey;
      s.currentKey = s.lastKey = c.a;
      break;
    case Change::kKeyUp:
      // With key 1 and then key 2 held, releasing 2 makes 1 current again. Releasing 1 first
      // leaves 2 current, and releasing 2 after that gives 0, as 1 is no longer down.
      if (s.currentKey == c.a)
        s.currentKey = previousKey >= 0 && previousKey != c.a && s.keyDown[previousKey] ? previousKey : 0;
      s.keyDown[c.a] = 0;
      s.keyReleased[c.a] = 1;
      break;
    case Change::kMouseMove:
      s.mouseWindowX = c.a;
      s.mouseWindowY = c.c;
      break;
    case Change::kButtonDown:
      s.mouseLastButton[0] = s.mouseButton[0] = c.a;
      if (!s.mouseDown[0][c.a - 1]) s.mousePressed[0][c.a - 1] = 1;
      s.mouseDown[0][c.a - 1] = 1;
      break;
    case Change::kButtonUp:
      // Unlike keys, buttons have no fallback: releasing one sets the current button to 0.
      s.mouseButton[0] = 0;
      s.mouseDown[0][c.a - 1] = 0;
      s.mousePressed[0][c.a - 1] = 0;  // a click within one frame is seen only as released
      s.mouseReleased[0][c.a - 1] = 1;
      break;
    // The wheel is a flag and not a count, so several turns one way in a frame are the same as
    // one.
    case Change::kWheelUp: s.wheelUp[0] = 1; break;
    case Change::kWheelDown: s.wheelDown[0] = 1; break;
    case Change::kPadButton:
      // Using a button or an axis connects the pad, so a script needs no connect line first.
      pads[c.a].connected = 1;
      pads[c.a].buttons[c.c] = c.value;
      break;
    case Change::kPadAxis:
      pads[c.a].connected = 1;
      pads[c.a].axes[c.c] = c.value;
      break;
    case Change::kPadConnect:
      // Disconnecting replaces the whole pad frame, so buttons and axes held before do not come
      // back on reconnecting.
      if (c.value == 0.0f) pads[c.a] = IOPadFrame{};
      else pads[c.a].connected = 1;
      break;
  }
}

}  // namespace

// On a fault, writes "<line>: <message>" to error, which must not be null, and returns no bytes.
// Success leaves error untouched and holds at least one frame, even for an empty text, so an empty
// result means failure.
std::vector<uint8_t> BuildRecording(const std::string& text, std::string* error) {
  IORecordingHeader header;
  header.fixedClock = true;
  std::map<std::string, int> given;  // header statement -> its line
  int64_t frameCount = -1;
  int frameCountLine = 0;
  // Frames may come in any order in the text and may repeat.
  std::multimap<int64_t, std::pair<int, Change>> changes;  // frame -> line, change; text order kept
  std::istringstream in(text);
  int line = 0;
  try {
    for (std::string raw; std::getline(in, raw);) {
      ++line;
      if (size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
      std::istringstream words(raw);
      std::vector<std::string> list;
      for (std::string w; words >> w;) list.push_back(w);
      if (list.empty()) continue;
      Reader r(list);
      const std::string word = r.Next("a statement");
      if (word != "frame") {
        // Only settings are limited to one each; frame lines skip this test.
        if (auto seen = given.find(word); seen != given.end())
          throw Fault{word + " is already given on line " + std::to_string(seen->second)};
        if (word == "speed") {
          header.gameSpeed = Number(r.Next("the game speed"), 1, 10000, "the game speed");
        } else if (word == "seed") {
          header.randomSeed = static_cast<uint32_t>(Integer(r.Next("the seed"), 0, 4294967295LL, "the seed"));
        } else if (word == "clock") {
          const std::string& mode = r.Next("fixed or wall");
          if (mode != "fixed" && mode != "wall") throw Fault{"expected fixed or wall after clock, not \"" + mode + "\""};
          header.fixedClock = mode == "fixed";
        } else if (word == "frames") {
          frameCount = Integer(r.Next("the number of frames"), 1, kMaxFrames, "the number of frames");
          frameCountLine = line;
        } else {
          throw Fault{"expected frame, frames, speed, seed or clock, not \"" + word + "\""};
        }
        r.End();
        given[word] = line;
        continue;
      }
      const int64_t frame = Integer(r.Next("the frame number"), 1, kMaxFrames, "the frame number");
      changes.emplace(frame, std::make_pair(line, ReadChange(r)));
    }
    // Without a frames statement the recording ends at the last change: changes on frames 3 and 10
    // give 10 frames.
    const int64_t last = changes.empty() ? 1 : changes.rbegin()->first;
    if (frameCount < 0) frameCount = last;
    if (last > frameCount) {
      // Points the message at the late change instead of the end of the text. frameCountLine is
      // set by now, since a count taken from the changes cannot be exceeded.
      line = changes.rbegin()->second.first;
      throw Fault{"frame " + std::to_string(last) + " is after the last of the " + std::to_string(frameCount) +
                  " frames given on line " + std::to_string(frameCountLine)};
    }
  } catch (const Fault& f) {
    *error = std::to_string(line) + ": " + f.what;
    return {};
  }

  std::vector<uint8_t> bytes(kIORecordingHeaderSize + static_cast<size_t>(frameCount) * kIOFrameSize);
  IORecording_EncodeHeader(header, bytes.data());
  InputState state{};
  IOPadFrame pads[kIOPadSlots];
  int32_t previousKey = 0;
  auto next = changes.begin();
  for (int64_t frame = 1; frame <= frameCount; ++frame) {
    // Must come before this frame's changes, whose pressed, released and wheel flags it would
    // otherwise clear.
    IOState_ClearFrameFlags(state);
    // One forward pass is enough: the map is sorted and its frames all lie from 1 to frameCount,
    // so each change is applied once.
    for (; next != changes.end() && next->first == frame; ++next) Apply(next->second.second, state, previousKey, pads);
    // Frames count from 1, so frame 1 lies directly after the header.
    IORecording_EncodeFrame(state, pads,
                            bytes.data() + kIORecordingHeaderSize + static_cast<size_t>(frame - 1) * kIOFrameSize);
  }
  return bytes;
}

}  // namespace kfrec
