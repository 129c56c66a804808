// Process entry: the runner, with rollback multiplayer, runs the game the command line names.
#include "rollback/RollbackBuiltins.h"
#include "runner/Runner.h"

int main(int argc, char** argv) {
  Rollback_Install();
  return Runner_Main(argc, argv);
}
