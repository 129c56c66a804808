#include "gameassets/Models.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>

#include "gameassets/ObjLint.h"

namespace Art {
namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Unit(const Vec3& a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0 ? Vec3{a[0] / l, a[1] / l, a[2] / l} : Vec3{0, 1, 0};
}

// Numbers without trailing zeros or blanks ("-0" written as "0").
std::string Num(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", double(f));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

}  // namespace

CObjWriter::Corner CObjWriter::Add(const Vec3& position, float u, float v, const Vec3& normal) {
  m_positions.push_back(position);
  m_uvs.push_back({u, v});
  m_normals.push_back(normal);
  return {m_positions.size(), m_uvs.size(), m_normals.size()};
}

void CObjWriter::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<float, 6>& uvs) {
  const Vec3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
  Face(Add(a, uvs[0], uvs[1], n), Add(b, uvs[2], uvs[3], n), Add(c, uvs[4], uvs[5], n));
}

void CObjWriter::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<float, 6>& uvs,
                          const Vec3& inside) {
  const Vec3 n = Cross(Sub(b, a), Sub(c, a));
  if (Dot(n, Sub(a, inside)) >= 0)
    Triangle(a, b, c, uvs);
  else
    Triangle(a, c, b, {uvs[0], uvs[1], uvs[4], uvs[5], uvs[2], uvs[3]});
}

void CObjWriter::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float u0, float v0, float u1,
                      float v1, const Vec3& inside) {
  Triangle(a, b, c, {u0, v0, u1, v0, u1, v1}, inside);
  Triangle(a, c, d, {u0, v0, u1, v1, u0, v1}, inside);
}

void CObjWriter::Box(const Vec3& lo, const Vec3& hi, float u0, float v0, float u1, float v1) {
  const Vec3 mid = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  auto p = [&](int x, int y, int z) { return Vec3{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]}; };
  Quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1), u0, v0, u1, v1, mid);
  Quad(p(0, 1, 0), p(1, 1, 0), p(1, 1, 1), p(0, 1, 1), u0, v0, u1, v1, mid);
  Quad(p(0, 0, 0), p(1, 0, 0), p(1, 1, 0), p(0, 1, 0), u0, v0, u1, v1, mid);
  Quad(p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1), u0, v0, u1, v1, mid);
  Quad(p(0, 0, 0), p(0, 1, 0), p(0, 1, 1), p(0, 0, 1), u0, v0, u1, v1, mid);
  Quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1), u0, v0, u1, v1, mid);
}

void CObjWriter::Place(const std::array<Vec3, 3>& axes, float scale) {
  auto turn = [&](const Vec3& p, float k) {
    Vec3 out{0, 0, 0};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) out[j] += p[i] * axes[i][j] * k;
    return out;
  };
  for (Vec3& p : m_positions) p = turn(p, scale);
  for (Vec3& n : m_normals) n = turn(n, 1);
}

std::string CObjWriter::Text(const std::string& comment) const {
  std::string out = "# " + comment + "\n";
  for (const Vec3& p : m_positions) out += "v " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) + "\n";
  for (const auto& t : m_uvs) out += "vt " + Num(t[0]) + " " + Num(t[1]) + "\n";
  for (const Vec3& n : m_normals) out += "vn " + Num(n[0]) + " " + Num(n[1]) + " " + Num(n[2]) + "\n";
  for (size_t i = 0; i + 2 < m_faces.size(); i += 3) {
    out += "f";
    for (size_t k = 0; k < 3; ++k) {
      const Corner& c = m_faces[i + k];
      out += " " + std::to_string(c.v) + "/" + std::to_string(c.t) + "/" + std::to_string(c.n);
    }
    out += "\n";
  }
  return out;
}

void CObjWriter::Lathe(int axis, const Vec3& centre, const std::vector<std::array<float, 3>>& profile, int segments,
                       float capV) {
  const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
  auto at = [&](float t, float r, float angle) {
    Vec3 p = centre;
    p[size_t(axis)] += t;
    p[size_t(a1)] += r * std::cos(angle);
    p[size_t(a2)] += r * std::sin(angle);
    return p;
  };
  const float step = float(2 * std::numbers::pi) / float(segments);
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const auto &p = profile[i], &q = profile[i + 1];
    const float dt = q[0] - p[0], dr = q[1] - p[1], len = std::sqrt(dt * dt + dr * dr);
    if (len <= 0 || (p[1] <= 0 && q[1] <= 0)) continue;
    // A point just inside the segment's middle: to its right in the (t, r) plane.
    const float ti = (p[0] + q[0]) / 2 + dr / len * 0.01f, ri = std::max(0.0f, (p[1] + q[1]) / 2 - dt / len * 0.01f);
    for (int s = 0; s < segments; ++s) {
      const float a = float(s) * step, b = float(s + 1) * step;
      const float ua = float(s) / float(segments), ub = float(s + 1) / float(segments);
      const Vec3 inside = at(ti, ri, a + step / 2);
      if (p[1] > 0) Triangle(at(p[0], p[1], a), at(p[0], p[1], b), at(q[0], q[1], a), {ua, p[2], ub, p[2], ua, q[2]}, inside);
      if (q[1] > 0) Triangle(at(p[0], p[1], b), at(q[0], q[1], b), at(q[0], q[1], a), {ub, p[2], ub, q[2], ua, q[2]}, inside);
    }
  }
  // Flat caps on open ends, wound away from the solid beyond them.
  const auto cap = [&](const std::array<float, 3>& end, const std::array<float, 3>& next) {
    if (end[1] <= 0) return;
    const Vec3 inside = at(end[0] + (next[0] > end[0] ? 0.01f : -0.01f), end[1] * 0.5f, 0);
    for (int s = 0; s < segments; ++s)
      Triangle(at(end[0], 0, 0), at(end[0], end[1], float(s) * step), at(end[0], end[1], float(s + 1) * step),
               {0.5f, capV, 0.5f, capV, 0.5f, capV}, inside);
  };
  if (profile.size() >= 2) {
    cap(profile.front(), profile[1]);
    cap(profile.back(), profile[profile.size() - 2]);
  }
}

