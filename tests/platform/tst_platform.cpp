#include "AppConfig.h"
#include "KeychainStore.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Reachability.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QFile>
#include <QNetworkInformation>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <thread>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void settingsLayers()
    {
        TestHome home;
        QCOMPARE(AppConfig::instance().value("upload.interval_seconds"), QString("50"));
        QFile ini(home.path() + "/config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[upload]\ninterval_seconds=7\n[hosts]\napi=http://a/\n");
        ini.close();
        AppConfig::instance().reload();
        QCOMPARE(AppConfig::instance().value("upload.interval_seconds"), QString("7"));
        qputenv("YSJ_HOSTS_API", "http://b/");
        QCOMPARE(AppConfig::instance().value("hosts.api"), QString("http://b/"));
        qunsetenv("YSJ_HOSTS_API");
        QCOMPARE(AppConfig::instance().value("hosts.api"), QString("http://a/"));
    }

    void tildePathsAndSafeNames()
    {
        TestHome home;
        QCOMPARE(Paths::expandTilde("~/Documents/1"), home.path() + "/Documents/1");
        QCOMPARE(Paths::abbreviateWithTilde(home.path() + "/Documents/1"), QString("~/Documents/1"));
        QCOMPARE(Paths::expandTilde("/abs/x"), QString("/abs/x"));
        QVERIFY(Paths::isSafeComponent("123_45"));
        for (const char *bad : {"", ".", "..", "a/b", "..\\x"})
            QVERIFY2(!Paths::isSafeComponent(bad), bad);
    }

    void userDefaultsSuitesFollowTheHome()
    {
        {
            TestHome home;
            UserDefaults::standard().setBool("VRDFIRSTLAUNCH", true);
            UserDefaults::suite("AzureBlobCache").setValue("abc", "id1");
            QVERIFY(UserDefaults::standard().boolValue("VRDFIRSTLAUNCH"));
            QCOMPARE(UserDefaults::suite("AzureBlobCache").stringValue("abc"), QString("id1"));
            QVERIFY(!UserDefaults::standard().contains("abc"));
        }
        TestHome other;
        QVERIFY(!UserDefaults::standard().boolValue("VRDFIRSTLAUNCH"));
    }

    void keychainFileIsPrivate()
    {
        TestHome home;
        QVERIFY(KeychainStore::setValue("VRDdeviceSerial", "deviceSerial", "0123456789abcdef"));
        QCOMPARE(KeychainStore::value("VRDdeviceSerial", "deviceSerial"), QString("0123456789abcdef"));
        const auto perms = QFile::permissions(Paths::preferences() + "/keychain.json");
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void notificationsRemovalDuringPost()
    {
        auto &center = NotificationCenter::defaultCenter();
        int first = 0, second = 0;
        int owner1 = 0, owner2 = 0;
        center.addObserver(&owner1, "n", [&](const Notification &) {
            ++first;
            center.removeObserver(&owner2);
        });
        center.addObserver(&owner2, "n", [&](const Notification &) { ++second; });
        center.post("n", {{"count", 3}});
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
        center.removeObserver(&owner1);
        center.post("n");
        QCOMPARE(first, 1);
    }

    void reachabilityFromTheSystemReport_data()
    {
        using R = QNetworkInformation::Reachability;
        using M = QNetworkInformation::TransportMedium;
        QTest::addColumn<R>("reachability");
        QTest::addColumn<bool>("metered");
        QTest::addColumn<M>("medium");
        QTest::addColumn<int>("status");
        QTest::newRow("disconnected") << R::Disconnected << false << M::WiFi << 0;
        QTest::newRow("online, Wi-Fi") << R::Online << false << M::WiFi << 2;
        QTest::newRow("online, cable") << R::Online << false << M::Ethernet << 2;
        QTest::newRow("online, metered") << R::Online << true << M::WiFi << 1;
        QTest::newRow("online, cellular") << R::Online << false << M::Cellular << 1;
        // A network without the internet still routes to hosts on it.
        QTest::newRow("local") << R::Local << false << M::Unknown << 2;
        QTest::newRow("site, metered") << R::Site << true << M::Unknown << 1;
    }
    void reachabilityFromTheSystemReport()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(bool, metered);
        QFETCH(QNetworkInformation::TransportMedium, medium);
        QFETCH(int, status);
        QCOMPARE(Reachability::statusFor(reachability, metered, medium), status);
    }

    // With the built-in settings the system's network information decides.
    void reachabilityOfTheBuiltInSettings()
    {
        TestHome home;
        const QByteArray host = qgetenv("YSJ_NETWORK_REACHABILITY_HOST");
        qunsetenv("YSJ_NETWORK_REACHABILITY_HOST");
        auto restore = qScopeGuard([host] { qputenv("YSJ_NETWORK_REACHABILITY_HOST", host); });
        QVERIFY(Reachability::defaultHost().isEmpty());
        const int status = Reachability::probe(Reachability::defaultHost());
        QNetworkInformation *info = QNetworkInformation::instance();
        QVERIFY2(info, "the system's network information is loaded");
        if (info->reachability() != QNetworkInformation::Reachability::Unknown)
            QCOMPARE(status, Reachability::statusFor(info->reachability(), info->isMetered(), info->transportMedium()));
    }

    // A host name is resolved in the background; probes answer at once with the last answer.
    void reachabilityResolvesHostNamesInTheBackground()
    {
        const int system = Reachability::probe(QString());
        QCOMPARE(Reachability::probe("nowhere.invalid"), system);
        QTRY_COMPARE(Reachability::probe("nowhere.invalid"), int(Reachability::NotReachable));
        QTRY_VERIFY(Reachability::probe("localhost") != Reachability::NotReachable);
        // Off the GUI thread too (the upload loop), and the answer lands all the same.
        int fromThread = -1;
        std::thread([&fromThread] { fromThread = Reachability::probe("elsewhere.invalid"); }).join();
        QCOMPARE(fromThread, system);
        QTRY_COMPARE(Reachability::probe("elsewhere.invalid"), int(Reachability::NotReachable));

        // The monitor reports when the answer changes its status.
        Reachability monitor("neither.invalid");
        QSignalSpy changes(&monitor, &Reachability::reachabilityChanged);
        monitor.startNotifier(20);
        if (system != Reachability::NotReachable)
            QTRY_COMPARE(changes.size(), 1);
    }

    // A forced state switched at run time reaches the monitor's watchers.
    void reachabilityForcedAtRunTime()
    {
        auto restore = qScopeGuard([] { qunsetenv("YSJ_NETWORK_STATUS"); });
        qputenv("YSJ_NETWORK_STATUS", "2");
        Reachability monitor(Reachability::defaultHost());
        QList<int> posted;
        NotificationCenter::defaultCenter().addObserver(&posted, QString::fromLatin1(Reachability::ChangedNotification),
                                                        [&posted](const Notification &note) {
                                                            posted << note.userInfo.value("status").toInt();
                                                        });
        monitor.startNotifier(20);
        for (const char *status : {"1", "0", "2"}) {
            qputenv("YSJ_NETWORK_STATUS", status);
            QTRY_COMPARE(posted.size() ? posted.last() : -1, QByteArray(status).toInt());
        }
        QCOMPARE(posted, (QList<int>{1, 0, 2}));
        NotificationCenter::defaultCenter().removeObserver(&posted);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
