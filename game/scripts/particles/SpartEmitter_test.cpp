// The shader particles' emitters in the running game: their pairs in the system's lists, their
// regions, the dead copies they retire into, streams and bursts, and what submit uploads and
// draws (vertex_submit recorded, the uniforms read back from the shaders' CPU copies).
#include "game/scripts/particles/SpartTestSupport.h"

#include <cmath>

namespace SpartEmitter_test {

using kfl::Value;
using spart_testing::Draws;
using spart_testing::Errors;

class SpartEmitter : public spart_testing::SpartSubmits {
 protected:
  void SetUp() override {
    SpartSubmits::SetUp();
    system = s().New("SpartSystem", {Reals({16}), S("fire")});
  }
  Value NewEmitter() { return s().New("SpartEmitter", {system}); }
  // A type with a life and, when asked, secondary types of their own lives.
  Value LivingType(double life_min, double life_max) {
    Value t = s().New("SpartType");
    s().Call(t, "set_life", {life_min, life_max});
    return t;
  }
  void At(double time) { s().SetMember(system, "time", time); }
  // The labels of a list's elements, by identity; "?" for one without a label.
  std::string Labels(const char* list, const std::vector<std::pair<Value, std::string>>& labels) {
    Value l = M(system, list);
    std::string out;
    for (int i = 0; i < kfl::to_int(B("array_length", {l})); ++i) {
      const Value v = kfl::at(l, i);
      std::string label = "?";
      for (const auto& [value, name] : labels)
        if (Same(v, value)) label = name;
      out += (out.empty() ? "" : " ") + label;
    }
    return out;
  }
  double Length(const char* list) { return Real(B("array_length", {M(system, list)})); }
  static std::vector<double> Matrix(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  }
  std::vector<double> Numbers(const Value& array) {
    std::vector<double> out;
    for (int i = 0; i < kfl::to_int(B("array_length", {array})); ++i) out.push_back(Real(kfl::at(array, i)));
    return out;
  }

