/*
 * Drives the shared disk monitor with a fake free-space reader and an alert presenter that records
 * each message, checking that an alert appears only once per low-space episode and that start and
 * stop create and drop a 180-second timer.
 */
#include "TestSupport.h"
#include "VRDDiskMonitor.h"

#include <QTest>

class TestDiskMonitor : public QObject
{
    Q_OBJECT
private slots:
    void episodes()
    {
        TestHome home;
        constexpr quint64 MiB = 1024 * 1024;
        quint64 free = 350 * MiB;
        QStringList shown;
        VRDDiskMonitor &monitor = VRDDiskMonitor::defaultMonitor();
        monitor.setFreeSpaceReader([&] { return free; });
        monitor.setAlertPresenter([&](const QString &title, const QString &message, const QString &button) {
            QCOMPARE(title, QString("温馨提示"));
            QCOMPARE(button, QString("知道了"));
            shown << message;
        });
        // At 350 MiB free there is enough usable space, so no alert is shown.
        monitor.check();
        QCOMPARE(shown.size(), 0);
        free = 250 * MiB; // 50 MiB usable
        monitor.check();
        QCOMPARE(shown, QStringList{"当前可用容量不足100MB"});
        free = 50 * MiB;
        monitor.check();
        QCOMPARE(shown.size(), 1); // same episode
        free = 300 * MiB; // exactly 100 MiB usable ends the episode
        monitor.check();
        QVERIFY(!monitor.hasTip());
        // One MiB under the bound starts a new episode after the one just ended, so a second alert
        // appears.
        free = 299 * MiB;
        monitor.check();
        QCOMPARE(shown.size(), 2);
    }

    void timerEvery180Seconds()
    {
        VRDDiskMonitor &monitor = VRDDiskMonitor::defaultMonitor();
        monitor.start();
        QVERIFY(monitor.timer());
        QCOMPARE(monitor.timer()->interval(), 180 * 1000);
        monitor.stop();
        QVERIFY(!monitor.timer());
    }
};

QTEST_GUILESS_MAIN(TestDiskMonitor)
#include "tst_diskmonitor.moc"
