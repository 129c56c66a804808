#pragma once
// Opening documents and web addresses with the desktop's default handler ("xdg-open"). The
// address is one argument of the program, never a shell command line.

// True when the handler program was started. The child is not waited for; it is detached so
// that no zombie is left behind. `program` null means "xdg-open" found through PATH.
bool Host_OpenWithDefault(const char* address, const char* program = nullptr);
