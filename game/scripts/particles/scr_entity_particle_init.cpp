// The script file "scr_entity_particle_init": every entity's two burst emitters, in the one
// "entity" system of the shader particles that the first entity of a level makes.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_SpartSystem);
KFL_DECLARE(kfl_Script_SpartEmitter);

KFL_FILE(scr_entity_particle_init)

// scr_entity_particle_init(): ps_entity, then pe_entity (flat, 2 by 2 by 0.2) and pe_water
// (1 by 1 by 1), both dynamic at the instance's position
KFL_SCRIPT(scr_entity_particle_init, scr_entity_particle_init) {
  kfl::Frame f(code, self, other, result);
  f["ps_entity"_v] = f.call_on(f.global("spart_controller"_v), "get_system"_v, "entity"_s);
  if (kfl::is_undefined(f["ps_entity"_v])) {
    f["ps_entity"_v] =
                f.make(kfl_Script_SpartSystem_code, f.array(16.0, 32.0, 64.0, 128.0, 256.0, 1024.0, 2048.0), "entity"_s);
  }
  f.call_on(f["ps_entity"_v], "set_dynamic_interval"_v, 0.1);
  f["pe_entity"_v] = f.make(kfl_Script_SpartEmitter_code, f["ps_entity"_v]);
  f.call_on(f["pe_entity"_v], "set_region"_v,
            f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v], 0.0, 0.0, 0.0, 1.0,
                      1.0, 1.0),
            2.0, 2.0, 0.2, 1.0, 0.0);
  f.call_on(f["pe_entity"_v], "set_dynamic"_v, true);
  f["pe_water"_v] = f.make(kfl_Script_SpartEmitter_code, f["ps_entity"_v]);
  f.call_on(f["pe_water"_v], "set_region"_v,
            f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v], 0.0, 0.0, 0.0, 1.0,
                      1.0, 1.0),
            1.0, 1.0, 1.0, 1.0, 0.0);
  f.call_on(f["pe_water"_v], "set_dynamic"_v, true);
  return f.ret();
}

// scr_entity_particle_retire(): both emitters, unchecked (a retire of an emitter that does not
// stream does nothing, so Destroy and Clean Up may both run it)
KFL_SCRIPT(scr_entity_particle_retire, scr_entity_particle_init) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_entity"_v], "retire"_v);
  f.call_on(f["pe_water"_v], "retire"_v);
  return f.ret();
}
