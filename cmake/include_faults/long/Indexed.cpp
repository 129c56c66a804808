// A long file whose index names its banners, in order; the check's threshold for this tree is
// 20 lines. Sections, in order:
//   slots                  the first section, its description
//                          going on over a second line
//   reads; writes [both]
//   the tail               under an indented banner
//
// The comment block goes on after its index.

// ---------------------------------------------------------------- slots

int g_slots = 0;
int g_slotsUsed = 0;

// ---------------------------------------------------------------- reads; writes [both]

int Read() { return g_slots; }
void Write(int v) { g_slots = v; }

struct Tail {
  // ---------------------------------------------------------------- the tail
  int a = 0;
  int b = 0;
  int c = 0;
};
