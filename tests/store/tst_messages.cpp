/*
 * Tests the push-message store. Payloads handed to the app delegate are saved only when they carry
 * an aps dictionary; each saved message counts as unread and is announced by a
 * VRDNoReadChangeNotification carrying the new count. MessageHome resets the shared manager and
 * push kit around each test and records every announced count in order. Other tests cover removals
 * that edit the caller's list in place without announcing, dates stored in UTC but shown in local
 * time, launch registration storing its notification, inbox files and direct delivery reaching the
 * store, and recorded tags, alias and local notifications.
 */
#include "AppDelegate.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PushKit.h"
#include "TestSupport.h"
#include "VRDMessageManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <ctime>

namespace {

// Construction and destruction both reset the shared message manager and push kit, so no messages
// or push state carry from one test to the next.
struct MessageHome
{
    MessageHome()
    {
        VRDMessageManager::resetShared();
        PushKit::shared().reset();
        NotificationCenter::defaultCenter().addObserver(this, "VRDNoReadChangeNotification",
                                                        [this](const Notification &n) {
                                                            // Each announcement appends its count, so after two
                                                            // arrivals counts holds {1, 2}.
                                                            counts << n.userInfo.value("count").toInt();
                                                        });
    }
    ~MessageHome()
    {
        // The observer captures this, so it is removed before the fixture's members go.
        NotificationCenter::defaultCenter().removeObserver(this);
        PushKit::shared().reset();
        VRDMessageManager::resetShared();
    }
    // Members are built before the constructor body runs and destroyed after the destructor body,
    // so the home exists around both resets.
    TestHome home;
    QList<int> counts;
};

QJsonObject payload(const QString &alert)
{
    // alert, badge and sound sit inside aps; taskId sits beside aps at the top level.
    return {{"aps", QJsonObject{{"alert", alert}, {"badge", 1}, {"sound", "default"}}}, {"taskId", "9"}};
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // On failure QVERIFY records it and returns from this helper only, so the write is skipped and
    // the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void storedCountedAndAnnounced()
    {
        MessageHome h;
        auto &m = VRDMessageManager::sharedManager();
        AppDelegate::shared().handleAPNsMsg(payload("first"));
        AppDelegate::shared().handleAPNsMsg(payload("second"));
        // Each stored message announces the new unread total, so two arrivals give 1 and then 2.
        QCOMPARE(h.counts, QList<int>({1, 2}));
        QCOMPARE(m.noReadCount(), 2);

        const auto list = m.allMessage();
        QCOMPARE(list->size(), 2); // both, though they came in the same second
        QStringList alerts;
        for (const auto &msg : *list)
            alerts << msg->alert();
        // Compared as sets, because the order of two messages from the same second is not relied
        // on.
        QCOMPARE(QSet<QString>(alerts.begin(), alerts.end()), QSet<QString>({"first", "second"}));
        QCOMPARE(list->first()->aps().value("badge").toInt(), 1);
        // The stored date is UTC close to now; two seconds leave room for the clock ticking over.
        QVERIFY(qAbs(list->first()->date().secsTo(QDateTime::currentDateTimeUtc())) <= 2);

        // Marking all as read announces 0, and the next arrival counts up from there to 1.
        QVERIFY(m.setHasReadAll());
        QCOMPARE(h.counts.last(), 0);
        QCOMPARE(m.noReadCount(), 0);
        AppDelegate::shared().handleAPNsMsg(payload("third"));
        QCOMPARE(h.counts.last(), 1);
    }

    void payloadsWithoutApsStoreNothing_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::newRow("no aps") << QJsonObject{{"alert", "x"}};
        // An aps that is a string rather than a dictionary is treated like no aps at all.
        QTest::newRow("aps not a dictionary") << QJsonObject{{"aps", "x"}};
        QTest::newRow("empty") << QJsonObject{};
    }
    void payloadsWithoutApsStoreNothing()
    {
        QFETCH(QJsonObject, payload);
        MessageHome h;
        AppDelegate::shared().handleAPNsMsg(payload);
        QVERIFY(h.counts.isEmpty());
        QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), 0);
    }

    void removalsChangeTheCallersList()
    {
        MessageHome h;
        auto &m = VRDMessageManager::sharedManager();
        for (const char *alert : {"a", "b", "c"})
            QVERIFY(m.saveAps(payload(alert).value("aps")));
        const auto list = m.allMessage();
        QCOMPARE(list->size(), 3);
        const auto victim = list->at(1);
        // Cleared after the saves so that the final check sees only what the removals announce.
        h.counts.clear();
        QVERIFY(m.removeMessage(victim));
        // The list fetched before the removal shrinks too: removeMessage edits the list the caller
        // holds, not only the store.
        QCOMPARE(list->size(), 2);
        QVERIFY(!list->contains(victim));
        QCOMPARE(m.allMessage()->size(), 2);

        const auto again = m.allMessage();
        QVERIFY(m.removeAllMessage());
        // removeAllMessage also empties a list fetched before it ran.
        QVERIFY(again->isEmpty());
        QCOMPARE(m.allMessage()->size(), 0);
        QCOMPARE(m.noReadCount(), 0);
        QVERIFY(h.counts.isEmpty()); // removals announce nothing
    }

    // The table keeps UTC; the list shows local time.
    void dateDescriptionIsLocalTime()
    {
        // The old TZ is kept so it can be put back, or unset, at the end.
        const QByteArray tz = qgetenv("TZ");
        // Shanghai is eight hours ahead of UTC, so the stored 20:04:05 on 2 January shows as
        // 04:04:05 on 3 January.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        MessageHome h;
        auto &m = VRDMessageManager::sharedManager();
        QVERIFY(m.saveAps(QJsonObject{{"alert", "x"}}));
        sqlite3 *db = nullptr;
        // Writes a known UTC date straight into the database file, past the manager, so its
        // reading back can be checked.
        sqlite3_open((Paths::documents() + "/.Message.sqlite").toUtf8().constData(), &db);
        sqlite3_exec(db, "UPDATE t_message SET date='2024-01-02 20:04:05'", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const auto msg = m.allMessage()->value(0);
        QVERIFY(msg);
        QCOMPARE(msg->date(), QDateTime(QDate(2024, 1, 2), QTime(20, 4, 5), Qt::UTC));
        QCOMPARE(msg->dateDescription(), QString("2024-01-03 04:04:05"));
        if (tz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", tz);
        tzset();
    }

    void launchRegistersAndStoresTheLaunchNotificationOnce()
    {
        MessageHome h;
        auto &kit = PushKit::shared();
        const QVariantMap options{{PushKit::launchOptionsRemoteNotificationKey, payload("launch").toVariantMap()}};
        AppDelegate::shared().initAPNs(options);
        QCOMPARE(kit.registeredTypes(), 7);
        QCOMPARE(kit.launchOptions(), options);
        // The token arrives later, so QTRY polls until it is 32 bytes long.
        QTRY_COMPARE(kit.deviceToken().size(), 32);
        const auto list = VRDMessageManager::sharedManager().allMessage();
        // The launch payload is stored once: exactly one message.
        QCOMPARE(list->size(), 1);
        QCOMPARE(list->first()->alert(), QString("launch"));
    }

    void payloadFilesAndDeliveryReachTheStore()
    {
        MessageHome h;
        auto &kit = PushKit::shared();
        AppDelegate::shared().initAPNs({});
        const QString inbox = kit.inboxPath();
        writeFile(inbox + "/1.json", QJsonDocument(payload("from file")).toJson());
        // Malformed JSON is not stored; the file is renamed with a .bad suffix instead.
        writeFile(inbox + "/2.json", "{not json");
        QTRY_COMPARE(VRDMessageManager::sharedManager().noReadCount(), 1);
        QTRY_VERIFY(QFile::exists(inbox + "/2.json.bad"));
        // A file that parsed is removed from the inbox once it has been handled.
        QVERIFY(!QFile::exists(inbox + "/1.json"));
        QCOMPARE(kit.handledNotifications().value(0), payload("from file"));

        // deliver stores at once, so the count is checked without polling.
        kit.deliver(payload("delivered"));
        QCOMPARE(VRDMessageManager::sharedManager().noReadCount(), 2);
        QCOMPARE(kit.handledNotifications().size(), 2);
    }

    void tagsAliasAndLocalNotificationsAreRecorded()
    {
        MessageHome h;
        auto &kit = PushKit::shared();
        kit.setTags({"100", "13800000000"}, "42");
        QCOMPARE(kit.tags(), QSet<QString>({"100", "13800000000"}));
        QCOMPARE(kit.alias(), QString("42"));
        QSignalSpy shown(&kit, &PushKit::localNotificationShown);
        // One local notification both emits localNotificationShown and is kept in
        // localNotifications.
        AppDelegate::shared().didReceiveLocalNotification({{"alertBody", "hi"}});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(kit.localNotifications().value(0).value("alertBody").toString(), QString("hi"));
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
