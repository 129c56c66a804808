// The script file "scr_prop_actor_movable_move": one frame of an actor's mover, through its
// capsule collider or straight to the actor.
#include "game/support/kfl.h"

// Moves an actor by asking its mover for the next position and writing the answer to the actor's
// x, y and z. The collider variant first passes that position to the collider, with the room's
// collision mesh, and writes the position that comes back.
KFL_FILE(scr_prop_actor_movable_move)

// scr_prop_actor_movable_move(on_ground = true)
KFL_SCRIPT(scr_prop_actor_movable_move, scr_prop_actor_movable_move) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  kfl::Value p = f.call_on(f["mover"_v], "get_moved_position"_v, f["x"_v], f["y"_v],
                           f["z"_v], a[0]);
  f["x"_v] = f.get(p, "x"_v);
  f["y"_v] = f.get(p, "y"_v);
  f["z"_v] = f.get(p, "z"_v);
  return f.ret();
}

// scr_prop_actor_movable_move_collider(run_col_funcs = false, follow_ground = false)
KFL_SCRIPT(scr_prop_actor_movable_move_collider, scr_prop_actor_movable_move) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, false);
  kfl::Value p = f.call_on(f["mover"_v], "get_moved_position"_v, f["x"_v], f["y"_v],
                           f["z"_v], f.get(f["collider"_v], "is_on_ground"_v));
  kfl::Value q = f.call_on(f["collider"_v], "get_avoid_position"_v, f.global("room_colmesh"_v),
                           f.get(p, "x"_v), f.get(p, "y"_v), f.get(p, "z"_v), a[1]);
  // The actor keeps its old position until here, so both calls above still see where it started.
  // The collision callbacks below run after the write and find the actor already moved.
  f["x"_v] = f.get(q, "x"_v);
  f["y"_v] = f.get(q, "y"_v);
  f["z"_v] = f.get(q, "z"_v);
  if (kfl::truthy(a[0])) f.call_on(f["collider"_v], "execute_col_func"_v);
  return f.ret();
}
