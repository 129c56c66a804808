// The "effects" part of a description: one object per layer effect, {"name", "info"}, where
// the info is the effect's JSON object (or its text).
#include "datafile/DescriptionReader.h"

namespace DataFile {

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
    if (!json_object_object_get_ex(e, "info", &info)) r.Fail(path + ".info", "missing");
    EffectDef def;
    def.name = json_object_get_string(name);
    if (json_object_is_type(info, json_type_string))
      def.info = json_object_get_string(info);
    else if (json_object_is_type(info, json_type_object))
      def.info = json_object_to_json_string_ext(info, JSON_C_TO_STRING_PLAIN);
    else
      r.Fail(path + ".info", "expected an object or a text");
    game.effects.push_back(std::move(def));
  }
}

}  // namespace DataFile
