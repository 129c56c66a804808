#pragma once
// Wavefront OBJ text as the game's strict reader takes it: lowercase keywords, single blanks,
// no trailing blanks, positive indices, every face "v/vt/vn" corners wound counter-clockwise
// seen from outside in OBJ's y-up frame. Solids: boxes, solids of revolution, prisms, flat rings.
#include <array>
#include <string>
#include <vector>

namespace Art {

using Vec3 = std::array<float, 3>;

class CObjWriter {
 public:
  // A triangle; its winding is turned to face away from `inside` (a point within the solid).
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<float, 6>& uvs, const Vec3& inside);
  // A triangle wound as given, with the normal of its winding.
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<float, 6>& uvs);
  // A convex quad a b c d (in order round its edge), uv rectangle u0 v0 to u1 v1.
  void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float u0, float v0, float u1, float v1,
            const Vec3& inside);
  void Box(const Vec3& lo, const Vec3& hi, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
  // A solid of revolution about the axis `axis` (0 x, 1 y, 2 z) through `centre`: each profile
  // point is {distance along the axis, radius, v}; u runs once round. A radius above 0 at an end
  // gets a flat cap textured at (0.5, capV). The profile runs with the solid on its right (towards
  // the axis).
  void Lathe(int axis, const Vec3& centre, const std::vector<std::array<float, 3>>& profile, int segments,
             float capV);
  // Every position turned onto the axes (the images of x, y and z: orthonormal and right-handed,
  // so windings hold) and scaled; normals turned alone.
  void Place(const std::array<Vec3, 3>& axes, float scale);
  std::string Text(const std::string& comment) const;
  size_t Faces() const { return m_faces.size() / 3; }

  // A vertex, texture coordinate and normal given as written; returns the corner.
  struct Corner {
    size_t v, t, n;
  };
  Corner Add(const Vec3& position, float u, float v, const Vec3& normal);
  void Face(const Corner& a, const Corner& b, const Corner& c) { m_faces.insert(m_faces.end(), {a, b, c}); }

 private:
  std::vector<Vec3> m_positions, m_normals;
  std::vector<std::array<float, 2>> m_uvs;
  std::vector<Corner> m_faces;
};

// What the game's strict OBJ reader would stumble on (ObjLint_Check first), then what the
// game's own models keep to, or "" when the text passes: lowercase v, vt, vn and f lines (and
// "#" comments) with single blanks and no trailing blank, finite numbers, texture coordinates
// within 0..1, unit normals, faces of three "v/vt/vn" corners that exist, each wound
// counter-clockwise seen from the side its normals face. The answer names the line.
std::string Obj_Lint(const std::string& text);

// The game's small models, as OBJ text. Weapons map their sprite top-down (v 0 at the top) and
// lie as their carrier's draw holds them: the grip at the origin, the aim along the file's y, up
// along its x, one unit eight pixels of the carrier's body surface.
std::string Model_Cannon();
std::string Model_Blunderbuss();
std::string Model_WaterRipple();
std::string Model_Wedge();      // a unit ramp centred on its origin (-0.5 to 0.5)
std::string Model_WedgeFlat();  // the same ramp at half height
std::string Model_Plane();      // a unit square at y 0, facing up

}  // namespace Art
