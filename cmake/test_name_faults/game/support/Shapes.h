#pragma once
// Reaches the fast paths through another header.
#include "game/support/Lists.h"
