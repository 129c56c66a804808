#pragma once
#include "../../support/FastPaths.h"
