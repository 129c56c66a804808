#pragma once
// The readable JSON description of a game data file (what kfdata reads). Objects, rooms and
// scripts are referred to by name; code by compiled function name. Errors name the file and the
// place in the description ("sample.json: objects[1].events[0].type: ...").
#include <stdexcept>
#include <string>
#include <string_view>

#include "datafile/GameData.h"

struct json_object;

namespace DataFile {

class CDescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

GameData Description_Parse(std::string_view text, const std::string& fileName);
GameData Description_Load(const std::string& path);
// The event type of an event name ("Create", "Step", "CleanUp", ...); false for another name.
bool Description_EventType(const std::string& name, int32_t& type);

// One JSON file (comments allowed) as the description reader parses it; errors name the file,
// line and column. The caller owns the result (json_object_put).
json_object* Description_ParseJsonFile(const std::string& path);

}  // namespace DataFile
