#include "AppConfig.h"
#include "KeychainStore.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QFile>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
