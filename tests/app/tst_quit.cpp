#include "Dispatch.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

// The program's end waits for the work still running on other threads, for as long as it was
// given, so that nothing of it runs while the process exits.
class TestQuit : public QObject
{
    Q_OBJECT
private slots:
    void endWaitsForThreadsAndQueues()
    {
        std::atomic_int done = 0;
        QThreadPool *serial = Dispatch::newSerialQueue();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Dispatch::detached([&done] {
                QThread::msleep(100);
                ++done;
            }));
        }
        serial->start([&done] {
            QThread::msleep(100);
            // Work that hands on more work is waited for too.
            Dispatch::async_global([&done] {
                QThread::msleep(100);
                ++done;
            });
            ++done;
        });
        QVERIFY(Dispatch::drain(QDeadlineTimer(QDeadlineTimer::Forever)));
        QCOMPARE(done.load(), 5);
    }

    void endWaitsNoLongerThanItWasGiven()
    {
        QSemaphore release;
        QVERIFY(Dispatch::detached([&release] { release.acquire(); }));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!Dispatch::drain(QDeadlineTimer(200)));
        QVERIFY(waited.elapsed() >= 200);
        release.release();
        QVERIFY(Dispatch::drain(QDeadlineTimer(QDeadlineTimer::Forever)));
    }
};

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
