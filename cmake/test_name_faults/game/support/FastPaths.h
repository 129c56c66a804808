#pragma once
// The header whose includers must be in the fast-path build.
