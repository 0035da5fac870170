#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does: the main loop is
// told to quit, so every wait ends and the process exits normally.
namespace TerminationSignals {
// Call on the main thread once the application object exists.
void install();
} // namespace TerminationSignals
