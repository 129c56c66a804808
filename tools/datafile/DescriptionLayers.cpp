// The "layers" list of a room in a description.
#include <cstdlib>

#include "datafile/DescriptionReader.h"
#include "datafile/Format.h"

namespace DataFile {
namespace {

// Layer numbers are read as numbers within a range, whole or not, and texts stop at a NUL.
class CLayerReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // Inside this class this hides the base's Number, which has no range, while the inherited Colour
  // still calls the base's. The test is written as a negated range so that NaN, which fails both
  // comparisons, is refused as well.
  double Number(json_object* v, const std::string& path, double lo, double hi) const {
    if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double))
      Fail(path, "expected a number");
    const double d = json_object_get_double(v);
    if (!(d >= lo && d <= hi)) Fail(path, "out of range");
    return d;
  }

  void Int(json_object* o, const std::string& path, const char* key, int32_t& out) const {
    // The range is checked before the cast because converting a double outside int32_t is
    // undefined. Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (json_object* v = Get(o, key)) out = int32_t(Number(v, path + "." + key, -2147483648.0, 2147483647.0));
  }
  void Float(json_object* o, const std::string& path, const char* key, float& out) const {
    // The bound lies just under the largest float, about 3.4028e38, so the narrowed value stays
    // finite.
    if (json_object* v = Get(o, key)) out = float(Number(v, path + "." + key, -3.4e38, 3.4e38));
  }
  void Text(json_object* o, const std::string& path, const char* key, std::string& out) const {
    json_object* v = Get(o, key);
    if (!v) return;
    if (!json_object_is_type(v, json_type_string)) Fail(path + "." + key, "expected a string");
    out = json_object_get_string(v);
  }

  // Takes a layer type as a whole number or as a name. A number from 0 to 1000 passes through
  // without a check against the known types; a name must match exactly, case included. A fraction
  // such as 1.5 is neither and fails with "expected a layer type".
  int32_t Type(json_object* v, const std::string& path) const {
    if (json_object_is_type(v, json_type_int)) return int32_t(Number(v, path, 0, 1000));
    if (!json_object_is_type(v, json_type_string)) Fail(path, "expected a layer type");
    const std::string t = json_object_get_string(v);
    if (t == "background") return Layer::kTypeBackground;
    if (t == "instances") return Layer::kTypeInstances;
    if (t == "assets") return Layer::kTypeAssets;
    if (t == "tilemap") return Layer::kTypeTilemap;
    if (t == "effect") return Layer::kTypeEffect;
    Fail(path, "unknown layer type \"" + t + "\"");
  }

  // The keys that sprites, sequences and particle systems share.
  template <class Def>
  void Placement(json_object* e, const std::string& p, Def& a) const {
    // Placement does not look for unknown keys itself, so the caller must have run ObjectNamingKey
    // with these names in its list first.
    Text(e, p, "name", a.name);
    Int(e, p, "index", a.index);
    Int(e, p, "x", a.x);
    Int(e, p, "y", a.y);
    Float(e, p, "xscale", a.xscale);
    Float(e, p, "yscale", a.yscale);
    Colour(e, p, "colour", a.colour);
  }

  LayerAssetDef Asset(json_object* e, const std::string& p) const {
    ObjectNamingKey(e, p, {"name", "index", "x", "y", "xscale", "yscale", "colour", "speed", "speed_type", "frame", "rotation"});
    LayerAssetDef a;
    Placement(e, p, a);
    Float(e, p, "speed", a.speed);
    Int(e, p, "speed_type", a.speedType);
    Float(e, p, "frame", a.frame);
    Float(e, p, "rotation", a.rotation);
    return a;
  }

  // Fills l from one layer object; a key that is absent or null leaves the field as it was. The
  // layer's type does not limit which parts are read, so a background block is taken on a layer of
  // any type. A new key must go into the list below as well, or it is refused before it can be
  // read.
  void Read(json_object* o, const std::string& path, LayerDef& l) const {
    ObjectNamingKey(o, path, {"name", "id", "type", "depth", "x", "y", "hspeed", "vspeed", "visible", "effect_enabled",
                     "effect", "params", "background", "instances", "tiles", "sprites", "sequences", "particles",
                     "tilemap"});
    Text(o, path, "name", l.name);
    Int(o, path, "id", l.id);
    if (json_object* t = Get(o, "type")) l.type = Type(t, path + ".type");
    Int(o, path, "depth", l.depth);
    Float(o, path, "x", l.x);
    Float(o, path, "y", l.y);
    Float(o, path, "hspeed", l.hspeed);
    Float(o, path, "vspeed", l.vspeed);
    Bool(o, path, "visible", l.visible);
    Bool(o, path, "effect_enabled", l.effectEnabled);
    Text(o, path, "effect", l.effectType);
    Each(o, path, "params", [&](json_object* e, const std::string& p) {
      ObjectNamingKey(e, p, {"kind", "name", "value"});
      LayerEffectParamDef d;
      // A parameter without a kind counts as a float, kind 0.
      std::string kind = "float";
      Text(e, p, "kind", kind);
      if (kind == "float") d.kind = 0;
      else if (kind == "colour") d.kind = 1;
      else if (kind == "string") d.kind = 2;
      else Fail(p + ".kind", "expected \"float\", \"colour\" or \"string\"");
      Text(e, p, "name", d.name);
      // The value stays text whatever the kind: a colour such as #FF0000FF is stored as written.
      Text(e, p, "value", d.value);
      l.params.push_back(std::move(d));
    });
    if (json_object* b = Get(o, "background")) {
      const std::string p = path + ".background";
      ObjectNamingKey(b, p, {"visible", "foreground", "sprite", "htiled", "vtiled", "stretch", "colour", "image_index",
                    "image_speed", "speed_type"});
      Bool(b, p, "visible", l.bgVisible);
      Bool(b, p, "foreground", l.bgForeground);
      Int(b, p, "sprite", l.bgSprite);
      Bool(b, p, "htiled", l.htiled);
      Bool(b, p, "vtiled", l.vtiled);
      Bool(b, p, "stretch", l.stretch);
      Colour(b, p, "colour", l.bgColour);
      Float(b, p, "image_index", l.bgImageIndex);
      Float(b, p, "image_speed", l.bgImageSpeed);
      Int(b, p, "speed_type", l.bgSpeedType);
    }
    Each(o, path, "instances", [&](json_object* e, const std::string& p) {
      // The upper bound of 1e9 fits int32_t. Whether the room has such an instance is not checked
      // here.
      l.instances.push_back(int32_t(Number(e, p, 0, 1e9)));
    });
    Each(o, path, "tiles", [&](json_object* e, const std::string& p) {
      ObjectNamingKey(e, p, {"x", "y", "sprite", "left", "top", "width", "height", "xscale", "yscale", "colour"});
      LayerTileDef t;
      Int(e, p, "x", t.x);
      Int(e, p, "y", t.y);
      Int(e, p, "sprite", t.sprite);
      Int(e, p, "left", t.left);
      Int(e, p, "top", t.top);
      Int(e, p, "width", t.width);
      Int(e, p, "height", t.height);
      Float(e, p, "xscale", t.xscale);
      Float(e, p, "yscale", t.yscale);
      Colour(e, p, "colour", t.colour);
      l.tiles.push_back(t);
    });
    Each(o, path, "sprites", [&](json_object* e, const std::string& p) { l.sprites.push_back(Asset(e, p)); });
    Each(o, path, "sequences", [&](json_object* e, const std::string& p) { l.sequences.push_back(Asset(e, p)); });
    Each(o, path, "particles", [&](json_object* e, const std::string& p) {
      ObjectNamingKey(e, p, {"name", "index", "x", "y", "xscale", "yscale", "colour", "rotation"});
      LayerParticleDef d;
      Placement(e, p, d);
      Float(e, p, "rotation", d.rotation);
      l.particles.push_back(std::move(d));
    });
    if (json_object* t = Get(o, "tilemap")) {
      const std::string p = path + ".tilemap";
      ObjectNamingKey(t, p, {"tileset", "width", "height", "cells"});
      Int(t, p, "tileset", l.tileset);
      Int(t, p, "width", l.tilemapWidth);
      Int(t, p, "height", l.tilemapHeight);
      Each(t, p, "cells", [&](json_object* e, const std::string& cp) {
        l.cells.push_back(uint32_t(int64_t(Number(e, cp, 0, 4294967295.0))));
      });
      // Negative sizes are refused before the product because size_t would wrap them: -1 x -1
      // comes out as 1 and would match a single cell. A 2 x 2 map needs exactly four cells.
      if (l.tilemapWidth < 0 || l.tilemapHeight < 0 ||
          l.cells.size() != size_t(l.tilemapWidth) * size_t(l.tilemapHeight))
        Fail(p, "expected width x height cells");
    }
  }

};

}  // namespace

// Appends the layers to the room in list order; a null list adds nothing.
void Description_ReadLayers(json_object* layers, const std::string& file, const std::string& path, RoomDef& room) {
  if (!layers) return;
  const CLayerReader r(file);
  const size_t n = r.Array(layers, path);
  for (size_t i = 0; i < n; ++i) {
    LayerDef l;
    r.Read(json_object_array_get_idx(layers, i), path + "[" + std::to_string(i) + "]", l);
    // Added after the whole layer has been read, so a layer that fails does not reach the room,
    // though those before it stay there.
    room.layers.push_back(std::move(l));
  }
}

}  // namespace DataFile
