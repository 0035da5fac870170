#pragma once

#include <QHostAddress>
#include <QList>

// Options and state of the process's own sockets that Qt's network classes do not reach. A
// peer is one of `addresses` (those of one host name) on `port`: only the connections of the
// process to that host are looked at, never another service's that shares the port.
namespace SocketOptions {
// Turns Nagle's algorithm off on every TCP connection of this process to the peer that still
// has it on; returns how many were switched. Qt's HTTP stack leaves it on and has no setting
// for it, so the last piece of a request body can wait for the peer's delayed acknowledgement.
int sendWithoutDelayTo(const QList<QHostAddress> &addresses, quint16 port);
// The bytes written to the peer that it has not acknowledged yet, summed over the process's
// connections to it; -1 when none is connected. What Qt reports as sent has only reached the
// kernel's buffers: on a slow link this is what is still on its way.
qint64 unacknowledgedBytesTo(const QList<QHostAddress> &addresses, quint16 port);
} // namespace SocketOptions
