// The "effects" part of a description: one object per layer effect, {"name", "info"}, where
// the info is the effect's JSON object (or its text). A filter of the runner's own needs no
// info, and its shader record is written for it unless the description has one of that name.
#include "datafile/DescriptionReader.h"
#include "graphics/shader/FilterShaders.h"

#include <algorithm>

namespace DataFile {
namespace {

void AddFilterShader(const filter_shaders::Filter& filter, GameData& game) {
  const std::string name = std::string(filter.effect) + "_shader";
  if (std::any_of(game.shaders.begin(), game.shaders.end(), [&](const ShaderDef& s) { return s.name == name; }))
    return;
  ShaderDef shader;
  shader.name = name;
  shader.vertex = filter_shaders::kVertex;
  shader.fragment = filter.fragment;
  game.shaders.push_back(std::move(shader));
}

}  // namespace

void Description_ReadEffects(json_object* effects, const std::string& file, GameData& game) {
  const CJsonReader r(file);
  const size_t n = r.Array(effects, "effects");
  for (size_t i = 0; i < n; ++i) {
    const std::string path = CJsonReader::At("effects", i);
    json_object* e = json_object_array_get_idx(effects, i);
    r.Object(e, path, {"name", "info"});
    json_object* name = nullptr;
    json_object* info = nullptr;
    if (!json_object_object_get_ex(e, "name", &name) || !json_object_is_type(name, json_type_string) ||
        !*json_object_get_string(name))
      r.Fail(path + ".name", "expected a name");
    EffectDef def;
    def.name = json_object_get_string(name);
    const filter_shaders::Filter* filter = filter_shaders::Find(def.name.c_str());
    const bool hasInfo = json_object_object_get_ex(e, "info", &info);
    if (!hasInfo && !filter) r.Fail(path + ".info", "missing");
    if (!hasInfo)
      def.info = filter->info;
    else if (json_object_is_type(info, json_type_string))
      def.info = json_object_get_string(info);
    else if (json_object_is_type(info, json_type_object))
      def.info = json_object_to_json_string_ext(info, JSON_C_TO_STRING_PLAIN);
    else
      r.Fail(path + ".info", "expected an object or a text");
    if (filter) AddFilterShader(*filter, game);
    game.effects.push_back(std::move(def));
  }
}

}  // namespace DataFile
