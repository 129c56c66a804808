// Process entry lands in the runner; until then the executable only says how it is used.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  std::printf("usage: %s [-game <data file>] [-headless] [options]\n", argv[0]);
  std::printf("The runner cannot load games yet.\n");
  return 0;
}
