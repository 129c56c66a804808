#pragma once
// Static vertex buffers whose records repeat, kept as their distinct records and indices.
#include <cstdint>
#include <vector>

// A list of vertex records with each distinct record kept once, in the order they first appear,
// and the list as indices into those: the vertex stage then shades a vertex that several
// triangles use once instead of once a triangle.
struct IndexedRecords {
  std::vector<uint8_t> records;
  std::vector<uint32_t> indices;
  int distinct = 0;
};

// False, leaving `out` as it was, unless at least a quarter of the `count` records repeat an
// earlier one: below that the indices cost about what they save.
bool IndexRepeatedRecords(const uint8_t* data, int count, int stride, IndexedRecords* out);
