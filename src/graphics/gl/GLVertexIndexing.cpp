// Static vertex buffers whose records repeat, kept as their distinct records and indices.
#include "graphics/gl/GLVertexIndexing.h"

#include <cstring>

#include "graphics/shader/Shader.h"

bool IndexRepeatedRecords(const uint8_t* data, int count, int stride, IndexedRecords* out) {
  if (count < 4 || stride < 1) return false;
  size_t slots = 16;
  while (slots < static_cast<size_t>(count) * 2) slots *= 2;
  std::vector<uint32_t> table(slots, 0);  // a distinct record's number + 1; 0 free
  std::vector<uint32_t> indices(static_cast<size_t>(count));
  std::vector<uint32_t> firsts;  // each distinct record's first place in the list
  const size_t bytes = static_cast<size_t>(stride);
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = data + static_cast<size_t>(i) * bytes;
    const uint64_t h = Shader_Hash(kShaderHashStart, r, bytes);
    size_t at = static_cast<size_t>(h ^ (h >> 29)) & (slots - 1);
    // Equal hashes alone don't merge records: their bytes must match too, so 0.0 and -0.0 stay
    // distinct.
    while (table[at] && std::memcmp(data + static_cast<size_t>(firsts[table[at] - 1]) * bytes, r, bytes) != 0)
      at = (at + 1) & (slots - 1);
    if (!table[at]) {
      firsts.push_back(static_cast<uint32_t>(i));
      table[at] = static_cast<uint32_t>(firsts.size());
    }
    indices[static_cast<size_t>(i)] = table[at] - 1;
  }
  // Of 100 records, 75 distinct ones pass (300 against 300) and 76 give up (304). Nothing in `out`
  // has been touched by then.
  if (firsts.size() * 4 > static_cast<size_t>(count) * 3) return false;
  out->records.resize(firsts.size() * bytes);
  for (size_t d = 0; d < firsts.size(); ++d)
    std::memcpy(out->records.data() + d * bytes, data + static_cast<size_t>(firsts[d]) * bytes, bytes);
  out->indices = std::move(indices);
  out->distinct = static_cast<int>(firsts.size());
  return true;
}
