// A long file with a banner its index leaves out: a fault. Sections, in order:
//   counts
//   reads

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
int g_endToo = 0;
int g_endThree = 0;
