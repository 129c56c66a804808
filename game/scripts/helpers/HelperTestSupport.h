/*
 * Registers the helper script bodies and the drawing builtins, runs the container fixture's setup,
 * and then lets a test call a helper by its global name. Calls pass the global object as self, and
 * results and errors come back as text, so one string comparison covers numbers, arrays and
 * undefined alike. Lists are built and read back through the runtime's own ds_list builtins, so
 * the helpers under test get ordinary list handles.
 */
#pragma once
// The helpers' test fixture: the container fixture with the helper script files' bodies, and a
// call of a global helper by name with the global object as self.
#include <string>
#include <vector>

#include "drawing/DrawBuiltins.h"
#include "game/scripts/containers/ContainerTestSupport.h"

namespace helpers_testing {

using kfl::Value;

class Helpers : public containers_testing::Containers {
 protected:
  void SetUp() override {
    for (const char* body :
         {"kfl_GlobalScript_scr_array", "kfl_GlobalScript_ds_lists", "kfl_GlobalScript_scr_ds_queue_get_index",
          "kfl_GlobalScript_scr_bool_to_string", "kfl_GlobalScript_scr_number_format",
          "kfl_GlobalScript_scr_last_char", "kfl_GlobalScript_scr_string_contains", "kfl_GlobalScript_scr_is_equal",
          "kfl_GlobalScript_scr_is_one_of", "kfl_GlobalScript_scr_is_none_of", "kfl_GlobalScript_scr_is_between",
          "kfl_GlobalScript_scr_wrap_num", "kfl_GlobalScript_scr_map", "kfl_GlobalScript_scr_round_n",
          "kfl_GlobalScript_scr_approach", "kfl_GlobalScript_scr_is_approx_equal",
          "kfl_GlobalScript_scr_lerp_angle", "kfl_GlobalScript_scr_lerp_delta_time", "kfl_GlobalScript_scr_ease",
          "kfl_GlobalScript_scr_ease_sin", "kfl_GlobalScript_scr_triangle_wave",
          "kfl_GlobalScript_scr_float_up_and_down", "kfl_GlobalScript_scr_lengthdir_z",
          "kfl_GlobalScript_scr_random_weighted", "kfl_GlobalScript_scr_percent_chance",
          "kfl_GlobalScript_scr_colour_random_offset", "kfl_GlobalScript_scr_bezier_4"})
      h.AddGlobalScriptEntry(body);
    Builtins_Register_Draw();
    // The base setup comes last, so the script entries and the drawing builtins are already
    // registered when it runs.
    Containers::SetUp();
  }
  Value Fn(const char* name, std::vector<Value> args = {}) { return Call(GlobalValue(), name, args); }
  std::string FnShow(const char* name, std::vector<Value> args = {}) { return Show(Fn(name, args)); }
  std::string FnError(const char* name, std::vector<Value> args = {}) { return Error(GlobalValue(), name, args); }
  // Appends the values one by one, so order and duplicates are kept; no values give an empty list.
  Value List(std::vector<Value> values) {
    Value list = Builtin("ds_list_create");
    for (const Value& v : values) Builtin("ds_list_add", {list, v});
    return list;
  }
  // Reads by index and leaves the list unchanged: 5, 6, 5 gives "[5,6,5]" and an empty list gives
  // "[]".
  std::string ShowList(const Value& list) {
    std::string out = "[";
    const int n = static_cast<int>(Builtin("ds_list_size", {list}).raw()->m_real);
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + Show(Builtin("ds_list_find_value", {list, double(i)}));
    return out + "]";
  }
};

}  // namespace helpers_testing
