#pragma once

#include <QtGlobal>

#include <optional>

// The device's sent-byte counters.
namespace NetworkCounters {
// The sum of the 32-bit sent-byte counters of every interface that is up or running and whose
// name does not begin with "lo"; nothing when the interfaces cannot be read. The sum wraps at
// 2^32 as the counters do, so the difference of two readings stays right across one wrap.
std::optional<quint32> sentBytes();
// The same over a /proc/net/dev text, for the interfaces the predicate accepts.
std::optional<quint32> sentBytesFromProcNetDev(const QByteArray &text, bool (*isActive)(const QString &name));
} // namespace NetworkCounters
