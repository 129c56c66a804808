// A long file whose index lists its sections out of order: a fault.
//
// Sections, in order:
//   reads     the readers
//   counts    the counters
//   writes

// ---------------------------------------------------------------- counts

int g_count = 0;
int g_limit = 0;

// ---------------------------------------------------------------- reads

int Count() { return g_count; }
int Limit() { return g_limit; }

// ---------------------------------------------------------------- writes

void SetCount(int v) { g_count = v; }
void SetLimit(int v) { g_limit = v; }
int g_end = 0;
