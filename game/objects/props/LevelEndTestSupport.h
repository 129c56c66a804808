#pragma once
// The level's end (BACK TO MAIN MENU) for the checks of what objects leave when it comes: the run
// goes to the title and the level with it, so one end serves every such check of the process.
// Each check is a row its object's test file gives (Row): what it places in the running level
// before the end (the rows in turn: a row's frames are every earlier row's too, so a placing that
// waits long comes first in its file), what it reads at the end's eve (after every placing and a
// frame, no frame until the end, the log still whole), and what it reads after the end, in the
// title, where it also takes away what it left of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"

namespace level_end {

class EndingLevel : public prop_level::PropLevel {
 public:
  struct Row {
    const char* what;
    std::function<void(EndingLevel&)> before, eve, after;
  };
  // The rows, in the order their files give them: `static const level_end::EndingLevel::Add`.
  static std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
  }
  struct Add {
    explicit Add(Row row) { Rows().push_back(std::move(row)); }
  };

  // What the rows use of the level.
  using PropLevel::Count;
  using PropLevel::Exists;
  using PropLevel::Get;
  using PropLevel::Kept;
  using PropLevel::Lines;
  using PropLevel::LinesWith;
  using PropLevel::Make;
  using PropLevel::Num;
  using PropLevel::Set;
  using PropLevel::Show;
  using PropLevel::Step;
  using PropLevel::Walker;
  using PropLevel::g;
  using PropLevel::s;
  using PropLevel::kX;
  using PropLevel::kY;
  // The vertex buffers the end deleted (vertex_delete_buffer's calls, as recorded).
  std::vector<std::string> deleted;
  // The props whose models were queued at the end's eve: each one's Clean Up warns of it.
  int queued = 0;
  int QueuedOwners() {
    int n = 0;
    const int all = kfl::to_int(s.Builtin("instance_number", {-3.0}));
    for (int i = 0; i < all; ++i) {
      const double id = kfl::real(s.Builtin("instance_find", {-3.0, double(i)}));
      const double object = Num(id, "object_index");
      if (object != kfl::asset::obj_prop_parent &&
          !kfl::truthy(s.Builtin("object_is_ancestor", {object, double(kfl::asset::obj_prop_parent)})))
        continue;
      const kfl::Value model = Get(id, "zmodel");
      if (kfl::truthy(s.Builtin("is_struct", {model})) && kfl::truthy(s.Member(model, "is_in_render_queue"))) ++n;
    }
    return n;
  }
  // The lines of errors and warnings logged (from the eve on, once the end has come) that name
  // one of `own`.
  std::vector<std::string> FaultsOf(const std::vector<std::string>& own) {
    std::vector<std::string> out;
    for (const char* kind : {"ERROR", "WARN"})
      for (const std::string& l : LinesWith(kind))
        for (const std::string& name : own)
          if (l.find(name) != std::string::npos) {
            out.push_back(l);
            break;
          }
    return out;
  }
};

}  // namespace level_end
