#pragma once
// SIGINT, SIGTERM and SIGHUP end the game the way closing its window does; a second one ends
// the process at once. The handlers only record the signal: the main loop acts on it. SIGXFSZ
// is ignored, so a write past the file-size limit fails as a write and is said; so is SIGPIPE,
// so a closed output drops the console's lines and the game plays on.

// Installs the handlers (again on every pass: a window back end may have replaced them).
void StopSignals_Install();
// The signal that asked the game to end, or 0; cleared by StopSignals_Clear.
int StopSignals_Pending();
void StopSignals_Clear();
// Standard input, output or error that the process was started without is opened on /dev/null.
void StandardStreams_KeepOpen();
