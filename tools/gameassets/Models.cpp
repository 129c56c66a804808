#include "gameassets/Models.h"

#include <cmath>
#include <cstdio>
#include <numbers>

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

void CObjWriter::CylinderX(float x0, float x1, float y, float z, float radius, int segments, float u0, float v0,
                           float u1, float v1) {
  const Vec3 mid = {(x0 + x1) / 2, y, z};
  auto ring = [&](float x, int i) {
    const double a = 2 * std::numbers::pi * i / segments;
    return Vec3{x, y + radius * float(std::cos(a)), z + radius * float(std::sin(a))};
  };
  for (int i = 0; i < segments; ++i) {
    const float ua = u0 + (u1 - u0) * float(i) / float(segments), ub = u0 + (u1 - u0) * float(i + 1) / float(segments);
    Quad(ring(x0, i), ring(x1, i), ring(x1, i + 1), ring(x0, i + 1), ua, v0, ub, v1, mid);
    Triangle(Vec3{x0, y, z}, ring(x0, i), ring(x0, i + 1), {u0, v0, ua, v1, ub, v1}, mid);
    Triangle(Vec3{x1, y, z}, ring(x1, i), ring(x1, i + 1), {u0, v0, ua, v1, ub, v1}, mid);
  }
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

// The weapons lie along +x (the aim), the grip at the origin; their sprites are mapped top-down.
std::string Model_Cannon() {
  CObjWriter obj;
  obj.CylinderX(-4, 18, 0, 0, 3.5f, 10, 0, 0, 1, 0.5f);
  obj.CylinderX(16, 19, 0, 0, 4.5f, 10, 0, 0, 1, 0.5f);
  obj.Box({-6, -5, -4}, {6, -2, 4}, 0, 0.5f, 1, 1);
  return obj.Text("cannon");
}

std::string Model_Blunderbuss() {
  CObjWriter obj;
  obj.CylinderX(0, 16, 0, 0, 1.5f, 8, 0, 0, 1, 0.5f);
  obj.CylinderX(15, 18, 0, 0, 2.5f, 8, 0, 0, 1, 0.5f);
  obj.Box({-8, -3, -1.5f}, {1, 1, 1.5f}, 0, 0.5f, 1, 1);
  return obj.Text("blunderbuss");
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
