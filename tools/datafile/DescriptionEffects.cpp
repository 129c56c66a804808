// The "effects" part of a description: one object per layer effect, {"name", "info"}, where
// the info is the effect's JSON object (or its text).
#include <json-c/json.h>

#include "datafile/Description.h"

namespace DataFile {

void Description_ReadEffects(json_object* effects, const std::string& file, GameData& game) {
  auto fail = [&file](const std::string& path, const char* message) {
    throw CDescriptionError(file + ": " + path + ": " + message);
  };
  if (!json_object_is_type(effects, json_type_array)) fail("effects", "expected an array");
  for (size_t i = 0; i < json_object_array_length(effects); ++i) {
    const std::string path = "effects[" + std::to_string(i) + "]";
    json_object* e = json_object_array_get_idx(effects, i);
    if (!json_object_is_type(e, json_type_object)) fail(path, "expected an object");
    json_object* name = nullptr;
    json_object* info = nullptr;
    json_object_object_foreach(e, key, value) {
      (void)value;
      if (std::string(key) != "name" && std::string(key) != "info") fail(path + "." + key, "unknown key");
    }
    if (!json_object_object_get_ex(e, "name", &name) || !json_object_is_type(name, json_type_string) ||
        !*json_object_get_string(name))
      fail(path + ".name", "expected a name");
    if (!json_object_object_get_ex(e, "info", &info)) fail(path + ".info", "missing");
    EffectDef def;
    def.name = json_object_get_string(name);
    if (json_object_is_type(info, json_type_string))
      def.info = json_object_get_string(info);
    else if (json_object_is_type(info, json_type_object))
      def.info = json_object_to_json_string_ext(info, JSON_C_TO_STRING_PLAIN);
    else
      fail(path + ".info", "expected an object or a text");
    game.effects.push_back(std::move(def));
  }
}

}  // namespace DataFile
