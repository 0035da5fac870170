#include "SyncWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

const char kChildFlag[] = "--quit-while-a-pool-thread-is-busy";
const char kStartingChildFlag[] = "--quit-while-a-pool-thread-starts-its-wait";

// A pool thread waits for work that never finishes and is busy with an event of its own loop
// while the application quits and its object goes; the pool is drained with it, so the process
// ends only if that wait ends without the application to deliver events.
int quitWhileAPoolThreadIsBusy(int argc, char **argv, int timeoutMs)
{
    // Before the application: they must outlive the pool thread, which the application drains.
    SyncWait never;
    QSemaphore inLoop;
    QCoreApplication app(argc, argv);
    SyncWait::watchApplication(); // as the launch does
    QThreadPool::globalInstance()->start([&never, &inLoop, timeoutMs] {
        QObject busy;
        QMetaObject::invokeMethod(
            &busy,
            [&inLoop] {
                inLoop.release();
                // Busy until the application object has gone.
                while (QCoreApplication::instance())
                    QThread::msleep(1);
            },
            Qt::QueuedConnection);
        never.wait(timeoutMs);
    });
    inLoop.acquire();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

QSemaphore g_listed;

// A pool thread's wait is listed, and the application quits and its object goes before the
// wait's loop begins: the quit's exit comes too early for that loop, and the event sent after
// it is dropped with the application. The process ends only if the loop sees the quit itself.
int quitWhileAPoolThreadStartsItsWait(int argc, char **argv)
{
    SyncWait never;
    QCoreApplication app(argc, argv);
    SyncWait::watchApplication();
    SyncWait::setBeforeLoopHook([] {
        g_listed.release();
        while (QCoreApplication::instance())
            QThread::msleep(1);
    });
    QThreadPool::globalInstance()->start([&never] { never.wait(120000); });
    g_listed.acquire();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestSyncWait : public QObject
{
    Q_OBJECT

private slots:
    void waitOfAPoolThreadEndsWhenTheApplicationWentFirst_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("busy, no time limit") << kChildFlag << -1;
        QTest::newRow("busy, time limit") << kChildFlag << 120000;
        QTest::newRow("loop not begun yet") << kStartingChildFlag << 120000;
    }
    void waitOfAPoolThreadEndsWhenTheApplicationWentFirst()
    {
        QFETCH(QString, flag);
        QFETCH(int, timeoutMs);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {flag, QString::number(timeoutMs)});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(30000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the process never ended: its pool waited on a wait that outlived the application");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], kChildFlag) == 0)
        return quitWhileAPoolThreadIsBusy(argc, argv, QByteArray(argv[2]).toInt());
    if (argc > 1 && qstrcmp(argv[1], kStartingChildFlag) == 0)
        return quitWhileAPoolThreadStartsItsWait(argc, argv);
    QCoreApplication app(argc, argv);
    TestSyncWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncwait.moc"
