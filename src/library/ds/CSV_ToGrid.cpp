// load_csv: a CSV file read whole into a new grid of strings.
#include <cstring>

#include "library/buffer/BufferFiles.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

namespace {

CsvPathResolver g_resolver = nullptr;

bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// One line of the text as offsets, m_end excluded.
struct Row {
  int64_t m_begin;
  int64_t m_end;
};

}  // namespace

void CSV_SetPathResolver(CsvPathResolver resolver) { g_resolver = resolver; }

// Finds the rows, sizes the grid from them, then fills it field by field. For a,"b\nc"\n\nd the
// quoted break stays in its field and the empty line is skipped, giving rows 0 to 7 and 9 to 10
// (ends excluded) and two columns.
int32_t CSV_TextToGrid(const char* text, int64_t length) {
  if (!text || length < 0) return -1;
  // Rows: outside quotes a line ends at \n, \r or \r\n; empty lines are no rows.
  Row* rows = nullptr;
  int64_t rowCount = 0, rowCapacity = 0;
  bool quoted = false;
  int64_t start = 0;
  for (int64_t i = 0; i <= length; ++i) {
    const bool atEnd = i == length;
    const char c = atEnd ? '\0' : text[i];
    if (!atEnd && c == '"') quoted = !quoted;  // a doubled quote toggles twice
    // The extra pass at i == length closes a last line that has no break; a quote left open also
    // ends there.
    if (atEnd || (!quoted && IsBreak(c))) {
      if (i > start) {
        if (rowCount == rowCapacity) {
          rowCapacity = rowCapacity ? rowCapacity * 2 : 16;
          rows = static_cast<Row*>(KF_REALLOC(rows, sizeof(Row) * static_cast<size_t>(rowCapacity)));
        }
        rows[rowCount++] = {start, i};
      }
      if (!atEnd && c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (rowCount > 0x7FFFFFFF) {
    MemFree(rows);
    return -1;
  }
  // The first row alone sets the width. Without rows the grid is asked for with one column and a
  // height of 0.
  int64_t columns = 1;
  quoted = false;
  for (int64_t i = rowCount ? rows[0].m_begin : 0; rowCount && i < rows[0].m_end; ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == ',' && !quoted) ++columns;
  }
  if (columns > 0x7FFFFFFF) columns = 0x7FFFFFFF;
  const int32_t index = DsGrid_Create(static_cast<int32_t>(columns), static_cast<int32_t>(rowCount));
  CDS_Grid* grid = DsGrid_Get(index);
  if (!grid) {
    MemFree(rows);
    return -1;
  }
  // Each character read adds at most one to field, so length + 1 bytes hold the longest field and
  // its terminator.
  char* field = static_cast<char*>(KF_ALLOC_PLAIN(static_cast<size_t>(length) + 1));
  for (int64_t r = 0; r < rowCount; ++r) {
    int32_t column = 0;
    int64_t n = 0;
    bool inQuotes = false;
    for (int64_t i = rows[r].m_begin;; ++i) {
      const bool atEnd = i >= rows[r].m_end;
      const char c = atEnd ? '\0' : text[i];
      if (!atEnd && c == '"') {
        // Inside quotes a pair stands for one quote: "a""b" gives a"b. Other quotes switch the
        // state and are not copied.
        if (inQuotes && i + 1 < rows[r].m_end && text[i + 1] == '"') {
          field[n++] = '"';
          ++i;
        } else {
          inQuotes = !inQuotes;
        }
        continue;
      }
      if (atEnd || (c == ',' && !inQuotes)) {
        field[n] = '\0';
        // Fields past the grid's width are dropped when Cell returns null; a shorter row leaves
        // its remaining cells as the grid was created.
        if (RValue* cell = grid->Cell(column, static_cast<int32_t>(r))) RValue_SetString(cell, field);
        ++column;
        n = 0;
        if (atEnd) break;
        continue;
      }
      field[n++] = c;
    }
  }
  MemFree(field);
  MemFree(rows);
  return index;
}

int32_t CSV_ToGrid(const char* fileName) {
  if (!fileName) return -1;
  // Either way the path is owned here and freed with MemFree, so a resolver must return
  // memory-manager text or null.
  char* path = g_resolver ? g_resolver(fileName) : MemStrDup(fileName);
  if (!path) return -1;
  // The whole file with a terminator; a FIFO, device or socket is refused with one line naming it.
  int32_t length = 0;
  char* text = reinterpret_cast<char*>(BufferFile_ReadWhole(path, &length));
  MemFree(path);
  if (!text) return -1;
  const int32_t index = CSV_TextToGrid(text, length);
  MemFree(text);
  return index;
}
