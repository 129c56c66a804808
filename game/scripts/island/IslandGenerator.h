#pragma once
// The island generator's methods live in IslandGenerator.cpp; its land-data write error is
// built apart so that its text can be checked, since no write of a buffer sized as the
// generator sizes it fails.
#include "game/support/kfl.h"

// The error text for cell (i, j) of the given land-type code.
// Serves: IslandGenerator.generate_land_data.
kfl::Value IslandGenerator_land_write_error(kfl::Frame& f, kfl::Ref i, kfl::Ref j, kfl::Ref land_type);
