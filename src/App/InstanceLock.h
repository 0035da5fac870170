#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class HandOverServer;
class QLocalSocket;

// One client per app home: two processes on one home would upload and report the same files
// and undo each other's records. The owner holds a lock file in the home (the lock of a process
// that died is taken over) and listens on a socket beside it, so that a second start can bring
// the running client forward instead of opening the stores itself.
class InstanceLock : public QObject
{
    Q_OBJECT
public:
    explicit InstanceLock(const QString &home, QObject *parent = nullptr);
    ~InstanceLock() override;

    // True when this process now owns the home, having waited for it this long at most; then it
    // answers later starts.
    bool tryLock(int waitMs = 0);
    // At the end of the run, while the home is still held: later starts are no longer brought
    // to this client, which is going (they wait for the home instead).
    void stopAnswering();
    // After a failed tryLock: true when another client holds the home (rather than the home
    // being out of reach).
    bool heldByAnother() const { return m_lock.error() == QLockFile::LockFailedError; }
    // Asks the client that owns the home to show its window; true when it was reached.
    bool activateRunning();

    static QString lockPath(const QString &home);
    static QString socketPath(const QString &home);

signals:
    // A later start on this home asked for the window.
    void activationRequested();

private:
    void listen();
    void answer(QLocalSocket *socket);
    static void drop(QLocalSocket *socket);

    QString m_home;
    QLockFile m_lock;
    HandOverServer *m_server = nullptr;
};
