// Damaged files: every truncation and many flipped bytes of valid files must end in a clean
// success or a clear error, never a crash or a read outside the image (run under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"

namespace DataFileSweep_test {

using namespace DataFile;

namespace {

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

size_t Touch(const char* text) { return text ? std::strlen(text) : 0; }

// Reads everything the records point at, so a bad pointer shows under ASan.
size_t TouchRecords(const LoadedGameData& d) {
  size_t sum = Touch(d.header.configName) + Touch(d.header.gameName) + Touch(d.header.displayName) +
               Touch(d.options.text);
  for (const auto& [name, value] : d.options.constants) sum += Touch(name) + Touch(value);
  for (const StringRecord& s : d.strings) sum += Touch(s.text);
  for (const CodeRecord& c : d.code) {
    sum += Touch(c.name);
    for (uint32_t i = 0; c.byteCode && i < c.length; ++i) sum += c.byteCode[i];
  }
  for (const ScriptRecord& s : d.scripts) sum += Touch(s.name);
  for (const ObjectRecord& o : d.objects) sum += Touch(o.name) + o.events.size();
  for (const RoomRecord& r : d.rooms) sum += Touch(r.name) + Touch(r.caption) + r.instances.size();
  for (const FunctionRecord& f : d.functions) {
    sum += Touch(f.name);
    for (uint32_t at : f.chain) sum += d.image[at] + d.image[at + 3];
  }
  for (const CodeLocalsRecord& l : d.codeLocals) {
    sum += Touch(l.codeName);
    for (const auto& local : l.locals) sum += Touch(local.second);
  }
  for (const VariableRecord& v : d.variables.variables) {
    sum += Touch(v.name);
    for (uint32_t at : v.chain) sum += d.image[at] + d.image[at + 3];
  }
  for (const char* f : d.features) sum += Touch(f);
  return sum;
}

struct Outcomes {
  size_t loaded = 0;
  std::set<std::string> failedIn;  // the first word of each error: a chunk tag mostly
};

// One load of a damaged copy: success with readable records, or failure with a message.
void LoadDamaged(testgame::Harness& h, const std::vector<uint8_t>& bytes, const std::string& what,
                 Outcomes& seen) {
  testgame::Harness::Errors().clear();
  testgame::Harness::Lines().clear();
  if (h.Load(bytes)) {
    TouchRecords(DataFile_Game());
    ++seen.loaded;
  } else {
    const std::string error = DataFile_LastError();
    EXPECT_NE(error, "") << what;
    seen.failedIn.insert(error.substr(0, std::min(error.find_first_of(" :"), size_t(4))));
  }
}

// The damage reached the loader of every chunk with records.
void ExpectEveryLoaderReached(const Outcomes& seen) {
  EXPECT_GT(seen.loaded, 0u);
  for (const char* tag : {"GEN8", "OPTN", "STRG", "CODE", "SCPT", "GLOB", "KFEN", "OBJT", "ROOM",
                          "FUNC", "VARI"})
    EXPECT_TRUE(seen.failedIn.count(tag)) << tag;
}

std::vector<std::vector<uint8_t>> Fixtures() {
  std::vector<std::vector<uint8_t>> files;
  files.push_back(DataFile_Write(testgame::Game(17)));
  GameData old = testgame::Game(14);
  old.options.oldLayout = true;
  files.push_back(DataFile_Write(old));
  files.push_back(DataFile_Write(testgame::Game(7, 1)));
  return files;
}

}  // namespace

TEST(DataFileSweep, EveryTruncation) {
  testgame::Harness h;
  Outcomes seen;
  for (const std::vector<uint8_t>& good : Fixtures()) {
    for (size_t length = 0; length < good.size(); ++length) {
      std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
      // As cut: the FORM size no longer matches.
      testgame::Harness::Errors().clear();
      EXPECT_FALSE(h.Load(cut)) << length;
      if (length < 8) continue;
      // The FORM size fixed: the chunk walk meets the cut.
      PutU32(cut, 4, uint32_t(length - 8));
      LoadDamaged(h, cut, "form size fixed at " + std::to_string(length), seen);
      // The cut chunk's size fixed too: its loader meets the end of its data at every offset.
      size_t at = 8;
      while (at + 8 <= length) {
        const size_t end = at + 8 + GetU32(good, at + 4);
        if (end >= length) {
          PutU32(cut, at + 4, uint32_t(length - at - 8));
          break;
        }
        at = end;
      }
      if (at + 8 > length) cut.resize(at);
      PutU32(cut, 4, uint32_t(cut.size() - 8));
      LoadDamaged(h, cut, "chunk cut at " + std::to_string(length), seen);
    }
  }
  ExpectEveryLoaderReached(seen);
}

TEST(DataFileSweep, FlippedBytes) {
  testgame::Harness h;
  Outcomes seen;
  for (const std::vector<uint8_t>& good : Fixtures()) {
    std::vector<uint8_t> bytes = good;
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (uint8_t mask : {0x01, 0x04, 0x10, 0x80, 0xFF}) {
        bytes[i] ^= mask;
        LoadDamaged(h, bytes, "byte " + std::to_string(i) + " ^ " + std::to_string(mask), seen);
        bytes[i] ^= mask;
      }
    }
    // Whole words set to values that make counts and offsets extreme.
    for (size_t i = 8; i + 4 <= bytes.size(); i += 4) {
      const uint32_t keep = GetU32(bytes, i);
      for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, uint32_t(bytes.size() - 1)}) {
        PutU32(bytes, i, v);
        LoadDamaged(h, bytes, "word " + std::to_string(i) + " = " + std::to_string(v), seen);
      }
      PutU32(bytes, i, keep);
    }
  }
  ExpectEveryLoaderReached(seen);
}

}  // namespace DataFileSweep_test