// The weapons are drawn here in pixels of their carrier's body surface, the aim along +x, the
// grip at the origin, y up, and then placed as the carriers' weapon draw holds them: it scales a
// model by 8 and shows the model's z along the facing and its x upwards, and the game's reader
// swaps a file's y and z. So the file holds the aim along y, up along x (the side along -z keeps
// the turn a rotation, and the windings with it).
static void HoldWeapon(CObjWriter& obj) { obj.Place({Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1}}, 1.0f / 8); }

// The sprites are mapped top-down (v 0 at the top), each part onto its band: the cannon's
// barrel on 0..0.5 (its bore on the first rows), the muzzle ring on 0.5..0.625, the carriage
// below. About 16 pixels long: it reaches from the hand to short of the surface's edge.
std::string Model_Cannon() {
  CObjWriter obj;
  // Barrel from the breech knob to the muzzle ring, the bore dark at its mouth.
  obj.Lathe(0, {0, 0, 0},
            {{{-4.8f, 0, 0.02f}, {-4.5f, 0.7f, 0.03f}, {-3.9f, 0.7f, 0.04f}, {-3.6f, 2.2f, 0.05f}, {-3, 2.3f, 0.08f},
              {-2.1f, 2.3f, 0.09f}, {-1.9f, 2.1f, 0.12f}, {9, 1.8f, 0.49f}, {9, 2.5f, 0.52f}, {11.1f, 2.5f, 0.6f},
              {11.1f, 1.3f, 0.62f}}},
            12, 0.015f);
  // The carriage: a block under the barrel on four wheels.
  obj.Box({-3.6f, -3.6f, -2.1f}, {6, -2, 2.1f}, 0, 0.64f, 1, 1);
  for (float x : {-1.8f, 4.2f})
    for (float inner : {-3.0f, 2.1f})
      obj.Lathe(2, {x, -3.9f, 0}, {{{inner, 1.7f, 0.66f}, {inner + 0.9f, 1.7f, 0.98f}}}, 10, 0.8f);
  HoldWeapon(obj);
  return obj.Text("cannon: barrel, muzzle ring, carriage");
}

// The blunderbuss: its barrel on 0.0625..0.31 of its sprite (the bore above), the flared brass
// bell and the lock on 0.31..0.5, the wooden stock on the lower half. About 18 pixels long.
std::string Model_Blunderbuss() {
  CObjWriter obj;
  obj.Lathe(0, {0, 0, 0},
            {{{0, 0.7f, 0.07f}, {7.8f, 0.7f, 0.3f}, {8.1f, 0.8f, 0.33f}, {9.3f, 1.15f, 0.38f}, {10.5f, 1.7f, 0.44f},
              {11.1f, 2, 0.49f}, {11.1f, 1.45f, 0.49f}}},
            10, 0.02f);
  obj.Box({-0.6f, -0.35f, -0.7f}, {1.5f, 0.7f, 0.7f}, 0, 0.34f, 1, 0.48f);    // the lock
  obj.Box({-2.4f, -0.95f, -0.55f}, {0.6f, 0.6f, 0.55f}, 0, 0.52f, 1, 0.98f);  // the wrist of the stock
  obj.Box({-6.6f, -2.3f, -0.85f}, {-2.4f, 0.7f, 0.85f}, 0, 0.52f, 1, 0.98f);  // the butt
  HoldWeapon(obj);
  return obj.Text("blunderbuss: flared bell, barrel, lock, stock");
}

std::string Model_WaterRipple() {
  CObjWriter obj;
  const int segments = 24;
  auto at = [](float r, int i) {
    const double a = 2 * std::numbers::pi * i / segments;
    return Vec3{r * float(std::cos(a)), 0, r * float(std::sin(a))};
  };
  for (int i = 0; i < segments; ++i) {
    const float ua = float(i) / segments, ub = float(i + 1) / segments;
    // Seen from +y (above) counter-clockwise: inner, outer next, outer.
    obj.Triangle(at(0.8f, i), at(0.8f, i + 1), at(1, i), {ua, 0, ub, 0, ua, 1}, Vec3{0, -1, 0});
    obj.Triangle(at(0.8f, i + 1), at(1, i + 1), at(1, i), {ub, 0, ub, 1, ua, 1}, Vec3{0, -1, 0});
  }
  return obj.Text("water ripple: a flat ring of radius 1");
}

