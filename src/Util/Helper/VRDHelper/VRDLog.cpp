#include "VRDLog.h"

// Until the file logger is attached, messages are dropped.
void VRDLogMessage(int, const char *, const char *, int, const QString &)
{
}
