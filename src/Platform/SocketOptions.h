#pragma once

#include <QtGlobal>

// Options of the process's own sockets that Qt's network classes do not reach.
namespace SocketOptions {
// Turns Nagle's algorithm off on every TCP connection of this process to the given peer port
// that still has it on; returns how many were switched. Qt's HTTP stack leaves it on and has
// no setting for it, so the last piece of a request body can wait for the peer's delayed
// acknowledgement.
int sendWithoutDelayToPort(quint16 port);
} // namespace SocketOptions
