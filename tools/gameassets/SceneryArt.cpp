#include "gameassets/SceneryArt.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Art {
namespace {

struct Wedge {
  int type;
  float rx, ry, rz;  // degrees, as the block manager builds its matrix
};
// The block manager's wedges: the unit wedge turned into place. Its file's y and z are exchanged
// when it is read, so in the world's axes it is x + z <= 0: a ramp falling towards +x.
constexpr Wedge kWedges[] = {{1, 180, 90, -90}, {2, 0, 90, -90},  {8, 180, 180, 0}, {10, 180, -90, -90},
                             {11, 180, 90, 90}, {17, 0, 0, 90},   {35, 0, 0, 0}};

uint32_t Hash(uint32_t seed, int x, int y, int z) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du ^ uint32_t(z) * 0x27D4EB2Fu;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
  return h;
}

}  // namespace

bool Stack_Holds(int type, float u, float v, float z) {
  if (std::fabs(u) > 0.5f || std::fabs(v) > 0.5f || std::fabs(z) > 0.5f) return false;
  if (type == 9) return true;
  for (const Wedge& w : kWedges) {
    if (w.type != type) continue;
    // The rows of the world matrix's rotation (row vectors: world = model x rows), so the model
    // point is the world point against each row.
    const float d = 0.017453292f, ax = w.rx * d, ay = w.ry * d, az = w.rz * d;
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az), cz = std::cos(az);
    const float row[3][3] = {{cz * cy + sx * sy * sz, sx * cz * sy - sz * cy, cx * sy},
                             {sz * cx, cz * cx, -sx},
                             {sz * sx * cy - cz * sy, sx * cz * cy + sz * sy, cy * cx}};
    const float mx = row[0][0] * u + row[0][1] * v + row[0][2] * z;
    const float mz = row[2][0] * u + row[2][1] * v + row[2][2] * z;
    return mx + mz <= 1e-4f;
  }
  return false;
}

bool Stack_Draw(const std::string& kind, int w, int h, int k, int n, uint32_t seed, CImage& out) {
  if (kind.rfind("stack_", 0) != 0) return false;
  const size_t cut = kind.rfind('_');
  const std::string look = kind.substr(6, cut - 6);
  if (look != "cliff" && look != "dock" && look != "planks" && look != "stairs") return false;
  char* end = nullptr;
  const long type = std::strtol(kind.c_str() + cut + 1, &end, 10);
  bool known = type == 9;
  for (const Wedge& wedge : kWedges) known = known || wedge.type == type;
  if (*end || cut + 1 == kind.size() || !known) return false;
  const int layer = n - 1 - k;  // frame 0 is the top layer
  auto holds = [&](int x, int y, int l) {
    if (x < 0 || y < 0 || x >= w || y >= h || l < 0 || l >= n) return false;
    return Stack_Holds(int(type), (x + 0.5f) / float(w) - 0.5f, (y + 0.5f) / float(h) - 0.5f, (l + 0.5f) / float(n) - 0.5f);
  };
  const std::vector<Colour> stone = Palette("stone"), grass = Palette("grass"), wood = Palette("wood");
  out = CImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!holds(x, y, layer)) continue;
      const bool top = !holds(x, y, layer + 1);
      const bool edge = !holds(x - 1, y, layer) || !holds(x + 1, y, layer) || !holds(x, y - 1, layer) || !holds(x, y + 1, layer);
      const uint32_t r = Hash(seed, x, y, layer);
      Colour c;
      if (look == "cliff") {
        if (top && layer == n - 1) c = grass[r % 5 == 0 ? 2 : (r % 7 == 0 ? 0 : 1)];
        else if (top) c = r % 3 ? stone[2] : stone[1];
        else c = layer % 4 == 0 || r % 9 == 0 ? stone[0] : stone[1];
        if (edge && !(top && layer == n - 1)) c = Colour_Shade(c, (layer % 4 == 0) ? -0.25f : -0.1f);
      } else {
        // Planks across the deck, a seam every fourth row; the stairs' treads every fourth layer.
        const int across = look == "planks" ? x : y, along = look == "planks" ? y : x;
        const bool post = (x < 2 || x >= w - 2) && (y < 2 || y >= h - 2);
        if (post) c = wood[0];
        else if (top) {
          const bool seam = across % 4 == 3 || (along + 5 * (across / 4)) % 13 == 0;
          c = seam ? wood[0] : (r % 6 == 0 ? wood[2] : Colour_Shade(wood[1], 0.15f));
          if (look == "stairs") c = layer % 4 == 3 ? wood[2] : (layer % 4 == 0 ? wood[0] : wood[1]);
        } else {
          c = edge ? (layer % 4 == 0 ? wood[0] : wood[1]) : wood[1];
        }
      }
      out.Set(x, y, c);
    }
  return true;
}

}  // namespace Art
