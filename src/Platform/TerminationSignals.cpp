/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the Qt main loop. The handler only writes one
 * byte into a socket pair, and a socket notifier on the main loop reads it, records the request
 * and calls QCoreApplication::quit. Blocking the signals at start and unblocking them once the
 * handler is in place holds any signal that arrives before then.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
bool g_quitRequested = false; // main thread only

// Only async-signal-safe work here: the main loop reads the byte.
void onSignal(int)
{
    const char byte = 1;
    // The handler writes to one end and the notifier reads the other; a socket pair carries bytes
    // both ways.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void changeMask(int how)
{
    sigset_t set;
    sigemptyset(&set);
    // pthread_sigmask changes only the calling thread's mask, and threads started while it is
    // blocked inherit the blocked set.
    for (int signal : kSignals)
        sigaddset(&set, signal);
    ::pthread_sigmask(how, &set, nullptr);
}

} // namespace

namespace TerminationSignals {

void holdUntilInstalled()
{
    changeMask(SIG_BLOCK);
}

void release()
{
    changeMask(SIG_UNBLOCK);
}

bool quitRequested()
{
    return g_quitRequested;
}

void install()
{
    // A second call finds the pair already open and does nothing.
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        release(); // without the handler the signals end the program as before
        return;
    }
    // Parented to the application object, which therefore has to exist by now.
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
        g_quitRequested = true;
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handler is in place before the mask is lifted, so a signal held until now reaches it
    // instead of ending the process.
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    release();
}

} // namespace TerminationSignals