  Value system;
};

// ---------------------------------------------------------------- lists

TEST_F(SpartEmitter, ListsGroupPairsByTypeNewestFirst) {
  Value a = LivingType(1, 2), b = LivingType(1, 2);
  Value a1 = NewEmitter(), b1 = NewEmitter(), a2 = NewEmitter();
  s().Call(a1, "stream", {a, 10.0});
  s().Call(b1, "stream", {b, 10.0});
  s().Call(a2, "stream", {a, 10.0});
  const std::vector<std::pair<Value, std::string>> names = {{a, "A"}, {b, "B"}, {a1, "A1"}, {b1, "B1"}, {a2, "A2"}};
  EXPECT_EQ(Labels("active_emitter_list", names), "B B1 A A2 A A1");
  EXPECT_EQ(Length("step_emitter_list"), 0) << "a type without secondary types lists only the active pair";
  EXPECT_EQ(Length("death_emitter_list"), 0);

  // With secondary types: one pair a list, however often activated.
  Value step = LivingType(0.5, 1), death = LivingType(0.5, 1);
  Value c = LivingType(1, 2);
  s().Call(c, "set_step", {step, 2.0});
  s().Call(c, "set_death", {death, 3.0});
  Value c1 = NewEmitter();
  s().Call(c1, "stream", {c, 5.0});
  s().Call(c1, "activate");
  s().Call(c1, "activate");
  const std::vector<std::pair<Value, std::string>> more = {{a, "A"},   {b, "B"},    {a1, "A1"},    {b1, "B1"},
                                                           {a2, "A2"}, {c, "C"},    {c1, "C1"},    {step, "S"},
                                                           {death, "D"}};
  EXPECT_EQ(Labels("active_emitter_list", more), "C C1 B B1 A A2 A A1");
  EXPECT_EQ(Labels("step_emitter_list", more), "S C1");
  EXPECT_EQ(Labels("death_emitter_list", more), "D C1");
  // A second emitter of C goes before the first in every list.
  Value c2 = NewEmitter();
  s().Call(c2, "stream", {c, 5.0});
  std::vector<std::pair<Value, std::string>> all = more;
  all.push_back({c2, "C2"});
  EXPECT_EQ(Labels("step_emitter_list", all), "S C2 S C1");

  // destroy takes three pairs out and keeps the order of the rest; unlisted, it does nothing.
  s().Call(c2, "destroy");
  EXPECT_EQ(Labels("active_emitter_list", all), "C C1 B B1 A A2 A A1");
  EXPECT_EQ(Labels("step_emitter_list", all), "S C1");
  EXPECT_EQ(Labels("death_emitter_list", all), "D C1");
  s().Call(a2, "destroy");
  EXPECT_EQ(Labels("active_emitter_list", all), "C C1 B B1 A A1");
  s().Call(NewEmitter(), "destroy");
  s().Call(a2, "destroy");
  EXPECT_EQ(Labels("active_emitter_list", all), "C C1 B B1 A A1");
  EXPECT_EQ(Labels("step_emitter_list", all), "S C1");
  // activate without a struct type lists nothing.
  s().Call(NewEmitter(), "activate");
  EXPECT_EQ(Length("active_emitter_list"), 6);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ---------------------------------------------------------------- regions

TEST_F(SpartEmitter, NewEmitterAndRegions) {
  At(4);
  Value e = NewEmitter();
  EXPECT_EQ(Show(B("typeof", {M(e, "type")})), "int32");
  EXPECT_EQ(Real(M(e, "type")), 0);
  EXPECT_EQ(Show(B("typeof", {M(e, "shape")})), "int32");
  EXPECT_EQ(Real(M(e, "shape")), 3);
  EXPECT_EQ(Show(M(e, "distribution")), "0");
  EXPECT_EQ(Show(M(e, "sector")), "360");
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(0, 0, 0));
  EXPECT_EQ(Numbers(M(e, "end_mat")), Matrix(0, 0, 0));
  EXPECT_FALSE(kfl::truthy(M(e, "is_dynamic")));
  EXPECT_EQ(Real(M(e, "creation_time")), 4);
  EXPECT_EQ(Real(M(e, "time_of_death")), 4 + 9999999);
  EXPECT_EQ(Show(M(e, "part_type")), "-1");
  const double id = Real(M(e, "ID"));
  EXPECT_TRUE(id >= 0 && id < 65536) << id;

  // Sizes 0, 2 and 3 scale the unit axes; a static emitter's matrices are equal and move together.
  s().Call(e, "set_region", {Reals(Matrix(5, 6, 7)), 0.0, 2.0, 3.0, 1.0, 7.0});
  const std::vector<double> scaled = {0.00001, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 5, 6, 7, 1};
  EXPECT_EQ(Numbers(M(e, "end_mat")), scaled);
  EXPECT_EQ(Numbers(M(e, "start_mat")), scaled);
  EXPECT_EQ(Show(M(e, "shape")), "1");
  EXPECT_EQ(Show(M(e, "distribution")), "7") << "set_region stores the distribution unchecked";
  s().Call(e, "set_position", {1.0, 2.0, 3.0});
  EXPECT_EQ(Numbers(M(e, "start_mat")), (std::vector<double>{0.00001, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1}));
  EXPECT_EQ(Numbers(M(e, "start_mat")), Numbers(M(e, "end_mat")));
  // The emitter owns its matrices: the caller's array stays its own.
  Value given = Reals(Matrix(0, 0, 0));
  s().Call(e, "set_region", {given, 1.0, 1.0, 1.0, 3.0, 0.0});
  B("array_set", {given, 12.0, 99.0});
  EXPECT_EQ(Real(kfl::at(M(e, "end_mat"), 12)), 0);

  // set_dynamic toggles without a flag, takes one when given.
  s().Call(e, "set_dynamic");
  EXPECT_TRUE(kfl::truthy(M(e, "is_dynamic")));
  s().Call(e, "set_dynamic");
  EXPECT_FALSE(kfl::truthy(M(e, "is_dynamic")));
  s().Call(e, "set_dynamic", {true});
  s().Call(e, "set_dynamic", {true});
  EXPECT_TRUE(kfl::truthy(M(e, "is_dynamic")));
  s().Call(e, "set_distribution", {2.0});
  EXPECT_EQ(Show(M(e, "distribution")), "2");
  s().Call(e, "set_shape", {0.0});
  EXPECT_EQ(Show(M(e, "shape")), "0");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(SpartEmitter, DynamicRunsSplitWhenOldEnough) {
  Value t = LivingType(1, 2);
  Value e = NewEmitter();
  s().Call(e, "set_dynamic", {true});
  // Idle: every move restarts the run at once, at the new position, with a whole-number ID.
  At(0.25);
  s().Call(e, "set_position", {1.0, 2.0, 3.0});
  EXPECT_EQ(Real(M(e, "creation_time")), 0.25);
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(1, 2, 3));
  const double id = Real(M(e, "ID"));
  EXPECT_TRUE(id == std::floor(id) && id >= 0 && id <= 256) << id;
  EXPECT_EQ(Length("active_emitter_list"), 0) << "no type yet: not listed";

  At(0);
  s().SetMember(e, "creation_time", 0.0);
  s().Call(e, "stream", {t, 10.0});  // idle: restarts at 0
  EXPECT_EQ(Show(M(e, "type")), "1");
  // Young (0.5 < min(life span, interval 1)): only the end matrix moves, nothing is copied.
  At(0.5);
  s().Call(e, "set_position", {4.0, 5.0, 6.0});
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(1, 2, 3));
  EXPECT_EQ(Numbers(M(e, "end_mat")), Matrix(4, 5, 6));
  EXPECT_EQ(Labels("active_emitter_list", {{t, "T"}, {e, "E"}}), "T E");
  // Old enough: a dead copy keeps the run, the emitter restarts at the new position, listed anew.
  At(1.5);
  s().Call(e, "set_position", {7.0, 8.0, 9.0});
  Value copy = kfl::at(M(system, "active_emitter_list"), 3);
  EXPECT_EQ(Labels("active_emitter_list", {{t, "T"}, {e, "E"}, {copy, "copy"}}), "T E T copy");
  EXPECT_EQ(Show(M(copy, "type")), "2");
  EXPECT_EQ(Numbers(M(copy, "start_mat")), Matrix(1, 2, 3));
  EXPECT_EQ(Numbers(M(copy, "end_mat")), Matrix(7, 8, 9));
  EXPECT_EQ(Real(M(copy, "life_span")), 1.5);
  EXPECT_EQ(Real(M(e, "creation_time")), 1.5);
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(7, 8, 9));
  // set_region on an old enough run: the new run goes from the old region to the new one.
  At(3);
  s().Call(e, "set_region", {Reals(Matrix(10, 0, 0)), 1.0, 1.0, 1.0, 3.0, 0.0});
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(7, 8, 9));
  EXPECT_EQ(Numbers(M(e, "end_mat")), Matrix(10, 0, 0));
  EXPECT_EQ(Real(M(e, "creation_time")), 3);
  EXPECT_EQ(Length("active_emitter_list"), 6);
  // A young one keeps its start.
  At(3.5);
  s().Call(e, "set_region", {Reals(Matrix(20, 0, 0)), 1.0, 1.0, 1.0, 3.0, 0.0});
  EXPECT_EQ(Numbers(M(e, "start_mat")), Matrix(7, 8, 9));
  EXPECT_EQ(Numbers(M(e, "end_mat")), Matrix(20, 0, 0));
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A stopped emitter given a position is listed again (the bomb pickup's smoke relies on it).
TEST_F(SpartEmitter, StoppedEmitterMovedIsListedAgain) {
  Value t = LivingType(1, 2);
  Value e = NewEmitter();
  s().Call(e, "stream", {t, 10.0});
  s().Call(e, "stop_stream");
  EXPECT_EQ(Show(M(e, "type")), "0");
  EXPECT_EQ(Real(M(e, "particles_per_step")), 0);
  EXPECT_EQ(Length("active_emitter_list"), 2) << "stop_stream leaves the pair listed";
  s().Call(e, "destroy");
  EXPECT_EQ(Length("active_emitter_list"), 0);
  s().Call(e, "set_position", {1.0, 1.0, 0.0});
  EXPECT_EQ(Labels("active_emitter_list", {{t, "T"}, {e, "E"}}), "T E");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(SpartEmitter, BadShapesAndDistributionsThrowAndChangeNothing) {
  Value e = NewEmitter();
  s().Call(e, "set_region", {Reals(Matrix(1, 1, 1)), 2.0, 2.0, 2.0, -1.0, 1.0});  // a negative shape passes
  const std::vector<double> before = Numbers(M(e, "end_mat"));
  struct Case {
    const char* method;
    std::vector<Value> args;
    std::string thrown;
  };
  const Case cases[] = {
      {"set_region", {Reals(Matrix(5, 5, 5)), 1.0, 1.0, 1.0, 4.0, 0.0}, "ERROR in SpartEmitter.set_region: Illegal shape: 4"},
      {"set_region", {Reals(Matrix(5, 5, 5)), 1.0, 1.0, 1.0, Value(), 0.0},
       "ERROR in SpartEmitter.set_region: Illegal shape: undefined"},
      {"set_shape", {4.0}, "ERROR in SpartEmitter.set_shape: trying to set invalid shape: 4"},
      {"set_shape", {}, "ERROR in SpartEmitter.set_shape: trying to set invalid shape: undefined"},
      {"set_distribution", {3.0}, "ERROR in SpartEmitter.set_distribution: trying to set invalid distribution: 3"},
      {"set_distribution", {-1.0}, "ERROR in SpartEmitter.set_distribution: trying to set invalid distribution: -1"},
      {"set_distribution", {}, "ERROR in SpartEmitter.set_distribution: trying to set invalid distribution: undefined"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s().Error(e, c.method, c.args), c.thrown);
    EXPECT_EQ(Numbers(M(e, "end_mat")), before) << c.thrown;
    EXPECT_EQ(Numbers(M(e, "start_mat")), before) << c.thrown;
    EXPECT_EQ(Show(M(e, "shape")), "-1") << c.thrown;
    EXPECT_EQ(Show(M(e, "distribution")), "1") << c.thrown;
  }
  EXPECT_EQ(Length("active_emitter_list"), 0);
}

// A stream's window defaults to 9999999; on a static emitter it keeps the clock of construction,
// on a dynamic one it starts a run of its own.
TEST_F(SpartEmitter, StreamsWindowsAndClocks) {
  const Value shader = B("asset_get_index", {S("sh_spart")});
  B("shader_set", {shader});
  const Value row = s().Call(controller, "get_uniform_index", {shader});
  Value t = LivingType(1, 2);
  Value fixed = NewEmitter(), moving = NewEmitter();
  s().Call(moving, "set_dynamic", {true});
  At(5);
  s().Call(fixed, "stream", {t, 10.0});
  s().Call(moving, "stream", {t, 10.0});
  EXPECT_EQ(Real(M(fixed, "life_span")), 9999999);
  EXPECT_EQ(Real(M(fixed, "creation_time")), 0);
  EXPECT_EQ(Real(M(moving, "creation_time")), 5);
  s().Call(fixed, "submit", {t, row, 1.0});
  EXPECT_EQ(Uniform("sh_spart", "u_EmTimeAlive", 1), std::vector<double>{5});
  s().Call(moving, "submit", {t, row, 1.0});
  EXPECT_EQ(Uniform("sh_spart", "u_EmTimeAlive", 1), std::vector<double>{0});
  // A young dynamic run takes the new rate and window without a copy.
  At(5.5);
  s().Call(moving, "stream", {t, 4.0, 2.0});
  EXPECT_EQ(Real(M(moving, "creation_time")), 5);
  EXPECT_EQ(Real(M(moving, "particles_per_step")), 4);
  EXPECT_EQ(Real(M(moving, "life_span")), 2);
  EXPECT_EQ(Length("active_emitter_list"), 4);
  B("shader_reset");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ---------------------------------------------------------------- retire

TEST_F(SpartEmitter, RetireHandsTheRunToADeadCopy) {
  Value t = LivingType(1, 3);
  Value step = LivingType(0.5, 2), death = LivingType(0.2, 4);
  s().Call(t, "set_step", {step, 1.0});
  s().Call(t, "set_death", {death, 1.0});
  At(10);
  Value e = NewEmitter();
  s().Call(e, "set_region", {Reals(Matrix(1, 2, 3)), 1.0, 1.0, 1.0, 2.0, 1.0});
  s().Call(e, "stream", {t, 10.0});
  s().SetMember(e, "sector", 90.0);
  const std::vector<std::pair<Value, std::string>> names = {{t, "T"}, {step, "S"}, {death, "D"}, {e, "E"}};
  // Too early for an unforced retire (none with no argument either): false, nothing changes.
  At(10.5);
  EXPECT_EQ(Show(s().Call(e, "retire")), "false");
  EXPECT_EQ(Show(s().Call(e, "retire", {false})), "false");
  EXPECT_EQ(Labels("active_emitter_list", names), "T E");

  At(12);
  EXPECT_EQ(Show(s().Call(e, "retire", {true})), "true");
  Value copy = kfl::at(M(system, "active_emitter_list"), 1);
  ASSERT_FALSE(Same(copy, e));
  std::vector<std::pair<Value, std::string>> all = names;
  all.push_back({copy, "copy"});
  EXPECT_EQ(Labels("active_emitter_list", all), "T copy");
  EXPECT_EQ(Labels("step_emitter_list", all), "S copy");
  EXPECT_EQ(Labels("death_emitter_list", all), "D copy");
  EXPECT_EQ(Real(M(copy, "life_span")), 2);
  EXPECT_EQ(Real(M(copy, "creation_time")), 10);
  EXPECT_EQ(Real(M(copy, "time_of_death")), 12 + 3 + 2 + 4);
  EXPECT_EQ(Show(M(copy, "type")), "2");
  EXPECT_TRUE(Same(M(copy, "parent"), e));
  EXPECT_TRUE(Same(M(copy, "part_type"), t));
  for (const char* m : {"ID", "sector", "shape", "distribution", "particles_per_step", "mesh", "mesh_part_num"})
    EXPECT_EQ(Show(M(copy, m)), Show(M(e, m))) << m;
  EXPECT_EQ(Numbers(M(copy, "start_mat")), Numbers(M(e, "start_mat")));
  s().Call(e, "set_position", {9.0, 9.0, 9.0});  // the copy's matrices are its own
  EXPECT_EQ(Real(kfl::at(M(copy, "end_mat"), 12)), 1);
  EXPECT_EQ(Labels("active_emitter_list", all), "T E T copy") << "the emitter is listed anew";
  // A copy and an idle emitter retire to nothing; an emitter in no list makes an unlisted copy.
  EXPECT_EQ(Show(s().Call(copy, "retire", {true})), "true");
  s().Call(e, "stop_stream");
  EXPECT_EQ(Show(s().Call(e, "retire", {true})), "true");
  EXPECT_EQ(Labels("active_emitter_list", all), "T E T copy");
  EXPECT_EQ(Length("step_emitter_list"), 4);

  // mature moves the start back by the lives, secondary lives included; without a type, nothing.
  Value plain = LivingType(1, 3);
  Value m = NewEmitter();
  s().Call(m, "mature");
  EXPECT_EQ(Real(M(m, "creation_time")), 12);
  s().Call(m, "stream", {plain, 1.0});
  s().Call(m, "mature");
  EXPECT_EQ(Real(M(m, "creation_time")), 9);
  s().Call(e, "mature");
  EXPECT_EQ(Real(M(e, "creation_time")), 10 - 9);
  EXPECT_EQ(Real(M(m, "time_of_death")), 12 + 9999999);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A burst through the system's own step and draw: retired after its window, its copy drawn until
// it dies and then destroyed.
TEST_F(SpartEmitter, BurstLifecycle) {
  Value t = LivingType(0.5, 1);
  Value e = NewEmitter();
  At(2);
  s().Call(e, "burst_sparticles", {t, 50.0});
  EXPECT_EQ(Real(M(e, "particles_per_step")), 99999);
  EXPECT_DOUBLE_EQ(Real(M(e, "life_span")), 50.0 / 99999);
  EXPECT_EQ(Real(M(e, "creation_time")), 2);
  s().Call(system, "step");
  EXPECT_TRUE(Same(kfl::at(M(system, "active_emitter_list"), 1), e)) << "within its window";
  s().Call(system, "draw", {0.25});
  Value copy = kfl::at(M(system, "active_emitter_list"), 1);
  ASSERT_FALSE(Same(copy, e));
  EXPECT_DOUBLE_EQ(Real(M(copy, "time_of_death")), 2 + 50.0 / 99999 + 1);
  EXPECT_EQ(Draws().size(), 4u) << "the draw that retires it still draws its 50 in batches of 16";
  s().Call(system, "draw", {0.5});
  EXPECT_EQ(Length("active_emitter_list"), 2);
  s().Call(system, "draw", {0.5});  // 3.25: past its death
  EXPECT_EQ(Length("active_emitter_list"), 0);
  EXPECT_EQ(Draws().size(), 8u);
  // stop_stream then a forced retire makes no copy.
  Value s2 = NewEmitter();
  s().Call(s2, "stream", {t, 10.0});
  s().Call(s2, "stop_stream");
  EXPECT_EQ(Show(s().Call(s2, "retire", {true})), "true");
  EXPECT_EQ(Labels("active_emitter_list", {{t, "T"}, {s2, "E"}}), "T E");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ---------------------------------------------------------------- submit

TEST_F(SpartEmitter, SubmitBatchesAndUniforms) {
  Value sizes = s().New("SpartSystem", {Reals({100, 1000, 10000}), S("sizes")});
  system = sizes;
  const Value shader = B("asset_get_index", {S("sh_spart")});
  B("shader_set", {shader});
  const Value row = s().Call(controller, "get_uniform_index", {shader});
  Value t = LivingType(1, 2);
  Value e = NewEmitter();
  s().Call(e, "stream", {t, 10.0});
  const Value batches = M(sizes, "vertex_batch_array");
  struct Case {
    double count;
    int batch;  // index into the sizes
    double part_num;
    std::vector<double> batch_indices;
  };
  const Case cases[] = {
      {100, 0, 100, {0}},
      {150, 1, 1000, {0}},
      {25000, 2, 30000, {0, 10000, 20000}},
      {0, 0, 0, {}},
      {10001, 2, 20000, {0, 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Draws().clear();
    s().SetMember(sizes, "particle_num", 0.0);
    s().SetMember(sizes, "draw_calls", 0.0);
    s().Call(e, "submit", {t, row, c.count});
    std::vector<double> indices;
    for (const spart_testing::Draw& d : Draws()) {
      indices.push_back(d.batch_index);
      EXPECT_EQ(d.buffer, kfl::to_int(kfl::at(batches, c.batch)));
      EXPECT_EQ(d.kind, 4);
      EXPECT_EQ(d.part_num, c.part_num);
    }
    EXPECT_EQ(indices, c.batch_indices);
    EXPECT_EQ(Uniform("sh_spart", "u_partNum", 1), std::vector<double>{c.part_num});
    EXPECT_EQ(Real(M(sizes, "draw_calls")), double(c.batch_indices.size()));
    EXPECT_EQ(Real(M(sizes, "particle_num")), c.count);
  }
  // The emitter's uniforms: a stream of distribution 1 at time alive 1 with a window of 2.
  s().Call(e, "set_distribution", {1.0});
  s().Call(e, "stream", {t, 10.0, 2.0});
  s().SetMember(e, "ID", 77.0);
  s().SetMember(e, "start_mat", Reals(Matrix(1, 2, 3)));
  s().SetMember(e, "end_mat", Reals(Matrix(4, 5, 6)));
  struct Upload {
    double time;
    const char* name;
    std::vector<double> values;
  };
  const Upload uploads[] = {
      {1, "u_EmShapeDistrBurst", {19}},  {1, "u_EmLifeSpan", {1}},    {1, "u_EmTimeAlive", {1}},
      {3, "u_EmLifeSpan", {2}},          {3, "u_EmTimeAlive", {3}},   {1, "u_EmID", {77}},
      {1, "u_EmPtsPerStep", {10}},       {1, "u_EmStartMat", Matrix(1, 2, 3)},
      {1, "u_EmEndMat", Matrix(4, 5, 6)},
  };
  for (const Upload& u : uploads) {
    s().SetMember(sizes, "time", u.time);
    s().Call(e, "submit", {t, row, 5.0});
    EXPECT_EQ(Uniform("sh_spart", u.name, 16), u.values) << u.name << " at " << u.time;
  }
  const double sector = Uniform("sh_spart", "u_EmSector", 1)[0];
  EXPECT_NEAR(sector, 3.14159265, 1e-6);
  // A burst of 50: the whole window, its rate, shape 3 without the stream's 12.
  s().SetMember(sizes, "time", 0.0);
  Value burst = NewEmitter();
  s().Call(burst, "burst_sparticles", {t, 50.0});
  s().SetMember(sizes, "time", 1.0);
  s().Call(burst, "submit", {t, row, 50.0});
  EXPECT_EQ(Uniform("sh_spart", "u_EmPtsPerStep", 1), std::vector<double>{99999});
  EXPECT_EQ(Uniform("sh_spart", "u_EmLifeSpan", 1), std::vector<double>{float(50.0 / 99999)});
  EXPECT_EQ(Uniform("sh_spart", "u_EmShapeDistrBurst", 1), std::vector<double>{3});
  EXPECT_EQ(Uniform("sh_spart", "u_EmTimeAlive", 1), std::vector<double>{1});
  B("shader_reset");
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(SpartEmitter, MeshBatches) {
  spart_testing::DrawShader() = "sh_spart_mesh";
  const Value shader = B("asset_get_index", {S("sh_spart_mesh")});
  B("shader_set", {shader});
  const Value row = s().Call(controller, "get_uniform_index", {shader});
  Value mesh = s().New("SpartType");
  Value raw = RawMesh({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
  s().Call(mesh, "set_mesh", {raw, 32.0});
  s().Call(mesh, "set_life", {1.0, 2.0});
  Value e = NewEmitter();
  s().Call(e, "stream", {mesh, 10.0});
  s().Call(e, "submit", {mesh, row, 70.0});
  ASSERT_EQ(Draws().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Draws()[i].buffer, kfl::to_int(M(mesh, "mesh_vbuff")));
    EXPECT_EQ(Draws()[i].batch_index, 32.0 * i);
    EXPECT_EQ(Draws()[i].part_num, 96);
  }
  EXPECT_EQ(Real(M(system, "draw_calls")), 3);

  // No copies a batch: nothing is drawn, and frames of the running game drawing it go on.
  Draws().clear();
  s().Call(mesh, "set_mesh", {raw, -3.0});
  ASSERT_EQ(Show(M(mesh, "mesh_num_per_batch")), "0");
  s().SetMember(system, "draw_calls", 0.0);
  s().Call(e, "submit", {mesh, row, 70.0});
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Uniform("sh_spart_mesh", "u_partNum", 1), std::vector<double>{0});
  EXPECT_EQ(Real(M(system, "draw_calls")), 0);
  B("shader_reset");
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(run->game.Step(1));
    s().Call(system, "draw", {1.0 / 60});
  }
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Real(M(system, "particle_num")), 20) << "ceil(min(life 0, ...)) is 0 for a new type";
  B("buffer_delete", {raw});
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

}  // namespace SpartEmitter_test
