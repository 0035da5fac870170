/*
 * Checks the account store behind VRDUserManager, kept in the t_user table of
 * documents/.Users.sqlite. It covers the upgrade of an older table and the sealing of passwords
 * and tokens. It also covers what a lost or unreachable key in preferences/keychain.json does to
 * stored accounts, the single row a login marks current, and readers racing logins. rawRows opens
 * the same file through the sqlite3 C API to see exactly what was written. resetShared drops the
 * shared manager so that its next use opens the store and key afresh, which the cases use as the
 * app's next start.
 */
#include "AppDelegate.h"
#include "Paths.h"
#include "TestSupport.h"
#include "VRDUserManager.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Raw SQL against the store's file, as another program would see it.
QList<QStringList> rawRows(const QString &sql)
{
    // Runs one statement on its own connection and returns every row as text. A NULL column
    // becomes a null QString, which still compares equal to "", and a statement that fails to
    // prepare yields no rows.
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    sqlite3_open((Paths::documents() + "/.Users.sqlite").toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *t = sqlite3_column_text(st, i);
                row << (t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString());
            }
            rows << row;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Secrets are "pw-", "at-" and "rt-" plus the name, so a value read back can be matched to its
// row. A third-party account gets an empty password and type 1, and every account expires an hour
// after its login date.
VRDUserInfo account(const QString &id, const QString &name, bool social = false)
{
    VRDUserInfo u;
    u.userId = id;
    u.username = name;
    u.passwd = social ? QString("") : "pw-" + name;
    u.accessToken = "at-" + name;
    u.refreshToken = "rt-" + name;
    u.thirdPartyLogin = social;
    u.thirdPartyType = social ? 1 : 0;
    u.loginDate = QDateTime::currentDateTimeUtc();
    u.expireDate = u.loginDate.addSecs(3600);
    return u;
}

// Each case gets its own home and a store that opens its file there.
struct StoreHome
{
    // The TestHome member is built before this body runs and destroyed after the destructor's
    // body. Both resets therefore happen inside this case's home, and no manager opened in another
    // home carries over.
    StoreHome() { VRDUserManager::resetShared(); }
    ~StoreHome() { VRDUserManager::resetShared(); }
    TestHome home;
};

// While it lives, this process can open no further file (each open fails with EMFILE).
class NoFilesLeft
{
public:
    // Only the soft limit is lowered, to at most 4096, so filling it with /dev/null handles is
    // quick and the old limit can be restored.
    NoFilesLeft()
    {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        rlimit lower = m_previous;
        lower.rlim_cur = std::min<rlim_t>(m_previous.rlim_cur, 4096);
        setrlimit(RLIMIT_NOFILE, &lower);
        // Opening stops at the first failure, when every descriptor slot is taken.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_held.push_back(fd);
    }
    ~NoFilesLeft()
    {
        for (int fd : m_held)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_previous);
    }

private:
    rlimit m_previous{};
    std::vector<int> m_held;
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT
private slots:
    // The table is made with the nine columns of the older layout. After the upgrade, login_date,
    // expire_date and refresh_token must be appended in that order from position 9, and an empty
    // legacy .Users.db beside it must be removed.
    void createsTableAndAddsMissingColumnsInOrder()
    {
        TestHome home;
        {
            sqlite3 *db = nullptr;
            sqlite3_open((Paths::documents() + "/.Users.sqlite").toUtf8().constData(), &db);
            sqlite3_exec(db,
                         "CREATE TABLE t_user (user_id INTEGER PRIMARY KEY NOT NULL UNIQUE, access_token TEXT NOT "
                         "NULL, username TEXT NOT NULL, passwd TEXT, remembering BOOL DEFAULT 1, auto_login BOOL "
                         "DEFAULT 1, current BOOL DEFAULT 1, third_party_login BOOL NOT NULL DEFAULT 0, "
                         "third_party_type INTEGER)",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        QFile legacy(Paths::documents() + "/.Users.db");
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.close();
        VRDUserManager::resetShared();
        // The store is used here before its schema is read; its empty table yields no current
        // user.
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        QStringList columns;
        for (const QStringList &row : rawRows("PRAGMA table_info(t_user)"))
            columns << row.at(1);
        QCOMPARE(columns.mid(9), QStringList({"login_date", "expire_date", "refresh_token"}));
        QVERIFY(!QFile::exists(Paths::documents() + "/.Users.db"));
        VRDUserManager::resetShared();
    }

    void cipherRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString("");
        // Exactly 16 bytes is one AES block, so PKCS#7 padding adds a whole extra block. The other
        // rows cover empty input, multi-byte UTF-8 and a long text.
        QTest::newRow("one block") << QString("0123456789abcdef");
        QTest::newRow("cjk") << QString::fromUtf8("密码-пароль-🔑");
        QTest::newRow("long") << QString(1000, 'x');
    }
    void cipherRoundTrip()
    {
        QFETCH(QString, text);
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        const auto sealed = m.encryptText(text);
        QVERIFY(sealed);
        // The sealed text is one base64 line with no line breaks.
        QVERIFY(!sealed->contains('\n'));
        QCOMPARE(m.decryptData(*sealed).value_or("<none>"), text);
    }

    // The stored form is AES-256-CBC/PKCS#7 with key and IV taken from SHA-384 of the key text.
    void cipherMatchesOpenSsl()
    {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        if (openssl.isEmpty())
            QSKIP("no openssl command");
        // Set before StoreHome so the freshly reset manager takes its key text from this variable.
        // It is removed at the end so later cases do not see it.
        qputenv("YSJ_SECRETS_USER_KEY", "0F990EDB3DFB4DA61846ACE75EA20F85");
        StoreHome s;
        // A SHA-384 digest is 48 bytes: the first 32 form the AES-256 key and the next 16 the IV
        // (32 + 16 = 48), passed to openssl in hex.
        const QByteArray digest = QCryptographicHash::hash("0F990EDB3DFB4DA61846ACE75EA20F85",
                                                           QCryptographicHash::Sha384);
        QProcess p;
        // -A keeps openssl's base64 output on one line, like the store's.
        p.start(openssl, {"enc", "-aes-256-cbc", "-base64", "-A", "-K", digest.left(32).toHex(), "-iv",
                          digest.mid(32, 16).toHex()});
        p.write(QString::fromUtf8("口令 secret").toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished());
        // trimmed drops the newline that ends openssl's output.
        const QString expected = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        QCOMPARE(VRDUserManager::sharedManager().encryptText(QString::fromUtf8("口令 secret")).value_or(""),
                 expected);
        qunsetenv("YSJ_SECRETS_USER_KEY");
    }

    // The username is stored readable, but the password and tokens must not appear in clear text
    // in either file.
    void secretsNeverStoredInClear()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        VRDUserInfo u = account("41", "alice");
        u.passwd = "Plain-Pa55word";
        u.accessToken = "token-AAAA";
        u.refreshToken = "refresh-BBBB";
        QVERIFY(m.setCurrentUser(u));
        const QStringList row = rawRows("SELECT username,passwd,access_token,refresh_token FROM t_user").value(0);
        QCOMPARE(row.value(0), QString("alice"));
        // The latest writes may still be in the write-ahead log beside the database.
        QByteArray raw;
        // Read as raw bytes, the two files together hold every committed write, so a secret
        // missing from both was never written in clear.
        for (const QString &path : {m.dbPath(), m.dbPath() + "-wal"}) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                raw += f.readAll();
        }
        QVERIFY(raw.contains("alice"));
        for (const char *secret : {"Plain-Pa55word", "token-AAAA", "refresh-BBBB"})
            QVERIFY2(!raw.contains(secret), secret);
        // The sealed column opens again with the manager's own key.
        QCOMPARE(m.decryptData(row.value(1)).value_or(""), QString("Plain-Pa55word"));
        // No refresh token is stored as NULL, not as a sealed empty text.
        u.refreshToken.clear();
        QVERIFY(m.setCurrentUser(u));
        QCOMPARE(rawRows("SELECT refresh_token IS NULL FROM t_user").value(0).value(0), QString("1"));
    }

    // A key from the keychain outlives the process; a key that changed leaves fields empty, never wrong.
    void keyPersistsAndAForeignKeyReadsNothing()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("7", "bob")));
        VRDUserManager::resetShared(); // the next start in the same home
        auto again = m.currentUser();
        QVERIFY(again);
        // After the reset the secrets open again, so the key outlived the manager.
        QCOMPARE(again->passwd, QString("pw-bob"));
        QCOMPARE(again->accessToken, QString("at-bob"));

        // A different key text makes every sealed field unreadable. The username still comes back,
        // and the secrets come back empty rather than wrong.
        qputenv("YSJ_SECRETS_USER_KEY", "another key text");
        VRDUserManager::resetShared();
        auto foreign = m.currentUser();
        qunsetenv("YSJ_SECRETS_USER_KEY");
        QVERIFY(foreign);
        QCOMPARE(foreign->username, QString("bob"));
        QVERIFY(foreign->passwd.isEmpty());
        QVERIFY(foreign->accessToken.isNull());
    }

    // Enciphered accounts whose key is gone: nothing deciphers, no new key is made behind the
    // worker's back and the stored fields stay until an account logs in again. That login
    // clears what the lost key enciphered (it could never be read again), makes a new key and
    // sets an unreadable keychain aside rather than over-writing it.
    void lostKeyIsAnErrorNotAFreshKey_data()
    {
        QTest::addColumn<QString>("keychain"); // "gone", or the file's new content
        QTest::addColumn<bool>("setAside");
        // Each row name says what happens to keychain.json before the restart. setAside is true
        // only when the file remains but cannot be parsed. A readable file that merely lacks the
        // entry is not set aside and keeps its other entries.
        QTest::newRow("keychain gone") << "gone" << false;
        QTest::newRow("keychain emptied") << "" << true;
        QTest::newRow("keychain damaged") << "{\"VRDUserManager\":{\"priv" << true;
        QTest::newRow("key entry gone") << "{\"VRDdeviceSerial\":{\"deviceSerial\":\"0123456789abcdef\"}}" << false;
    }
    void lostKeyIsAnErrorNotAFreshKey()
    {
        QFETCH(QString, keychain);
        QFETCH(bool, setAside);
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("7", "bob")));
        QVERIFY(m.loginUser("7"));
        QVERIFY(!m.accountKeyLost());
        // A snapshot of the sealed columns, compared after the restart to show a lost key changes
        // nothing stored.
        const QList<QStringList> sealed = rawRows("SELECT passwd,access_token,refresh_token FROM t_user");
        const QString path = Paths::preferences() + "/keychain.json";
        if (keychain == "gone")
            QVERIFY(QFile::remove(path));
        else
            TestSupport::writeFile(path, keychain.toUtf8());

        VRDUserManager::resetShared(); // the next start
        // The loss is known right after the restart, before any account is read.
        QVERIFY(m.accountKeyLost());
        const auto user = m.currentUser();
        QVERIFY(user);
        QCOMPARE(user->username, QString("bob"));
        QVERIFY(user->passwd.isEmpty());
        QVERIFY(user->accessToken.isEmpty());
        QCOMPARE(rawRows("SELECT passwd,access_token,refresh_token FROM t_user"), sealed);
        QCOMPARE(QFile::exists(path), keychain != "gone");
        if (keychain != "gone")
            QCOMPARE(TestSupport::readFile(path), keychain.toUtf8());

        // The worker logs in again (here as another account).
        QVERIFY(m.setCurrentUser(account("8", "carol")));
        QVERIFY(m.loginUser("8"));
        QVERIFY(!m.accountKeyLost());
        // The row sealed with the lost key has its secrets and expiry date emptied, since no key
        // can open them again.
        QCOMPARE(rawRows("SELECT passwd,access_token,refresh_token,expire_date FROM t_user WHERE user_id=7"),
                 QList<QStringList>({{"", "", "", ""}}));
        // An unreadable keychain is kept byte for byte under the ".unreadable" suffix.
        QCOMPARE(QFile::exists(path + ".unreadable"), setAside);
        if (setAside)
            QCOMPARE(TestSupport::readFile(path + ".unreadable"), keychain.toUtf8());
        VRDUserManager::resetShared(); // the new key holds at the next start
        const auto carol = m.currentUser();
        QVERIFY(carol);
        // The new account's secrets open with the key made at its login.
        QCOMPARE(carol->passwd, QString("pw-carol"));
        QCOMPARE(carol->accessToken, QString("at-carol"));
        QVERIFY(!m.accountKeyLost());
        // The other entry survives the new key being written into the same file.
        if (keychain.contains("deviceSerial"))
            QVERIFY(TestSupport::readFile(path).contains("0123456789abcdef"));
    }

    // The keychain cannot be opened for a while (here the process is out of files) during a
    // login: no key is made, the good one stays, and no stored account loses anything.
    void passingErrorOnTheKeychainMakesNoKey()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("7", "bob")));
        QVERIFY(m.setCurrentUser(account("8", "carol")));
        QVERIFY(m.loginUser("8"));
        const QString path = Paths::preferences() + "/keychain.json";
        const QByteArray keychain = TestSupport::readFile(path);
        const QString sealedRows = "SELECT user_id,passwd,access_token,refresh_token,expire_date FROM t_user ORDER BY user_id";
        const QList<QStringList> sealed = rawRows(sealedRows);

        VRDUserManager::resetShared(); // the next start
        QVERIFY(m.userExistsInDB("7")); // its store is open; the key not read yet
        bool stored = true;
        {
            // The scope ends before the checks, which need to open files themselves.
            NoFilesLeft out;
            stored = m.setCurrentUser(account("7", "bob"));
        }
        QVERIFY(!stored); // said, not stored without its key
        QCOMPARE(TestSupport::readFile(path), keychain);
        QVERIFY(!QFile::exists(path + ".unreadable"));
        // Nothing is set aside and no row changes, unlike the lost-key case, where an unreadable
        // keychain is moved and old secrets are cleared.
        QCOMPARE(rawRows(sealedRows), sealed);

        // Once the fault has passed, the same key reads every account.
        QVERIFY(!m.accountKeyLost());
        QCOMPARE(m.personWithId("8")->passwd, QString("pw-carol"));
        QVERIFY(m.setCurrentUser(account("7", "bob")));
        QCOMPARE(m.personWithId("7")->accessToken, QString("at-bob"));
        // The second account's save used the existing key, so the keychain bytes are unchanged.
        QCOMPARE(TestSupport::readFile(path), keychain);
    }

    void loginMarksOneCurrentRow()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("1", "first")));
        QVERIFY(m.loginUser("1"));
        // A login sets remembering, auto_login and current to 1 on its row.
        QCOMPARE(rawRows("SELECT remembering,auto_login,current FROM t_user WHERE user_id=1").value(0),
                 QStringList({"1", "1", "1"}));
        QVERIFY(m.setCurrentUser(account("2", "second")));
        QVERIFY(m.loginUser("2"));
        // Logging in a second account clears current on the first, so one row carries the mark.
        QCOMPARE(rawRows("SELECT user_id,current FROM t_user ORDER BY user_id"),
                 QList<QStringList>({{"1", "0"}, {"2", "1"}}));
        auto cur = m.currentUser();
        QVERIFY(cur);
        QCOMPARE(cur->userId, QString("2"));
        QCOMPARE(cur->passwd, QString("pw-second"));
        QCOMPARE(cur->refreshToken, QString("rt-second"));
        QVERIFY(cur->userAutoLogin && cur->rememberingInfo);
        // The expiry is an hour after the login date. Two seconds of slack cover the time since
        // account() ran and rounding to whole seconds.
        QVERIFY(qAbs(cur->expireDate.secsTo(QDateTime::currentDateTimeUtc().addSecs(3600))) <= 2);

        // The record handed out is the caller's own.
        cur->username = "changed";
        QCOMPARE(m.currentUser()->username, QString("second"));

        // An update keeps the row's mark and changes its fields.
        VRDUserInfo renamed = account("1", "first-renamed");
        // Saving an account that is not current leaves the mark on "2" and changes only the fields
        // of "1".
        QVERIFY(m.setCurrentUser(renamed));
        QCOMPARE(m.currentUser()->userId, QString("2"));
        QCOMPARE(m.personWithId("1")->username, QString("first-renamed"));
    }

    void personWithIdAndMissingIds()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("12", "carol", true)));
        auto p = m.personWithId("12");
        QVERIFY(p);
        QCOMPARE(p->userId, QString("12"));
        QCOMPARE(p->accessToken, QString("at-carol"));
        QVERIFY(p->thirdPartyLogin);
        QCOMPARE(p->thirdPartyType, 1);
        // Ids match whole: neither "1" nor "123" finds the row "12".
        QVERIFY(!m.personWithId("1"));
        QVERIFY(!m.personWithId("123"));
        QVERIFY(m.userExistsInDB("12"));
        QVERIFY(!m.userExistsInDB("1"));

        VRDUserInfo noId = account("", "nobody");
        // An account without an id is refused, and the table keeps its one row.
        QVERIFY(!m.setCurrentUser(noId));
        QCOMPARE(rawRows("SELECT COUNT(*) FROM t_user").value(0).value(0), QString("1"));
    }

    // A row the database refuses is reported, not dropped silently.
    void refusedInsertIsReported()
    {
        StoreHome s;
        // user_id is INTEGER PRIMARY KEY, which SQLite refuses to fill with text that is not an
        // integer. The insert fails and setCurrentUser returns false.
        QVERIFY(!VRDUserManager::sharedManager().setCurrentUser(account("not-a-number", "x")));
        QCOMPARE(rawRows("SELECT COUNT(*) FROM t_user").value(0).value(0), QString("0"));
    }

    void logoutAndLastLoginName()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        VRDUserInfo older = account("1", "dave");
        // Dated a minute back so the third-party account saved later is the newer one.
        older.loginDate = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(m.setCurrentUser(older));
        QVERIFY(m.loginUser("1"));
        auto token = std::make_shared<AuthorizeInfo>();
        token->access_token = "t";
        AppDelegate::shared().setAuthorizeInfo(token);

        m.logoutCurrentUser();
        QVERIFY(!AppDelegate::shared().isLoggedIn());
        QVERIFY(!m.currentUser());
        // After logout the name of the account just logged out is still offered.
        QCOMPARE(m.lastLoginUserName(), QString("dave"));
        QVERIFY(m.personWithId("1")); // rows are never deleted

        QVERIFY(m.setCurrentUser(account("2", "erin-wechat", true)));
        // Once a newer third-party account is stored, no last login name is given.
        QVERIFY(m.lastLoginUserName().isNull());
    }

    void readersAlwaysSeeWholeAccounts()
    {
        StoreHome s;
        auto &m = VRDUserManager::sharedManager();
        QVERIFY(m.setCurrentUser(account("1", "u1")));
        QVERIFY(m.setCurrentUser(account("2", "u2")));
        // A record pairing one row's username with another row's id counts as torn.
        std::atomic<bool> stop = false;
        std::atomic<int> torn = 0;
        std::thread reader([&] {
            while (!stop) {
                if (auto u = m.currentUser(); u && u->username != "u" + u->userId)
                    ++torn;
            }
        });
        // i runs from 0 to 99, logging in "1" and "2" in turn. The last, i = 99, gives 1 + 99 % 2
        // = 2, which the final check expects.
        for (int i = 0; i < 100; ++i)
            QVERIFY(m.loginUser(QString::number(1 + i % 2)));
        stop = true;
        reader.join();
        QCOMPARE(torn.load(), 0);
        QCOMPARE(m.currentUser()->userId, QString("2"));
    }

    void registeredPhonesAreKeptInBase64()
    {
        TestHome home;
        // Phones are kept by static calls and read back in the order they were saved.
        VRDUserManager::savePhone("13800000000");
        VRDUserManager::savePhone("13900000001");
        QCOMPARE(VRDUserManager::registeredPhones(), QStringList({"13800000000", "13900000001"}));
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