namespace {
std::string Ramp(float top, const char* name) {
  CObjWriter obj;
  const Vec3 a{-0.5f, -0.5f, -0.5f}, b{0.5f, -0.5f, -0.5f}, c{-0.5f, -0.5f + top, -0.5f};
  const Vec3 a2{-0.5f, -0.5f, 0.5f}, b2{0.5f, -0.5f, 0.5f}, c2{-0.5f, -0.5f + top, 0.5f};
  const Vec3 inside{-0.2f, -0.5f + top * 0.3f, 0};
  obj.Triangle(a, b, c, {0, 1, 1, 1, 0, 0}, inside);
  obj.Triangle(a2, b2, c2, {0, 1, 1, 1, 0, 0}, inside);
  obj.Quad(a, b, b2, a2, 0, 0, 1, 1, inside);
  obj.Quad(a, c, c2, a2, 0, 0, 1, 1, inside);
  obj.Quad(b, c, c2, b2, 0, 0, 1, 1, inside);
  return obj.Text(name);
}
}  // namespace

std::string Model_Wedge() { return Ramp(1, "unit wedge"); }
std::string Model_WedgeFlat() { return Ramp(0.5f, "unit wedge, half height"); }

std::string Model_Plane() {
  CObjWriter obj;
  obj.Quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, 0, 0, 1, 1, Vec3{0, -1, 0});
  return obj.Text("unit plane");
}

}  // namespace Art

namespace Art {

std::string Obj_Lint(const std::string& text) {
  if (std::string fault = ObjLint_Check(text); !fault.empty()) return fault;
  std::vector<Vec3> positions, normals;
  size_t uvs = 0, faces = 0;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string at = "line " + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\t') != std::string::npos || line.find('\r') != std::string::npos) return at + "a tab or carriage return";
    if (line.back() == ' ') return at + "a trailing blank";
    if (line.find("  ") != std::string::npos) return at + "two blanks in a row";
    std::vector<std::string> words;
    for (size_t from = 0; from <= line.size();) {
      const size_t to = std::min(line.find(' ', from), line.size());
      words.push_back(line.substr(from, to - from));
      from = to + 1;
    }
    const std::string& key = words[0];
    auto numbers = [&](size_t n, std::vector<float>& out) {
      if (words.size() != n + 1) return false;
      for (size_t i = 1; i <= n; ++i) {
        char* end = nullptr;
        const float f = std::strtof(words[i].c_str(), &end);
        if (end != words[i].c_str() + words[i].size() || !std::isfinite(f)) return false;
        out.push_back(f);
      }
      return true;
    };
    std::vector<float> f;
    if (key == "v") {
      if (!numbers(3, f)) return at + "a vertex takes three numbers";
      positions.push_back({f[0], f[1], f[2]});
    } else if (key == "vt") {
      if (!numbers(2, f)) return at + "a texture coordinate takes two numbers";
      if (f[0] < 0 || f[0] > 1 || f[1] < 0 || f[1] > 1) return at + "a texture coordinate outside 0..1";
      ++uvs;
    } else if (key == "vn") {
      if (!numbers(3, f)) return at + "a normal takes three numbers";
      if (std::fabs(Dot({f[0], f[1], f[2]}, {f[0], f[1], f[2]}) - 1) > 0.01f) return at + "a normal that is not of unit length";
      normals.push_back({f[0], f[1], f[2]});
    } else if (key == "f") {
      if (words.size() != 4) return at + "a face takes three corners";
      Vec3 p[3], n{0, 0, 0};
      for (size_t c = 0; c < 3; ++c) {
        size_t index[3];
        std::istringstream corner(words[c + 1]);
        char slash1 = 0, slash2 = 0;
        if (!(corner >> index[0] >> slash1 >> index[1] >> slash2 >> index[2]) || slash1 != '/' || slash2 != '/' ||
            corner.peek() != EOF || words[c + 1][0] == '-' || words[c + 1][0] == '+')
          return at + "a corner is not v/vt/vn";
        if (index[0] < 1 || index[0] > positions.size() || index[1] < 1 || index[1] > uvs || index[2] < 1 ||
            index[2] > normals.size())
          return at + "a corner refers to a line that does not come before it";
        p[c] = positions[index[0] - 1];
        const Vec3& nc = normals[index[2] - 1];
        n = {n[0] + nc[0], n[1] + nc[1], n[2] + nc[2]};
      }
      const Vec3 wound = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
      if (Dot(wound, wound) <= 1e-12f) return at + "a face without area";
      if (Dot(wound, n) <= 0) return at + "a face wound clockwise seen from the side its normals face";
      ++faces;
    } else {
      return at + "unknown keyword \"" + key + "\"";
    }
  }
  return faces ? "" : "no face";
}

}  // namespace Art
