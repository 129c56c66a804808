#pragma once
// A header of no fast path.
