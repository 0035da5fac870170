/*
 * Tests for the platform layer that the rest of the client builds on: layered settings and which
 * config files are read, tilde paths and the path-component check, the nesting bound of property
 * lists, the user defaults and how they read and write QSettings files, the keychain file,
 * rewrites on a full disk, notification posting, and the mapping from network information to a
 * reachability status. Almost every case first makes a TestHome and then works only below
 * home.path(), so no two cases share files. Each slot with a _data twin runs once per row and
 * takes its columns through QFETCH. Cases that need root, access lists, a mount of their own or a
 * given file system skip when these are missing.
 */
#include "AppConfig.h"
#include "KeychainStore.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "SafeFile.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "VRDObject.h"

#include <QFile>
#include <QNetworkInformation>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// Each private slot is one Qt Test case. Cases run in declaration order, so a slot that sets an
// environment variable unsets it before it ends, or on leaving through a scope guard.
class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    // The same key is looked up three ways: the built-in value, then config.ini after reload(),
    // then an environment variable named after the key, which wins while it is set.
    void settingsLayers()
    {
        TestHome home;
        QCOMPARE(AppConfig::instance().value("upload.interval_seconds"), QString("50"));
        QFile ini(home.path() + "/config.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[upload]\ninterval_seconds=7\n[hosts]\napi=http://a/\n");
        ini.close();
        // The file is taken in only at reload(), so the test calls it after writing. The
        // environment is consulted on each lookup, with no reload after qputenv.
        AppConfig::instance().reload();
        QCOMPARE(AppConfig::instance().value("upload.interval_seconds"), QString("7"));
        qputenv("YSJ_HOSTS_API", "http://b/");
        QCOMPARE(AppConfig::instance().value("hosts.api"), QString("http://b/"));
        // With the variable gone the file's value is back, so an environment value is never kept
        // once read.
        qunsetenv("YSJ_HOSTS_API");
        QCOMPARE(AppConfig::instance().value("hosts.api"), QString("http://a/"));
    }

    // A config.ini that another user owns or may write is not read: it could send the login
    // elsewhere. The worker's own, reached through a link of theirs or writable by a group that
    // holds them alone (as a desktop's umask 002 leaves it), is.
    void configOthersCanChangeIsLeftUnread_data()
    {
        // "change" says what is done to the file: a leading octal mode for chmod, "owner" to give
        // it to uid 65534, "own group" or "shared group" to pick its group, "access list" to grant
        // 65534 write, and "link" to make config.ini a link to settings.ini.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("read");
        QTest::newRow("own") << "" << true;
        QTest::newRow("another user's") << "owner" << false;
        QTest::newRow("writable by its own group") << "660 own group" << true;
        QTest::newRow("writable by a group with another user") << "660 shared group" << false;
        QTest::newRow("another user in its access list") << "640 access list" << false;
        QTest::newRow("writable by all") << "666" << false;
        QTest::newRow("own, through a link") << "link" << true;
        QTest::newRow("another user's, through a link") << "link owner" << false;
    }
    void configOthersCanChangeIsLeftUnread()
    {
        QFETCH(QString, change);
        QFETCH(bool, read);
        // ownPrivateGroup() and groupOfAnotherUser() return gid_t(-1) when the machine has no such
        // group. Other rows keep the process's own group, so the chown below changes nothing for
        // them.
        const gid_t group = change.endsWith("own group") ? TestSupport::ownPrivateGroup()
                            : change.endsWith("shared group") ? TestSupport::groupOfAnotherUser()
                                                              : ::getegid();
        if (group == gid_t(-1))
            QSKIP("no such group on this machine");
        TestHome home;
        const QString ini = home.path() + "/config.ini";
        QString file = ini;
        // In the link rows the content, mode and owner all go to settings.ini, the link's target.
        // Only the name config.ini is the link.
        if (change.startsWith("link")) {
            file = home.path() + "/settings.ini";
            QVERIFY(QFile::link(file, ini));
        }
        TestSupport::writeFile(file, "[hosts]\nauth=http://127.0.0.1:9/\n");
        // Starts at 0600 so that only the row's change makes it open to others.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QByteArray name = QFile::encodeName(file);
        if (change.endsWith("owner"))
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        else if (!change.isEmpty() && change != "link")
            QCOMPARE(::chmod(name.constData(), mode_t(change.section(' ', 0, 0).toUInt(nullptr, 8))), 0);
        // uid_t(-1) keeps the owner and changes only the group.
        QCOMPARE(::chown(name.constData(), uid_t(-1), group), 0);
        if (change.endsWith("access list") && !TestSupport::grantWrite(file, 65534))
            QSKIP("no access lists on this file system");
        AppConfig::instance().reload();
        // The auth host appears only when the file was read, so comparing that with "read" covers
        // both outcomes of every row.
        QCOMPARE(AppConfig::instance().value("hosts.auth") == "http://127.0.0.1:9/", read);
    }

    // expandTilde replaces a leading "~" with the current home and leaves absolute paths alone.
    // abbreviateWithTilde undoes it.
    void tildePathsAndSafeNames()
    {
        TestHome home;
        QCOMPARE(Paths::expandTilde("~/Documents/1"), home.path() + "/Documents/1");
        QCOMPARE(Paths::abbreviateWithTilde(home.path() + "/Documents/1"), QString("~/Documents/1"));
        QCOMPARE(Paths::expandTilde("/abs/x"), QString("/abs/x"));
    }

    // Refused are empty names, "." and "..", separators, NUL, names starting with a dot, and the
    // fixed names the client keeps for itself. The rest pass if short enough.
    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("task id") << "123_45" << true;
        QTest::newRow("file name") << "5_12_3.wav" << true;
        QTest::newRow("inner dot") << "a.b" << true;
        QTest::newRow("log-like") << "Logs" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("hidden") << ".x" << false;
        QTest::newRow("account database") << ".Users.sqlite" << false;
        QTest::newRow("its journal") << ".Users.sqlite-journal" << false;
        QTest::newRow("cached detail") << ".taskDetail" << false;
        QTest::newRow("old log folder") << "Log" << false;
        QTest::newRow("legacy records") << "NeedUpload" << false;
        QTest::newRow("completion dates") << "TaskComplete.plist" << false;
        QTest::newRow("recorder try") << "recordTry.txt" << false;
        QTest::newRow("series numbers") << "userSeriesNumber.txt" << false;
        // Room is kept for ".uploaded" within the file system's 255 bytes.
        QTest::newRow("246 bytes") << QString(246, 'a') << true;
        QTest::newRow("247 bytes") << QString(247, 'a') << false;
        QTest::newRow("300 characters") << QString(300, 'a') << false;
        // 100 characters of three UTF-8 bytes each make 300 bytes, so the bound counts encoded
        // bytes, not characters.
        QTest::newRow("100 letters of 3 bytes") << QString(100, QChar(0x5F55)) << false;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(Paths::isSafeComponent(name), safe);
        // A task id becomes a folder only through the same check.
        TestHome home;
        // taskFolder() returns a null string for any name the check refuses, so no unsafe id
        // becomes a folder.
        QCOMPARE(!VRDObject::taskFolder(name).isNull(), safe);
    }

    // The bound is 64 nested containers: 64 reads and 65 does not. The 100 000 row must come back
    // invalid like any other row past the bound.
    void propertyListDepth_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("readable");
        QTest::newRow("flat") << 1 << true;
        QTest::newRow("at the bound") << 64 << true;
        QTest::newRow("one past") << 65 << false;
        QTest::newRow("100 000 deep") << 100000 << false;
    }
    void propertyListDepth()
    {
        QFETCH(int, depth);
        QFETCH(bool, readable);
        // depth opening <array> tags around one string, then as many closing tags. For depth 1
        // that is ["x"].
        const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
                               + "<string>x</string>" + QByteArray("</array>").repeated(depth) + "</plist>";
        QCOMPARE(PropertyList::fromXml(xml).isValid(), readable);
        // The writer keeps the same bound.
        if (depth > 1000)
            return;
        QVariant value = QStringLiteral("x");
        // After the loop, value is nested exactly as deep as the XML above, so a read-back can be
        // compared with it.
        for (int i = 0; i < depth; ++i)
            value = QVariantList{value};
        const QByteArray written = PropertyList::toXml(value);
        // Past the bound toXml returns nothing, and write() below returns false.
        QCOMPARE(!written.isEmpty(), readable);
        if (readable)
            QCOMPARE(PropertyList::fromXml(written), value);
        TestHome home;
        QCOMPARE(PropertyList::write(home.path() + "/deep.plist", value), readable);
    }

    // The standard store and the named suite keep separate keys. After the first TestHome's scope
    // ends, a new home must not see its values, so the stores follow the current home.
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
        // The keychain lives under Paths::preferences(). Group and others must have no read bit.
        const auto perms = QFile::permissions(Paths::preferences() + "/keychain.json");
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // A disk that fills while the client runs: every small file it rewrites keeps its old
    // content, the write says it failed, and once there is room again the next write goes.
    void smallFilesSurviveAFullDisk_data()
    {
        // Paths are relative to the home. The lambda below picks the writer for each by its name.
        QTest::addColumn<QString>("file");
        QTest::newRow("keychain") << "Library/Preferences/keychain.json";
        QTest::newRow("user defaults") << "Library/Preferences/standard.ini";
        QTest::newRow("user defaults suite") << "Library/Preferences/AzureBlobCache.ini";
        QTest::newRow("property list") << "Documents/TaskComplete.plist";
        QTest::newRow("written whole") << "Documents/7/.taskDetail";
        QTest::newRow("picture cache, unsynced") << "Library/Caches/ImageCache/0123456789abcdef0123456789abcdef";
    }
    void smallFilesSurviveAFullDisk()
    {
        QFETCH(QString, file);
        TestHome home;
        // mounted() is false when no file system of its own can be made here, and the case skips.
        TestSupport::FullDisk disk(home.path(), 256 * 1024);
        if (!disk.mounted())
            QSKIP("no file system of its own can be mounted here (needs root)");
        const QString path = home.path() + '/' + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The ImageCache entry has no suffix, so it is matched by folder before the final branch.
        // That branch writes the remaining ".taskDetail" with SafeFile::write.
        const auto write = [&](const QString &text) {
            if (file.endsWith("keychain.json"))
                return KeychainStore::setValue("VRDUserManager", "privateKey", text);
            if (file.endsWith("standard.ini"))
                return UserDefaults::standard().setValue("appurl", text);
            if (file.endsWith("AzureBlobCache.ini"))
                return UserDefaults::suite("AzureBlobCache").setValue("abc", text);
            if (file.endsWith(".plist"))
                return PropertyList::write(path, QVariantMap{{"7", text}});
            if (file.contains("ImageCache"))
                return SafeFile::writeUnsynced(path, text.toUtf8());
            return SafeFile::write(path, text.toUtf8());
        };
        const QString before = QString(40, 'a');
        QVERIFY(write(before));
        // kept is the whole file as its writer laid it out. The later comparisons are byte for
        // byte against it, not only against the 40 letters.
        const QByteArray kept = TestSupport::readFile(path);
        QVERIFY(kept.contains(before.toUtf8()));

        QVERIFY(disk.fill());
        // Once the disk is filled, the 4000-byte rewrite must report failure.
        QVERIFY(!write(QString(4000, 'b')));
        QCOMPARE(TestSupport::readFile(path), kept);
        // Nothing was left beside it either.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        if (file.endsWith("standard.ini"))
            QCOMPARE(UserDefaults::standard().stringValue("appurl"), before);

        disk.freeUp();
        // After freeUp() the same size of write succeeds.
        QVERIFY(write(QString(4000, 'c')));
        QVERIFY(TestSupport::readFile(path).contains(QByteArray(4000, 'c')));
        // Only the unsynced cache write is checked for rights here.
        if (file.contains("ImageCache")) // the others' rights are tested with their own kinds
            QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // The user defaults write their own file; QSettings, which read it at the next start (and in
    // earlier builds wrote it), reads every value back as it was set.
    void userDefaultsReadBackThroughQSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("plain") << "appurl" << QVariant("http://127.0.0.1:8080/a?b=c&d=e");
        QTest::newRow("word") << "VRDRemindVersion" << QVariant("1.2.3");
        QTest::newRow("empty") << "empty" << QVariant(QString(""));
        QTest::newRow("blanks and signs") << "k" << QVariant(" a, \"b\"; c=d \\ @e\n\t ");
        QTest::newRow("at sign first") << "at" << QVariant("@Variant(x)");
        QTest::newRow("chinese") << "zh" << QVariant("云穗集");
        QTest::newRow("list") << "VRDUSERS" << QVariant(QStringList{"MTM4", "a,b", ""});
        QTest::newRow("empty list") << "none" << QVariant(QStringList{});
        QTest::newRow("one item list") << "one" << QVariant(QStringList{"x"});
        QTest::newRow("bool") << "VRDFIRSTLAUNCH" << QVariant(true);
        QTest::newRow("date") << "remind" << QVariant(QDateTime(QDate(2026, 12, 13), QTime(8, 30, 5, 7)));
        QTest::newRow("bytes") << "raw" << QVariant(QByteArray("\0\x01\xff(),", 6));
        QTest::newRow("key with slash") << "group/key" << QVariant("v");
        QTest::newRow("key with blanks") << "a key; [x]=%" << QVariant("v");
        QTest::newRow("chinese key") << "键" << QVariant("v");
    }
    void userDefaultsReadBackThroughQSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TestHome home;
        QVERIFY(UserDefaults::standard().setValue("other", "kept"));
        QVERIFY(UserDefaults::standard().setValue(key, value));
        // A plain QSettings on the defaults' file, as the next start reads it. Its status shows
        // whether the text parses.
        const QSettings ini(Paths::preferences() + "/standard.ini", QSettings::IniFormat);
        QCOMPARE(ini.status(), QSettings::NoError);
        QCOMPARE(ini.value("other").toString(), QString("kept"));
        // Lists are compared after toStringList() rather than as variants, since QSettings need
        // not hand back the same variant type for a list.
        if (value.typeId() == QMetaType::QStringList)
            QCOMPARE(ini.value(key).toStringList(), value.toStringList());
        else
            QCOMPARE(ini.value(key), value);
        // resetAll() drops what the defaults hold in memory, so the next read comes from the file.
        UserDefaults::resetAll(); // the next start
        QCOMPARE(UserDefaults::standard().value(key).toString(), value.toString());
        // Two keys, "other" and the row's key. Slashes or blanks in a key must not split it into
        // more keys.
        QCOMPARE(UserDefaults::standard().keys().size(), 2);
    }

    // A file QSettings wrote (earlier builds wrote their own): after the client changed another
    // key, QSettings reads every key and value back as it read them before. A key the client sets
    // itself is written in a form QSettings reads, under the name QSettings gives it.
    void userDefaultsKeepWhatQSettingsWrote_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("clientSets"); // the client sets it too; QSettings reads "general/x" as "General/x"
        const QDate day(2026, 12, 13);
        const QTime time(8, 30, 5, 7);
        QTest::newRow("empty list") << "none" << QVariant(QStringList{}) << true;
        QTest::newRow("invalid") << "nothing" << QVariant() << true;
        QTest::newRow("date-time with offset")
            << "offset" << QVariant(QDateTime(day, time, Qt::OffsetFromUTC, 5 * 3600 + 1800)) << true;
        QTest::newRow("date-time in UTC") << "utc" << QVariant(QDateTime(day, time, QTimeZone::utc())) << true;
        QTest::newRow("date-time in a named zone")
            << "zone" << QVariant(QDateTime(day, time, QTimeZone("America/New_York"))) << true;
        QTest::newRow("local date-time") << "local" << QVariant(QDateTime(day, time)) << true;
        QTest::newRow("date-time in a map")
            << "map" << QVariant(QVariantMap{{"at", QDateTime(day, time, QTimeZone::utc())}, {"n", 3}}) << true;
        QTest::newRow("number") << "n" << QVariant(5) << true;
        QTest::newRow("list") << "list" << QVariant(QStringList{"a", "b,c", ""}) << true;
        QTest::newRow("mixed list") << "mixed" << QVariant(QVariantList{1, "x", QVariant()}) << true;
        QTest::newRow("text with at sign") << "at" << QVariant("@Invalid()") << true;
        QTest::newRow("text with nul") << "nul" << QVariant(QString::fromLatin1("a\0b", 3)) << true;
        QTest::newRow("bytes") << "raw" << QVariant(QByteArray("\0\x01\xff(),", 6)) << true;
        QTest::newRow("rect") << "rect" << QVariant(QRect(1, 2, 3, 4)) << true;
        QTest::newRow("key ending in slash") << "a/" << QVariant("v") << true;
        QTest::newRow("key starting with slash") << "/a" << QVariant("v") << true;
        QTest::newRow("double slash") << "a//b" << QVariant("v") << true;
        QTest::newRow("groups") << "g/h/k" << QVariant("v") << true;
        QTest::newRow("group named general") << "general/x" << QVariant("v") << false;
        QTest::newRow("key named general") << "General" << QVariant("v") << true;
    }
    void userDefaultsKeepWhatQSettingsWrote()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, clientSets);
        TestHome home;
        const QString path = Paths::preferences() + "/standard.ini";
        QVERIFY(QDir().mkpath(Paths::preferences()));
        // Every key and value as a fresh QSettings reads the file.
        const auto readBack = [&path](QSettings::Status *status) {
            const QSettings ini(path, QSettings::IniFormat);
            *status = ini.status();
            QVariantMap all;
            for (const QString &k : ini.allKeys())
                all.insert(k, ini.value(k));
            return all;
        };
        // The same value: for a date-time also the same clock time and zone, not only the instant.
        const auto same = [](const QVariant &a, const QVariant &b) {
            // Equality alone accepts the same instant in another zone. The ISO text, time spec and
            // zone must also match, so a date-time at +05:30 does not pass as UTC.
            if (a.typeId() != b.typeId() || a != b)
                return false;
            if (a.typeId() != QMetaType::QDateTime)
                return true;
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            return x.toString(Qt::ISODateWithMs) == y.toString(Qt::ISODateWithMs) && x.timeSpec() == y.timeSpec()
                   && x.timeZone() == y.timeZone();
        };
        {
            // Written beside it and copied in place: QSettings keeps what it wrote in memory for
            // its path, and the reads below are to parse the file's text.
            const QString written = home.path() + "/written.ini";
            QSettings ini(written, QSettings::IniFormat);
            ini.setValue(key, value);
            ini.setValue("kept", "k");
            ini.sync();
            QCOMPARE(ini.status(), QSettings::NoError);
            // QFile::copy does not overwrite, and standard.ini does not yet exist in this fresh
            // home.
            QVERIFY(QFile::copy(written, path));
        }
        QSettings::Status status;
        QVariantMap expected = readBack(&status);
        QCOMPARE(status, QSettings::NoError);
        // Always two keys, the row's key and "kept". The invalid value is stored under its key
        // too.
        QCOMPARE(expected.size(), 2);

        UserDefaults::resetAll(); // the next start
        // Setting another key makes the defaults rewrite the file. Every key QSettings wrote must
        // come back the same.
        QVERIFY(UserDefaults::standard().setValue("other", "changed"));
        expected.insert("other", "changed");
        QVariantMap read = readBack(&status);
        QCOMPARE(status, QSettings::NoError);
        // expected came from QSettings itself, so "general/x" already stands under QSettings' own
        // spelling. The rewrite must neither rename nor drop a key.
        QCOMPARE(read.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(same(read.value(it.key()), it.value()),
                     qPrintable(it.key() + ": " + read.value(it.key()).toString() + " / " + it.value().toString()));

        // The invalid value and the "general/x" row end here; every other row is also set by the
        // client itself.
        if (!value.isValid() || !clientSets)
            return;
        // The client sets the key itself: one key still, under QSettings' name for it.
        QVERIFY(UserDefaults::standard().setValue(key, value));
        QVERIFY(UserDefaults::standard().setValue("other", "again"));
        read = readBack(&status);
        QCOMPARE(status, QSettings::NoError);
        // Still the same key set: setting the key must not add a second spelling of it.
        QCOMPARE(read.keys(), expected.keys());
        const QSettings ini(path, QSettings::IniFormat);
        QVERIFY2(same(ini.value(key), value), qPrintable(ini.value(key).toString()));
        QVERIFY(same(UserDefaults::standard().value(key), value));
    }

    // A keychain file that is there but cannot be read is never written over: what it held may
    // still be recovered.
    void unreadableKeychainIsNotWrittenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Both an empty file and cut-off JSON count as there but unreadable.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("damaged") << QByteArray("{\"VRDUserManager\":{\"privateKey\":\"AB");
    }
    void unreadableKeychainIsNotWrittenOver()
    {
        QFETCH(QByteArray, content);
        TestHome home;
        const QString path = TestSupport::writeFile(Paths::preferences() + "/keychain.json", content);
        QString value;
        // Unreadable is its own answer, apart from Found, for either kind of content.
        QCOMPARE(KeychainStore::read("VRDUserManager", "privateKey", &value), KeychainStore::Read::Unreadable);
        // While the file is unreadable any write is refused, and its bytes stay as they were.
        QVERIFY(!KeychainStore::setValue("VRDdeviceSerial", "deviceSerial", "0123456789abcdef"));
        QCOMPARE(TestSupport::readFile(path), content);
        // setAsideUnreadable() puts the content at the ".unreadable" name. After that a write goes
        // through and reads back as Found.
        QVERIFY(KeychainStore::setAsideUnreadable());
        QCOMPARE(TestSupport::readFile(path + ".unreadable"), content);
        QVERIFY(KeychainStore::setValue("VRDdeviceSerial", "deviceSerial", "0123456789abcdef"));
        QCOMPARE(KeychainStore::read("VRDdeviceSerial", "deviceSerial", &value), KeychainStore::Read::Found);
    }

    void notificationsRemovalDuringPost()
    {
        // Observers are keyed by the owner's address. The two local ints serve only as distinct
        // owners.
        auto &center = NotificationCenter::defaultCenter();
        int first = 0, second = 0;
        int owner1 = 0, owner2 = 0;
        // This observer removes the second one during the post. The second must then not run for
        // that post, so the center does not call an observer removed mid-post.
        center.addObserver(&owner1, "n", [&](const Notification &) {
            ++first;
            center.removeObserver(&owner2);
        });
        center.addObserver(&owner2, "n", [&](const Notification &) { ++second; });
        center.post("n", {{"count", 3}});
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
        // After removal a post reaches no observer of owner1, so first stays 1.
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
        // 0 means not reachable, 1 reachable over a metered or cellular link, and 2 reachable
        // otherwise. Disconnected is 0 whatever the medium.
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
        // The reachability host variable is saved and unset so defaultHost() is empty. The guard
        // puts the saved value back when the case ends.
        const QByteArray host = qgetenv("YSJ_NETWORK_REACHABILITY_HOST");
        qunsetenv("YSJ_NETWORK_REACHABILITY_HOST");
        auto restore = qScopeGuard([host] { qputenv("YSJ_NETWORK_REACHABILITY_HOST", host); });
        QVERIFY(Reachability::defaultHost().isEmpty());
        const int status = Reachability::probe(Reachability::defaultHost());
        QNetworkInformation *info = QNetworkInformation::instance();
        QVERIFY2(info, "the system's network information is loaded");
        // Only when the system knows its reachability can the probe be held to statusFor() of what
        // the system reports.
        if (info->reachability() != QNetworkInformation::Reachability::Unknown)
            QCOMPARE(status, Reachability::statusFor(info->reachability(), info->isMetered(), info->transportMedium()));
    }

    // A host name is resolved in the background; probes answer at once with the last answer.
    void reachabilityResolvesHostNamesInTheBackground()
    {
        // An empty host gives the system status.
        const int system = Reachability::probe(QString());
        // The first probe of a name not yet resolved answers at once with the system status. Later
        // probes give NotReachable once its look-up fails.
        QCOMPARE(Reachability::probe("nowhere.invalid"), system);
        QTRY_COMPARE(Reachability::probe("nowhere.invalid"), int(Reachability::NotReachable));
        QTRY_VERIFY(Reachability::probe("localhost") != Reachability::NotReachable);
        // Off the GUI thread too (the upload loop), and the answer lands all the same.
        int fromThread = -1;
        // Called from a plain std::thread and joined, the probe answers at once in the same way.
        std::thread([&fromThread] { fromThread = Reachability::probe("elsewhere.invalid"); }).join();
        QCOMPARE(fromThread, system);
        QTRY_COMPARE(Reachability::probe("elsewhere.invalid"), int(Reachability::NotReachable));

        // The monitor reports when the answer changes its status.
        Reachability monitor("neither.invalid");
        QSignalSpy changes(&monitor, &Reachability::reachabilityChanged);
        monitor.startNotifier(20);
        // The status can change only if the system status was not already NotReachable, so only
        // then is one signal awaited.
        if (system != Reachability::NotReachable)
            QTRY_COMPARE(changes.size(), 1);
    }

    // A forced state switched at run time reaches the monitor's watchers.
    void reachabilityForcedAtRunTime()
    {
        // YSJ_NETWORK_STATUS forces the status. The guard unsets it however the case ends.
        auto restore = qScopeGuard([] { qunsetenv("YSJ_NETWORK_STATUS"); });
        qputenv("YSJ_NETWORK_STATUS", "2");
        Reachability monitor(Reachability::defaultHost());
        QList<int> posted;
        // Keyed by &posted. The observer appends each notification's "status" value.
        NotificationCenter::defaultCenter().addObserver(&posted, QString::fromLatin1(Reachability::ChangedNotification),
                                                        [&posted](const Notification &note) {
                                                            posted << note.userInfo.value("status").toInt();
                                                        });
        monitor.startNotifier(20);
        for (const char *status : {"1", "0", "2"}) {
            qputenv("YSJ_NETWORK_STATUS", status);
            // While nothing has been posted the left side is -1, which matches no forced status.
            QTRY_COMPARE(posted.size() ? posted.last() : -1, QByteArray(status).toInt());
        }
        // The first forced 2 was in place before watching began and posted nothing. The three
        // later switches give exactly {1, 0, 2}, so a notice comes only on a change.
        QCOMPARE(posted, (QList<int>{1, 0, 2}));
        // Removed because the observer's lambda refers to this case's local list.
        NotificationCenter::defaultCenter().removeObserver(&posted);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
