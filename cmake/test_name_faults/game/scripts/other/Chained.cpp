// Outside the fast-path build, through two headers: a fault.
  #  include "game/support/Shapes.h"
