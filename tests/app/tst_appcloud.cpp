#include "AppDelegate.h"
#include "DevService.h"
#include "TestSupport.h"
#include "VRDCloudConfig.h"
#include "WAAuthenticationCredential.h"

#include <QTest>
#include <QThread>
#include <QTimer>

// Declared before the first use in a test table: an optimising build instantiates the type
// there already.
Q_DECLARE_METATYPE(DevService::Switch)

// The application object's cloud configuration and storage credential, fetched from the
// stand-in service.
class TestAppCloud : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<DevService> m_service;

    int configurationFetches() const { return m_service->requestCount("api/configuration"); }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<DevService>();
        QVERIFY(m_service->start());
    }
    void cleanupTestCase() { m_service.reset(); }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        qputenv("YSJ_HOSTS_API", m_service->baseUrl().toUtf8());
        m_service->clearRequests();
        m_service->clearSwitches();
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);
    }

    void cleanup()
    {
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);
        qunsetenv("YSJ_HOSTS_API");
        m_home.reset();
    }

    // Two threads asking at once share one fetch and one credential.
    void fetchedOnceForTwoThreads()
    {
        DevService::Switch slow;
        slow.delayMs = 500;
        m_service->setSwitch("api/configuration", slow);
        std::shared_ptr<WAAuthenticationCredential> a, b;
        std::unique_ptr<QThread> first(QThread::create([&a] { a = AppDelegate::shared().authenticationCredential(); }));
        std::unique_ptr<QThread> second(QThread::create([&b] { b = AppDelegate::shared().authenticationCredential(); }));
        first->start();
        second->start();
        QVERIFY(first->wait(30000) && second->wait(30000));
        QVERIFY(a);
        QCOMPARE(a, b);
        QCOMPARE(a->accountName(), QString("devstoreaccount1"));
        QCOMPARE(configurationFetches(), 1);
        QCOMPARE(AppDelegate::shared().cloudConfig()->azureAccountName(), std::optional<QString>("devstoreaccount1"));
        QCOMPARE(configurationFetches(), 1);
    }

    // The fetch waits in its thread's event loop, so a timer or queued slot of that thread may
    // ask again meanwhile: that call must neither wait on a lock the fetch holds nor on the
    // fetch below it on its own stack.
    void askedAgainWhileFetching()
    {
        DevService::Switch slow;
        slow.delayMs = 800;
        m_service->setSwitch("api/configuration", slow);
        auto outer = std::make_shared<std::shared_ptr<WAAuthenticationCredential>>();
        auto inner = std::make_shared<std::shared_ptr<WAAuthenticationCredential>>();
        std::unique_ptr<QThread> thread(QThread::create([outer, inner] {
            QTimer::singleShot(100, [inner] { *inner = AppDelegate::shared().authenticationCredential(); });
            *outer = AppDelegate::shared().authenticationCredential();
        }));
        thread->start();
        if (!thread->wait(15000)) {
            thread.release(); // stuck for good; the process ends with it
            QFAIL("the call made while fetching never returns");
        }
        QVERIFY(*outer && *inner);
        QCOMPARE(*outer, *inner);
    }

    // A failed fetch caches nothing, so the next use fetches again; a reply that is not JSON
    // counts as failed.
    void failedFetchIsNotCached_data()
    {
        QTest::addColumn<DevService::Switch>("failure");
        DevService::Switch notFound;
        notFound.status = 404;
        DevService::Switch notJson;
        notJson.notJson = true;
        DevService::Switch html;
        html.html = true;
        QTest::newRow("404") << notFound;
        QTest::newRow("not JSON") << notJson;
        QTest::newRow("HTML page") << html;
    }
    void failedFetchIsNotCached()
    {
        QFETCH(DevService::Switch, failure);
        m_service->setSwitch("api/configuration", failure);
        QVERIFY(!AppDelegate::shared().cloudConfig());
        QVERIFY(!AppDelegate::shared().authenticationCredential());
        QCOMPARE(configurationFetches(), 2);
        m_service->clearSwitches();
        QVERIFY(AppDelegate::shared().authenticationCredential());
        QCOMPARE(configurationFetches(), 3);
    }

    // JSON without a usable account is kept: no credential, and no further fetch.
    void configurationWithoutAccount()
    {
        DevService::Switch empty;
        empty.body = QByteArray("{}");
        m_service->setSwitch("api/configuration", empty);
        QVERIFY(AppDelegate::shared().cloudConfig());
        QCOMPARE(AppDelegate::shared().cloudConfig()->withdrawalQuota(), 5.0);
        QVERIFY(!AppDelegate::shared().authenticationCredential());
        QCOMPARE(configurationFetches(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppCloud)
#include "tst_appcloud.moc"
