// Ownership of a json-c object: one reference, put when the pointer goes.
#pragma once

#include <json-c/json.h>

#include <memory>

struct JsonPut {
  void operator()(json_object* j) const { json_object_put(j); }
};
using JsonPtr = std::unique_ptr<json_object, JsonPut>;
