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

} // namespace

class TestSyncWait : public QObject
{
    Q_OBJECT

private slots:
    void waitOfAPoolThreadEndsWhenTheApplicationWentFirst_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("no time limit") << -1;
        QTest::newRow("time limit") << 120000;
    }
    void waitOfAPoolThreadEndsWhenTheApplicationWentFirst()
    {
        QFETCH(int, timeoutMs);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {kChildFlag, QString::number(timeoutMs)});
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
    QCoreApplication app(argc, argv);
    TestSyncWait test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncwait.moc"
