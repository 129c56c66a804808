// The script file "ItemManager". Stand-in until the shop's items are built: an ItemManager with
// no catalogue and no inventory, so that each level start can make one.
#include "game/support/kfl.h"

KFL_FILE(ItemManager)

// ItemManager()
KFL_CONSTRUCTOR(ItemManager, ItemManager) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  return f.ret();
}
