#pragma once
#include "game/support/FastPaths.h"
