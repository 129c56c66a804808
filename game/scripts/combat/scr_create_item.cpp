// The script file "scr_create_item": one shop item put into the world.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_create_item)

// {z, item_id}, copied into the instance before its Create event
KFL_CTOR_LITERAL(scr_create_item, scr_create_item, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v, "item_id"_v);
  return f.ret();
}

// scr_create_item(x, y, z, item_id): item_id is the Item itself
KFL_SCRIPT(scr_create_item, scr_create_item) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref item_id = a[3];
  return f.ret(f.builtin("instance_create_layer"_b, x, y, "instances"_s,
                               kfl::asset::obj_item,
                               f.literal(scr_create_item_literal_1_code, "___struct___1"_v, z, item_id)));
}
