#pragma once
// Hands the remote debugger its view of the game (instances, data structures, buffers,
// objects, restart). Called once at start-up.
void Runner_InstallDebuggerHost();
