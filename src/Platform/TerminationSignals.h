#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does: the main loop is
// told to quit, so every wait ends and the process exits normally.
namespace TerminationSignals {
// First thing in main(): a signal that comes before `install` waits for it rather than ending
// the process half-way through its start (or being lost where the starter ignored it).
void holdUntilInstalled();
// Call on the main thread once the application object exists; a signal held is taken then.
void install();
// A start that ends before `install` (a refusal): the signals end it as before.
void release();
// A signal was taken. One taken in a loop that ran before the main loop began quit nothing:
// the main loop is then told again as it begins.
bool quitRequested();
} // namespace TerminationSignals
