/*
 * Keeps one process-wide table of scores, highest first, in `g_places`, together with a changed
 * flag and the index of the last insertion. Highscore_Add shifts lower places down and sets the
 * flag; Highscore_Save writes the file only while the flag is set and then clears it, and so does
 * Highscore_Load once it accepts a file header. Until a clear or a load fills the table, its names
 * are empty and its scores 0.
 */
#include "runner/saves/Highscore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/fonts/TextLayout.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr const char* kDefaultName = "<nobody>";

struct Place {
  std::string name;
  bool hasName = false;
  int32_t score = 0;
};

Place g_places[kHighscorePlaces];
bool g_changed = false;
int g_lastPlace = -1;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Gives the space a name takes in the file: 5 becomes 8, while 0 and 8 stay as they are.
size_t RoundUp4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Cut at kHighscoreMaxName bytes without splitting a UTF-8 sequence, so the file stays loadable.
std::string CutName(const char* name) {
  size_t n = std::strlen(name);
  if (n > static_cast<size_t>(kHighscoreMaxName)) {
    // From here name[n] is the first byte to be dropped. While it is a continuation byte the cut
    // moves left, until it falls just before a lead byte.
    n = kHighscoreMaxName;
    while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(name, n);
}

}  // namespace

void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t row = (y2 - y1) / 10;
  int32_t y = y1;
  for (int place = 1; place <= kHighscorePlaces; ++place) {
    Text_Draw(static_cast<float>(x1), static_cast<float>(y), Highscore_GetName(place), -1, -1);
    char score[16];
    std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
    Text_Draw(static_cast<float>(x2 - Text_Width(score, -1)), static_cast<float>(y), score, -1, -1);
    y += row;
  }
}

void Highscore_Clear() {
  for (Place& p : g_places) {
    p.name = kDefaultName;
    p.hasName = true;
    p.score = 0;
  }
}

void Highscore_Add(const char* name, int32_t score) {
  int i = 0;
  while (i < kHighscorePlaces && g_places[i].score >= score) ++i;
  if (i == kHighscorePlaces) return;
  g_lastPlace = i;
  // Runs from the bottom up so that each place is moved on before it is overwritten; the tenth
  // entry is lost. Place i is left moved-from, and the lines below set all its fields.
  for (int j = kHighscorePlaces - 1; j > i; --j) g_places[j] = std::move(g_places[j - 1]);
  g_places[i].hasName = name != nullptr;
  g_places[i].name = name ? CutName(name) : std::string();
  g_places[i].score = score;
  g_changed = true;
}

const char* Highscore_GetName(int place) {
  if (place < 1 || place > kHighscorePlaces) return "";
  return g_places[place - 1].name.c_str();
}

int32_t Highscore_GetValue(int place) {
  if (place < 1 || place > kHighscorePlaces) return 0;
  return g_places[place - 1].score;
}

int Highscore_LastPlace() { return g_lastPlace; }
bool Highscore_Changed() { return g_changed; }

void Highscore_Save() {
  if (!g_changed) return;
  std::vector<uint8_t> out;
  out.insert(out.end(), {'H', 'I', 'S', 'C'});
  // Holds room for the total length, filled in once the size is known. That length includes these
  // eight header bytes.
  PutU32(out, 0);
  for (const Place& p : g_places) {
    const size_t n = p.hasName ? p.name.size() : 0;
    PutU32(out, static_cast<uint32_t>(n));
    out.insert(out.end(), p.name.begin(), p.name.begin() + static_cast<std::ptrdiff_t>(n));
    out.resize(out.size() + (RoundUp4(n) - n), 0xF0);
    PutU32(out, static_cast<uint32_t>(p.score));
  }
  const uint32_t length = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  // A file that cannot be written is skipped silently.
  LoadSave_WriteSaveFile(kFileName, out.data(), static_cast<int32_t>(out.size()));
  g_changed = false;
}

void Highscore_Load() {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
  if (!data) return;
  const size_t have = size > 0 ? static_cast<size_t>(size) : 0;
  if (have >= 8 && std::memcmp(data, "HISC", 4) == 0 && GetU32(data + 4) <= have) {
    // Only the stored length counts as the file.
    const size_t end = GetU32(data + 4);
    size_t pos = 8;
    for (Place& p : g_places) {
      if (pos + 4 > end) break;
      // Both checks come before any field of the place changes, so an entry that does not fit
      // leaves this place and the later ones as they were.
      const size_t n = GetU32(data + pos);
      if (n > static_cast<size_t>(kHighscoreMaxName)) break;
      if (pos + 4 + RoundUp4(n) + 4 > end) break;
      pos += 4;
      p.hasName = n != 0;
      p.name.assign(reinterpret_cast<const char*>(data + pos), n);
      pos += RoundUp4(n);
      p.score = static_cast<int32_t>(GetU32(data + pos));
      pos += 4;
    }
    g_changed = false;
  }
  MemFree(data);
}
