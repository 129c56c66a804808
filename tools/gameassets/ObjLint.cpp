/*
 * Checks OBJ text in two passes and returns a message naming a line, or an empty string. The first
 * pass splits the text into lines and fields, tests the vertex and face lines, counts the v, vt
 * and vn entries and stores each face corner with its line number. The second compares the stored
 * corners with the final counts, so it runs only once every line has passed.
 */
#include "gameassets/ObjLint.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// A whole field as a number, as the reader's number conversion takes it (no leading blank).
bool Number(std::string_view field) {
  // strtod skips leading white space, and on an empty string it leaves end at the start, which
  // would pass the test below; both are refused here.
  if (field.empty() || std::isspace(static_cast<unsigned char>(field[0]))) return false;
  const std::string s(field);
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// A corner index: a positive whole number.
bool Index(std::string_view field, long& out) {
  // Nine digits keep the value below 1000000000, which fits even a 32-bit long, so strtol cannot
  // overflow.
  if (field.empty() || field.size() > 9) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  out = std::strtol(std::string(field).c_str(), nullptr, 10);
  return out > 0;
}

// Empty fields are kept: "0  0" split at a blank gives "0", "" and "0", and an empty string gives
// one empty field, so element 0 exists for every input. The views point into the caller's
// characters, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == at) {
      out.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct Corner {
  size_t line;
  long v, vt, vn;  // 0: none
};

}  // namespace

std::string ObjLint_Check(const std::string& text) {
  size_t counts[3] = {0, 0, 0};  // v, vt, vn
  std::vector<Corner> corners;
  size_t number = 0;
  for (std::string_view line : Split(text, '\n')) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.find('\t') != std::string_view::npos) return where + "a tab (only single blanks separate fields)";
    if (line.empty()) continue;
    if (line[0] == ' ') return where + "a leading blank hides the line from the reader";
    const size_t blank = line.find(' ');
    const std::string_view keyword = line.substr(0, blank);
    static const char* const kKeywords[] = {"v", "vn", "vt", "f", "mtllib", "usemtl"};
    // Only a spelling that differs in case is a fault: "V" fails here, while "o" or "s" matches
    // nothing and is skipped below.
    for (const char* k : kKeywords)
      if (keyword != k && SameIgnoringCase(keyword, k)) return where + "\"" + std::string(keyword) + "\" is read as no keyword";
    const bool vertex = keyword == "v" || keyword == "vn" || keyword == "vt";
    if (!vertex && keyword != "f") continue;
    if (blank == std::string_view::npos) return where + "\"" + std::string(keyword) + "\" without fields";
    std::string_view rest = line.substr(blank + 1);
    if (vertex) {
      const std::vector<std::string_view> fields = Split(rest, ' ');
      for (std::string_view f : fields)
        if (!Number(f)) return where + (f.empty() ? "an empty field (a blank too many)" : "\"" + std::string(f) + "\" is no number");
      const size_t need = keyword == "vt" ? 2 : 3;
      if (fields.size() < need) return where + "fewer than " + std::to_string(need) + " numbers";
      ++counts[keyword == "v" ? 0 : keyword == "vt" ? 1 : 2];
      continue;
    }
    // A second trailing blank stays behind as an empty part, which then fails as a corner.
    if (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);  // the reader drops one
    const std::vector<std::string_view> parts = Split(rest, ' ');
    if (parts.size() < 3) return where + "a face of fewer than three corners gives no triangle";
    for (std::string_view p : parts) {
      const std::vector<std::string_view> n = Split(p, '/');
      Corner c{number, 0, 0, 0};
      // The middle field may be empty only when a third follows: "1//3" leaves vt at 0, while "1/"
      // is refused.
      const bool ok = n.size() <= 3 && Index(n[0], c.v) && (n.size() < 2 || (n.size() == 3 && n[1].empty()) || Index(n[1], c.vt)) &&
                      (n.size() < 3 || Index(n[2], c.vn));
      if (!ok) return where + "\"" + std::string(p) + "\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)";
      corners.push_back(c);
    }
  }
  // The reader resolves indices after the whole file: each must select an entry of its list.
  for (const Corner& c : corners) {
    const std::string where = "line " + std::to_string(c.line) + ": ";
    if (size_t(c.v) > counts[0]) return where + "position " + std::to_string(c.v) + " of " + std::to_string(counts[0]);
    // A corner without vt or vn holds 0 there, which exceeds no count.
    if (size_t(c.vt) > counts[1]) return where + "texture coordinate " + std::to_string(c.vt) + " of " + std::to_string(counts[1]);
    if (size_t(c.vn) > counts[2]) return where + "normal " + std::to_string(c.vn) + " of " + std::to_string(counts[2]);
  }
  return "";
}
