#pragma once
// The one sort of the library (lists, grids, arrays). It stays in bounds and terminates
// whatever the comparator answers: inconsistent, non-transitive, random, or throwing.
// A comparator result below 0 orders a before b; 0 and -2 ("cannot order") keep the
// current order between the two; above 0 orders b first. Equal items keep their order.
#include <cstddef>
#include <cstdint>

// Compares elements a and b (addresses inside the block being sorted).
using SortCompare = int (*)(void* context, const void* a, const void* b);
// Compares the items behind two indices (for sorts of rows or of records held elsewhere).
using SortIndexCompare = int (*)(void* context, int32_t a, int32_t b);

// Reorders order[0 .. count-1] so that the items they name are sorted. If the comparator
// throws, order[] is left a permutation of what it was and the exception passes through.
void Sort_Indices(int32_t* order, int32_t count, SortIndexCompare compare, void* context);

// Sorts count elements of elementSize bytes, moving them as raw bytes (values keep their
// references and marks). The block must stay where it is for the whole sort. If the
// comparator throws, the block is left as it was.
void Sort_Elements(void* base, size_t count, size_t elementSize, SortCompare compare, void* context);
