#pragma once

#include <QString>

// The program's log calls. Errors are written synchronously, other levels asynchronously.
// Each message carries its source file (below src/), function and line.
enum VRDLogFlag { VRDLogFlagError = 1, VRDLogFlagWarning = 2, VRDLogFlagInfo = 4, VRDLogFlagDebug = 8 };

void VRDLogMessage(int flag, const char *file, const char *function, int line, const QString &message);

#define VRDLogError(msg) VRDLogMessage(VRDLogFlagError, __FILE__, __func__, __LINE__, (msg))
#define VRDLogWarn(msg) VRDLogMessage(VRDLogFlagWarning, __FILE__, __func__, __LINE__, (msg))
#define VRDLogInfo(msg) VRDLogMessage(VRDLogFlagInfo, __FILE__, __func__, __LINE__, (msg))
#define VRDLogDebug(msg) VRDLogMessage(VRDLogFlagDebug, __FILE__, __func__, __LINE__, (msg))
