#pragma once

#include <QString>

#include <memory>

class VRDFileLogger;

// The program's log calls. Errors are written synchronously, other levels asynchronously.
// Each message carries its source file (below src/), function and line.
enum VRDLogFlag { VRDLogFlagError = 1, VRDLogFlagWarning = 2, VRDLogFlagInfo = 4, VRDLogFlagDebug = 8 };

// Level 15: error, warning, information and debug calls are passed on; the attached loggers'
// masks decide what is written.
constexpr int VRDLogLevel = 15;

void VRDLogMessage(int flag, const char *file, const char *function, int line, const QString &message);

namespace VRDLog {
// Attaches a logger for the levels in mask (e.g. 7: error, warning, information).
void addLogger(std::shared_ptr<VRDFileLogger> logger, int mask);
void removeAllLoggers();
// Waits until every queued line is written.
void flush();
// At the program's end: writes what was logged before (for up to `msecs`), detaches the
// loggers and drops every later line until a logger is attached again. False when lines
// were still being written at the deadline. Also called once the application object is gone.
bool close(int msecs = 3000);
// The launch configuration: the rolling file logger over the log folder.
std::shared_ptr<VRDFileLogger> configureFileLogging(const QString &logsDirectory);
} // namespace VRDLog

#define VRDLogError(msg) VRDLogMessage(VRDLogFlagError, __FILE__, __func__, __LINE__, (msg))
#define VRDLogWarn(msg) VRDLogMessage(VRDLogFlagWarning, __FILE__, __func__, __LINE__, (msg))
#define VRDLogInfo(msg) VRDLogMessage(VRDLogFlagInfo, __FILE__, __func__, __LINE__, (msg))
#define VRDLogDebug(msg) VRDLogMessage(VRDLogFlagDebug, __FILE__, __func__, __LINE__, (msg))
