#include "TestSupport.h"
#include "VRDFileLogger.h"
#include "VRDLog.h"
#include "VRDLogFileManager.h"
#include "VRDLogFormatter.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>

static VRDLogFileManager::Identity identity(const QString &user, const QString &build = "100")
{
    return {user, build, "0123456789abcdef", "云穗集1.0.0(100)\n channel:App Store \nx86_64 Linux6.1"};
}

// A file logger in the folder, with the log's formatter, taking errors, warnings and
// information, as the client attaches its own.
static std::shared_ptr<VRDFileLogger> addFileLogger(const QString &dir)
{
    auto logger = std::make_shared<VRDFileLogger>(
        std::make_shared<VRDLogFileManager>(dir, [] { return identity("vrd"); }));
    logger->setLogFormatter(std::make_shared<VRDLogFormatter>());
    VRDLog::addLogger(logger, VRDLogFlagError | VRDLogFlagWarning | VRDLogFlagInfo);
    return logger;
}

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("letter");
        QTest::newRow("error") << 1 << "E";
        QTest::newRow("warning") << 2 << "W";
        QTest::newRow("info") << 4 << "I";
        QTest::newRow("debug") << 8 << "D";
        QTest::newRow("other") << 16 << "V";
    }
    void lineFormat()
    {
        QFETCH(int, flag);
        QFETCH(QString, letter);
        VRDLogFormatter formatter;
        const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 3, 7), Qt::LocalTime);
        QCOMPARE(formatter.formatLogMessage({flag, at, "hello", {}, {}, 0}),
                 letter + " 2026-03-04 09:05:03:007 | hello\n");
    }

    void fileNamesAndAcceptance()
    {
        TestHome home;
        const QString dir = home.path() + "/Logs";
        QString user = "vrd";
        VRDLogFileManager manager(dir, [&] { return identity(user); });
        const QString today = VRDLogFileManager::todayUtc();
        QCOMPARE(manager.newLogFileName(), "vrd_" + today + "_ios100_0123456789abcdef.log");
        QVERIFY(manager.isLogFile(manager.newLogFileName()));
        QVERIFY(!manager.isLogFile("vrd_20000101_ios100_0123456789abcdef.log"));
        QVERIFY(!manager.isLogFile("42_" + today + "_ios100_0123456789abcdef.log"));
        QVERIFY(!manager.isLogFile("vrd_" + today + "_ios100_0123456789abcdef.txt"));
        // A build number holding "-" gives more than four parts: never a log file.
        VRDLogFileManager odd(dir, [] { return identity("vrd", "1-2"); });
        QVERIFY(!odd.isLogFile(odd.newLogFileName()));
        user = "42";
        QVERIFY(manager.isLogFile("42_" + today + "_ios100_0123456789abcdef.log"));
    }

    void fileNameOfTheAccount_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain id") << "42" << "42_";
        QTest::newRow("slash") << "a/b" << "vrd_";
        QTest::newRow("parent") << "../../escaped" << "vrd_";
        QTest::newRow("dot") << ".." << "vrd_";
    }
    void fileNameOfTheAccount()
    {
        QFETCH(QString, userId);
        QFETCH(QString, prefix);
        TestHome home;
        const QString dir = home.path() + "/Logs";
        VRDLogFileManager manager(dir, [&] { return identity(userId); });
        QVERIFY2(manager.newLogFileName().startsWith(prefix), qPrintable(manager.newLogFileName()));
        const QString path = manager.createNewLogFile();
        QCOMPARE(QFileInfo(path).absolutePath(), dir);
        QVERIFY(QFileInfo(path).isFile());
    }

    void newFileHasHeaderAndOnlyThreeLevelsAreWritten()
    {
        TestHome home;
        const auto logger = addFileLogger(home.path() + "/Logs");
        VRDLogInfo("info line");
        VRDLogDebug("debug line");
        VRDLogWarn("warn line");
        VRDLogError("error line");
        VRDLog::removeAllLoggers();

        QFile file(logger->currentLogFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("云穗集1.0.0(100)\n channel:App Store \nx86_64 Linux6.1\n\n"));
        QVERIFY(text.contains(" | info line\n"));
        QVERIFY(text.contains("\nW "));
        QVERIFY(text.contains(" | error line\n"));
        QVERIFY(!text.contains("debug line"));
    }

    // The log files are uploaded: a path under the home ("$HOME" here) is written in its tilde
    // form, which holds no login name, and an address without its user information and query.
    void linesHoldNoHomePathNorQuery_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("file in the home") << "remove audio file:$HOME/Documents/7/wav/5_7_1_2.wav"
                                          << "remove audio file:~/Documents/7/wav/5_7_1_2.wav";
        QTest::newRow("the home itself") << "home $HOME, full" << "home ~, full";
        QTest::newRow("a folder beside the home") << "$HOME2/x" << "$HOME2/x";
        QTest::newRow("signed address") << "Request URL: http://127.0.0.1:1/store/a%20b?sv=1&sig=x%2By done"
                                        << "Request URL: http://127.0.0.1:1/store/a%20b done";
        QTest::newRow("login in the address") << "GET https://wang:pw@host/p#part" << "GET https://host/p";
        QTest::newRow("plain address") << "page http://host/a.html" << "page http://host/a.html";
    }
    void linesHoldNoHomePathNorQuery()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        TestHome home;
        const QString dir = home.path() + "/Library/Caches/Logs";
        auto logger = VRDLog::configureFileLogging(dir);
        VRDLogInfo(QString(message).replace("$HOME", home.path()));
        VRDLog::removeAllLoggers();
        const QString text = QString::fromUtf8(TestSupport::readFile(logger->currentLogFilePath()));
        QVERIFY2(text.contains(" | " + QString(written).replace("$HOME", home.path()) + "\n"), qPrintable(text));
    }

    void keepsAtMost35FilesOfToday()
    {
        TestHome home;
        const QString dir = home.path() + "/Logs";
        QDir().mkpath(dir);
        const QString today = VRDLogFileManager::todayUtc();
        for (int i = 0; i < 40; ++i) {
            QFile f(QString("%1/vrd_%2_ios100_dev%3.log").arg(dir, today).arg(i, 2, 10, QChar('0')));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QFile old(dir + "/vrd_20000101_ios100_dev.log");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        VRDLogFileManager manager(dir, [] { return identity("vrd"); });
        manager.deleteOldLogFiles();
        QCOMPARE(manager.sortedLogFilePaths().size(), 35);
        // Files of earlier days leave only through the log upload.
        QVERIFY(QFile::exists(dir + "/vrd_20000101_ios100_dev.log"));
    }

    // The launch's file logger names its first file after the current account. An account the
    // store can no longer read makes the store log that failure while the file is being named;
    // the logger must write both lines rather than wait on itself.
    void unreadableAccountStillLogs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("damaged store") << "store";
        QTest::newRow("lost keychain file") << "keychain";
        QTest::newRow("changed key") << "key";
    }
    void unreadableAccountStillLogs()
    {
        QFETCH(QString, damage);
        TestHome home;
        VRDUserManager::resetShared();
        auto &users = VRDUserManager::sharedManager();
        VRDUserInfo user;
        user.userId = "7";
        user.username = "seven";
        user.passwd = "pw";
        user.accessToken = "token";
        QVERIFY(users.setCurrentUser(user) && users.loginUser("7"));
        VRDUserManager::resetShared(); // the next launch
        if (damage == "store")
            TestSupport::writeFile(users.dbPath(), QByteArray(4096, 'x'));
        else if (damage == "keychain")
            QVERIFY(QFile::remove(home.path() + "/Library/Preferences/keychain.json"));
        else
            qputenv("YSJ_SECRETS_USER_KEY", "another key text");

        const QString dir = home.path() + "/Library/Caches/Logs";
        VRDLog::configureFileLogging(dir);
        // On a thread of its own, so that a logger that waits on itself fails the test.
        auto done = std::make_shared<std::atomic_bool>(false);
        std::thread([done] {
            VRDLogError("first line");
            VRDLogInfo("second line");
            VRDLog::flush();
            *done = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        VRDLog::removeAllLoggers();
        qunsetenv("YSJ_SECRETS_USER_KEY");
        VRDUserManager::resetShared();

        const QStringList logs = QDir(dir).entryList({"*.log"});
        QCOMPARE(logs.size(), 1);
        const QString text = QString::fromUtf8(TestSupport::readFile(dir + "/" + logs.first()));
        QVERIFY2(text.contains(" | first line\n") && text.contains(" | second line\n"), qPrintable(text));
        // The store's own complaint is written too, after the line that asked.
        QVERIFY2(text.indexOf(" | first line") < text.lastIndexOf("\nE "), qPrintable(text));
    }

    // The program's end writes every line logged before it and then takes no more: a line
    // logged afterwards (by a thread still running while the process exits) is dropped, not
    // written by a logger that reads what the exit destroys. A writer held up keeps the end
    // waiting only as long as it was given.
    void closeWritesWhatCameBeforeAndDropsTheRest()
    {
        TestHome home;
        const auto logger = addFileLogger(home.path() + "/Logs");
        for (int i = 0; i < 300; ++i)
            VRDLogInfo(QString("line %1").arg(i));
        QVERIFY(VRDLog::close());
        const QString path = logger->currentLogFilePath();
        QVERIFY(TestSupport::readFile(path).endsWith(" | line 299\n"));
        std::thread late([] {
            VRDLogInfo("late line");
            VRDLogError("late error");
        });
        late.join();
        VRDLogInfo("later line");
        VRDLog::flush();
        QVERIFY(!TestSupport::readFile(path).contains("late"));

        // The next file is named by a store that does not answer until told to.
        QSemaphore answer;
        auto held = std::make_shared<VRDLogFileManager>(home.path() + "/Held", [&answer] {
            answer.acquire();
            answer.release();
            return identity("vrd");
        });
        VRDLog::addLogger(std::make_shared<VRDFileLogger>(held), VRDLogFlagInfo);
        VRDLogInfo("held line");
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!VRDLog::close(200));
        QVERIFY(waited.elapsed() >= 200);
        answer.release();
        VRDLog::flush();
        VRDLogInfo("after the end");
        VRDLog::flush();
        const QStringList written = QDir(home.path() + "/Held").entryList({"*.log"});
        QCOMPARE(written.size(), 1);
        QVERIFY(!TestSupport::readFile(home.path() + "/Held/" + written.first()).contains("after the end"));
    }

    // An error is written after the lines before it, so its thread waits for them; not past the
    // log's end, though: a close while the file is held up lets the thread go, its line dropped.
    void errorWaitEndsAtTheClose()
    {
        TestHome home;
        QSemaphore answer;
        auto held = std::make_shared<VRDLogFileManager>(home.path() + "/Held", [&answer] {
            answer.acquire();
            answer.release();
            return identity("vrd");
        });
        VRDLog::addLogger(std::make_shared<VRDFileLogger>(held), VRDLogFlagError | VRDLogFlagInfo);
        auto release = qScopeGuard([&answer] { answer.release(); });
        VRDLogInfo("held line");
        std::atomic<bool> returned{false};
        std::thread error([&returned] {
            VRDLogError("an error");
            returned = true;
        });
        auto join = qScopeGuard([&error] { error.join(); });
        QTest::qWait(200);
        QVERIFY(!returned); // behind the held line
        QVERIFY(!VRDLog::close(100));
        QVERIFY(QTest::qWaitFor([&returned] { return returned.load(); }, 3000));
        release.dismiss();
        answer.release();
        join.dismiss();
        error.join();
        VRDLog::flush();
        const QStringList written = QDir(home.path() + "/Held").entryList({"*.log"});
        QCOMPARE(written.size(), 1);
        QVERIFY(!TestSupport::readFile(home.path() + "/Held/" + written.first()).contains("an error"));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
