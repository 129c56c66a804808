// Process entry: the runner runs the game the command line names.
#include "runner/Runner.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
