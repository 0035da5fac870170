/*
 * Checks a range of utility helpers against small fixtures built here. These cover JSON reading
 * and writing, Base64 and query-string decoding, forced file moves and copies, and the device id
 * kept in both the keychain and user defaults. They also cover app details, readable sizes,
 * shuffles, date formatters, audio durations and chunked export. The helpers writeFile and
 * readFile handle files; le32 and be32 write 4-byte integer fields, wav assembles a RIFF header,
 * and box assembles a size-prefixed MP4-style box. Tests that touch files or settings run inside a
 * TestHome and build their paths from home.path().
 */
#include "DateFormatterHelper.h"
#include "DayPartion.h"
#include "ExportManager.h"
#include "ForceOperation.h"
#include "HVJSONKit.h"
#include "KeychainStore.h"
#include "Paths.h"
#include "QueryString.h"
#include "ShuffleUtil.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "VRDAsset.h"
#include "VRDHelper.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <algorithm>

static void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // QVERIFY in a helper returns only from the helper. The test is marked failed, but the caller
    // goes on running.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WAV fields are little-endian, while box sizes (be32) are big-endian.
static QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

static QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PCM WAV header with an odd-sized filler chunk (and its pad byte) before "data".
static QByteArray wav(quint32 byteRate, quint32 declaredData, int presentData)
{
    // The sample-rate field is byteRate / 2, and the duration follows from the byte rate. For
    // example, 48000 data bytes at 32000 bytes a second give 1.5 s.
    QByteArray fmt = QByteArray::fromHex("01000100") + le32(byteRate / 2) + le32(byteRate) + QByteArray::fromHex("02001000");
    // 36 counts "WAVE", the fmt chunk (8 + 16) and the data header (8). The 12-byte filler is not
    // included in it.
    QByteArray out = "RIFF" + le32(36 + declaredData) + "WAVE";
    out += "fmt " + le32(16) + fmt;
    // The filler declares 3 bytes and is followed by one pad byte so that "data" starts on an even
    // offset. A reader that skips exactly 3 bytes would miss it.
    out += "FLLR" + le32(3) + "abc" + QByteArray(1, '\0');
    // declaredData and presentData may differ, which lets a row model a header whose size was
    // never filled in.
    out += "data" + le32(declaredData) + QByteArray(presentData, '\0');
    return out;
}

static QByteArray box(const QByteArray &type, const QByteArray &body)
{
    // The size field counts the 8-byte header as well as the body.
    return be32(quint32(8 + body.size())) + type + body;
}

class TestHelpers : public QObject
{
    Q_OBJECT
private slots:
    void dictionaryReaders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("string");
        QTest::addColumn<bool>("isArray");
        QTest::addColumn<bool>("isDict");
        // Numbers come back as plain text, and 1234567890123 keeps all its digits with no
        // exponent. true reads as "1". Null, absent, array and object values give "0" from the
        // number reader. The string reader gives "" for null or absent values and compact JSON for
        // arrays and objects.
        QTest::newRow("integer") << R"({"v":3})" << "3" << "3" << false << false;
        QTest::newRow("fraction") << R"({"v":0.5})" << "0.5" << "0.5" << false << false;
        QTest::newRow("big integer") << R"({"v":1234567890123})" << "1234567890123" << "1234567890123" << false << false;
        QTest::newRow("text") << R"({"v":"12a"})" << "12a" << "12a" << false << false;
        QTest::newRow("true") << R"({"v":true})" << "1" << "1" << false << false;
        QTest::newRow("null") << R"({"v":null})" << "0" << "" << false << false;
        QTest::newRow("absent") << R"({})" << "0" << "" << false << false;
        QTest::newRow("array") << R"({"v":[1,"a"]})" << "0" << R"([1,"a"])" << true << false;
        QTest::newRow("object") << R"({"v":{"a":1}})" << "0" << R"({"a":1})" << false << true;
    }
    void dictionaryReaders()
    {
        QFETCH(QString, json);
        const QJsonObject dict = HVJSONKit::hv_objectFromJSONString(json).toObject();
        QTEST(ValueHelper::vrd_numberValueForKey(dict, "v"), "number");
        QTEST(ValueHelper::vrd_stringValueForKey(dict, "v"), "string");
        QTEST(ValueHelper::vrd_arrayValueForKey(dict, "v", nullptr), "isArray");
        QTEST(ValueHelper::vrd_dictValueForKey(dict, "v", nullptr), "isDict");
    }

    void jsonFunctions()
    {
        for (const char *notJson : {"", "plain words", "3", "\"text\"", "{\"a\":"})
            QVERIFY2(HVJSONKit::hv_objectFromJSONString(notJson).isUndefined(), notJson);
        QVERIFY(HVJSONKit::hv_objectFromJSONString("[1]").isArray());
        const QJsonObject o{{"a", 1}, {"b", "x y"}};
        QCOMPARE(HVJSONKit::hv_objectFromJSONData(HVJSONKit::hv_JSONData(o)).toObject(), o);
        // Output is compact, with the keys in the object's order.
        QCOMPARE(HVJSONKit::hv_JSONString(o), QString(R"({"a":1,"b":"x y"})"));
    }

    void base64_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("base64");
        QTest::addColumn<bool>("isText");
        QTest::newRow("empty") << QByteArray() << "" << true;
        QTest::newRow("one pad") << QByteArray("ab") << "YWI=" << true;
        QTest::newRow("two pads") << QByteArray("a") << "YQ==" << true;
        // These bytes encode to '+' and '/', so the standard alphabet is checked. They are not
        // valid UTF-8, so text decoding must fail.
        QTest::newRow("binary") << QByteArray::fromHex("fbff00") << "+/8A" << false;
        QTest::newRow("utf-8") << QString::fromUtf8("云穗集").toUtf8() << "5LqR56mX6ZuG" << true;
    }
    void base64()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, base64);
        QCOMPARE(VRDHelper::encodeByBase64StringWithData(bytes), base64);
        QCOMPARE(VRDHelper::decodeByBase64DataWithString(base64).value(), bytes);
        // Passing the same Base64 as bytes must decode identically.
        QCOMPARE(VRDHelper::decodeByBase64DataWithData(base64.toLatin1()).value(), bytes);
        QFETCH(bool, isText);
        const auto text = VRDHelper::decodeByBase64StringWithString(base64);
        QCOMPARE(text.has_value(), isText);
        if (isText)
            QCOMPARE(*text, QString::fromUtf8(bytes));
    }
    void base64Failures()
    {
        QCOMPARE(VRDHelper::encodeByBase64StringWithString(QString::fromUtf8("云穗集")), QString("5LqR56mX6ZuG"));
        QVERIFY(!VRDHelper::decodeByBase64DataWithString("not base64!"));
        // Padding followed by more data is rejected.
        QVERIFY(!VRDHelper::decodeByBase64DataWithString("YQ=x"));
        // Valid Base64 of bytes that are no UTF-8.
        QVERIFY(!VRDHelper::decodeByBase64StringWithString("//8="));
        QVERIFY(!VRDHelper::decodeByBase64StringWithData("//8="));
    }

    void queryString()
    {
        // For a repeated key the last value wins, so a is 3. A key without '=' maps to itself. In
        // "c=1=2" the value is the text after the last '='. Pairs with a malformed escape (%zz) or
        // bytes that are not UTF-8 (%FF) are dropped, which leaves 5 keys.
        const auto d = QueryString::dictionaryWithQueryString("a=1&b=x%20y&flag&c=1=2&a=3&%E4%B8%AD=%E6%96%87&bad=%zz&odd=%FF");
        QCOMPARE(d.value("a"), QString("3"));
        QCOMPARE(d.value("b"), QString("x y"));
        QCOMPARE(d.value("flag"), QString("flag"));
        QCOMPARE(d.value("c"), QString("2"));
        QCOMPARE(d.value(QString::fromUtf8("中")), QString::fromUtf8("文"));
        QVERIFY(!d.contains("bad"));
        QVERIFY(!d.contains("odd"));
        QCOMPARE(d.size(), 5);
    }

    void forcedMoveAndCopy()
    {
        TestHome home;
        const QString src = home.path() + "/src.txt";
        const QString dst = home.path() + "/dst.txt";
        QString error;

        writeFile(src, "new");
        writeFile(dst, "old");
        // Moving replaces the existing destination and removes the source.
        QVERIFY(ForceOperation::forceMoveItemAtPath(src, dst, &error));
        QCOMPARE(readFile(dst), QByteArray("new"));
        QVERIFY(!QFile::exists(src));

        // Missing source: fails and the destination stays.
        QVERIFY(!ForceOperation::forceMoveItemAtPath(src, dst, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(dst), QByteArray("new"));
        error.clear();
        QVERIFY(!ForceOperation::forceCopyItemAtPath(src, dst, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(dst), QByteArray("new"));

        writeFile(src, "copy");
        // The error argument may be left out.
        QVERIFY(ForceOperation::forceCopyItemAtPath(src, dst));
        QCOMPARE(readFile(dst), QByteArray("copy"));
        QCOMPARE(readFile(src), QByteArray("copy"));

        // Folders replace folders.
        QDir().mkpath(home.path() + "/d1/sub");
        writeFile(home.path() + "/d1/sub/f", "1");
        QDir().mkpath(home.path() + "/d2/stale");
        QVERIFY(ForceOperation::forceCopyItemAtPath(home.path() + "/d1", home.path() + "/d2"));
        QCOMPARE(readFile(home.path() + "/d2/sub/f"), QByteArray("1"));
        // The stale subfolder is gone, so a folder copy replaces the destination rather than
        // merging into it.
        QVERIFY(!QFile::exists(home.path() + "/d2/stale"));
        QVERIFY(ForceOperation::forceMoveItemAtPath(home.path() + "/d1", home.path() + "/d2"));
        QVERIFY(!QFile::exists(home.path() + "/d1"));
        QCOMPARE(readFile(home.path() + "/d2/sub/f"), QByteArray("1"));
    }

    // One file under two names: moving or copying it onto itself keeps it.
    void forcedOntoItself_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("copy");
        QTest::newRow("move, same name") << "f.txt" << false;
        QTest::newRow("move, through ..") << "sub/../f.txt" << false;
        // Appended after the "/" already added, this gives a double slash that still names f.txt.
        QTest::newRow("move, double slash") << "/f.txt" << false;
        // The link from QFile::link points at f.txt, so the move targets the same file under
        // another name.
        QTest::newRow("move onto a link to it") << "link.txt" << false;
        QTest::newRow("copy, same name") << "f.txt" << true;
        QTest::newRow("copy, through ..") << "sub/../f.txt" << true;
    }
    void forcedOntoItself()
    {
        QFETCH(QString, other);
        QFETCH(bool, copy);
        TestHome home;
        const QString path = home.path() + "/f.txt";
        writeFile(path, "kept");
        QDir().mkpath(home.path() + "/sub");
        QVERIFY(QFile::link(path, home.path() + "/link.txt"));
        const QString dst = home.path() + "/" + other;
        QString error;
        QVERIFY(copy ? ForceOperation::forceCopyItemAtPath(path, dst, &error)
                     : ForceOperation::forceMoveItemAtPath(path, dst, &error));
        // The file must keep its content. A destination that is the source itself must not be
        // cleared first.
        QCOMPARE(readFile(path), QByteArray("kept"));
    }

    void deviceUUID()
    {
        TestHome home;
        const QString first = VRDHelper::deviceUUID();
        // The id is 16 lowercase hex digits, and repeated calls return the same one.
        QCOMPARE(first.size(), 16);
        QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(first).hasMatch());
        QCOMPARE(VRDHelper::deviceUUID(), first);
        // The same id is stored in the keychain and in user defaults.
        QCOMPARE(KeychainStore::value("VRDdeviceSerial", "deviceSerial"), first);
        QCOMPARE(UserDefaults::standard().stringValue("deviceSerial"), first);

        // Lost user defaults: the keychain's id comes back and is written back.
        UserDefaults::standard().clear();
        QCOMPARE(VRDHelper::deviceUUID(), first);
        QCOMPARE(UserDefaults::standard().stringValue("deviceSerial"), first);

        // A value of the wrong length in either place is not an id.
        UserDefaults::standard().setValue("deviceSerial", "short");
        KeychainStore::setValue("VRDdeviceSerial", "deviceSerial", "also-not-16");
        const QString fresh = VRDHelper::deviceUUID();
        QCOMPARE(fresh.size(), 16);
        // When both stored values are invalid, a new id is made and written back to both places.
        QVERIFY(fresh != first);
        QCOMPARE(KeychainStore::value("VRDdeviceSerial", "deviceSerial"), fresh);

        // A keychain that cannot be read for a while (here a folder in its place) says nothing
        // of the id kept there: a stand-in serves meanwhile and stays nowhere, and once the
        // keychain reads again its id is the device's again.
        UserDefaults::standard().clear();
        const QString keychain = Paths::preferences() + "/keychain.json";
        // The keychain file under the preferences folder is moved aside, and a folder is put at
        // its path so it cannot be read.
        QVERIFY(QFile::rename(keychain, keychain + ".away"));
        QVERIFY(QDir().mkdir(keychain));
        const QString during = VRDHelper::deviceUUID();
        QCOMPARE(during.size(), 16);
        QVERIFY(QDir().rmdir(keychain));
        QVERIFY(QFile::rename(keychain + ".away", keychain));
        // Once the file is back, the id kept there is returned again and also rewritten into user
        // defaults.
        QCOMPARE(VRDHelper::deviceUUID(), fresh);
        QCOMPARE(UserDefaults::standard().stringValue("deviceSerial"), fresh);
    }

    void appInformation()
    {
        TestHome home;
        QCOMPARE(VRDHelper::channelId(), QString("App Store"));
        QCOMPARE(VRDHelper::buildVersion(), QString("100"));
        QCOMPARE(VRDHelper::releaseVersion(), QString("1.0.0"));
        QCOMPARE(VRDHelper::bundleName(), QString::fromUtf8("云穗集"));
        QVERIFY(!VRDHelper::deviceType().isEmpty());
        // osVersion must end with systemVersion.
        QVERIFY(VRDHelper::osVersion().endsWith(VRDHelper::systemVersion()));
        QVERIFY(!VRDHelper::isSimcardAvailable());

        const QString plist = home.path() + "/PushConfig.plist";
        const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
        writeFile(plist, head + "<key>APPKEY</key><string>x</string><key>CHANNEL</key><string>xiaomi</string></dict></plist>");
        QCOMPARE(VRDHelper::channelIdFromPlist(plist), QString("xiaomi"));
        writeFile(plist, head + "<key>CHANNEL</key><string></string></dict></plist>");
        // An empty CHANNEL falls back to the default channel.
        QCOMPARE(VRDHelper::channelIdFromPlist(plist), QString("App Store"));
        writeFile(plist, head + "<key>OTHER</key><dict><key>CHANNEL</key><string>inner</string></dict></dict></plist>");
        // Only a CHANNEL key at the top level of the root dict counts. The nested one is ignored.
        QCOMPARE(VRDHelper::channelIdFromPlist(plist), QString("App Store"));
    }

    void userDefaultsWrappers()
    {
        TestHome home;
        // The value comes first and the key second.
        VRDHelper::setUserDefaultsObj("v", "k");
        QCOMPARE(VRDHelper::userDeaultsForKey("k").toString(), QString("v"));
        VRDHelper::setUserDefaultsBool(true, "b");
        QVERIFY(VRDHelper::userDefaultsBoolValueForKey("b"));
        QVERIFY(!VRDHelper::userDefaultsBoolValueForKey("absent"));
        // An empty key is ignored: nothing is stored and nothing can be read back.
        VRDHelper::setUserDefaultsObj("x", "");
        QVERIFY(!VRDHelper::userDeaultsForKey("").isValid());
        QVERIFY(!UserDefaults::standard().contains(""));
    }

    void readableFileSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        // A worker reads Chinese: nothing below a kilobyte is spelt in English.
        QTest::newRow("0") << quint64(0) << "0 KB";
        // Units step by 1000, with one decimal and a trailing ".0" dropped. For example, 1234
        // bytes is 1.234 KB, shown as 1.2 KB.
        QTest::newRow("1") << quint64(1) << "1 字节";
        QTest::newRow("999") << quint64(999) << "999 字节";
        QTest::newRow("1000") << quint64(1000) << "1 KB";
        QTest::newRow("1234") << quint64(1234) << "1.2 KB";
        QTest::newRow("1.2 MB") << quint64(1200000) << "1.2 MB";
        // 999950 bytes is 999.95 KB, which rounds to 1000.0 at one decimal. The next unit is
        // therefore used, giving 1 MB.
        QTest::newRow("round up") << quint64(999950) << "1 MB";
        QTest::newRow("GB") << quint64(3500000000ull) << "3.5 GB";
    }
    void readableFileSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(VRDHelper::readableFileSize(bytes), text);
    }

    void shuffles()
    {
        QList<int> list;
        for (int i = 0; i < 50; ++i)
            list << i;
        auto copy = ShuffleUtil::shuffleArray(list);
        QCOMPARE(copy.size(), 50);
        // Once sorted, the copy equals the input, which shows the result is a permutation.
        std::sort(copy.begin(), copy.end());
        QCOMPARE(copy, list);
        auto inPlace = list;
        ShuffleUtil::shuffle(inPlace);
        QVERIFY(inPlace != list); // 1 in 50! to fail by chance
        std::sort(inPlace.begin(), inPlace.end());
        QCOMPARE(inPlace, list);
        QList<int> one{7};
        // A one-element list must stay unchanged.
        ShuffleUtil::shuffle(one);
        QCOMPARE(one, QList<int>{7});
    }

    void datesAndDayPart()
    {
        const QDateTime t(QDate(2015, 3, 9), QTime(7, 5, 30), Qt::LocalTime);
        // The shared formatter prints the full date and time, while the upload formatter drops the
        // year and the seconds.
        QCOMPARE(DateFormatterHelper::sharedDateFormatter().stringFromDate(t), QString("2015-03-09 07:05:30"));
        QCOMPARE(DateFormatterHelper::uploadedDateFormatter().stringFromDate(t), QString("03-09 07:05"));
        // Both calls return the same object, so the formatter is shared.
        QCOMPARE(&DateFormatterHelper::sharedDateFormatter(), &DateFormatterHelper::sharedDateFormatter());
        // Parsing the printed text gives back the same local time.
        QCOMPARE(DateFormatterHelper::sharedDateFormatter().dateFromString("2015-03-09 07:05:30"), t);
        // dayPartDate cuts a time to local midnight of its day.
        QCOMPARE(DayPartion::dayPartDate(t), QDateTime(QDate(2015, 3, 9), QTime(0, 0), Qt::LocalTime));
    }

    void assetDuration_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("seconds");
        QTest::newRow("wav 1.5 s") << wav(32000, 48000, 48000) << 1.5;
        // A data size of 0xFFFFFFFF is not trusted. The bytes actually present are used instead,
        // so 16000 / 32000 = 0.5 s.
        QTest::newRow("wav size never patched") << wav(32000, 0xFFFFFFFFu, 16000) << 0.5;
        // Without a fmt chunk there is no byte rate, so the duration is 0.
        QTest::newRow("wav without fmt") << QByteArray("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd", 24) << 0.0;
        QTest::newRow("truncated") << QByteArray("RIFF") << 0.0;
        QTest::newRow("not audio") << QByteArray("hello world, not audio") << 0.0;
        // In version 0, 4 bytes of version and flags and 8 bytes of two 32-bit times come before
        // the timescale 44100 and the duration 88200. That gives 88200 / 44100 = 2 s.
        const QByteArray mvhd0 = box("mvhd", QByteArray(4, '\0') + QByteArray(8, '\0') + be32(44100) + be32(88200) + QByteArray(80, '\0'));
        const QByteArray ftyp = box("ftyp", QByteArray("M4A \0\0\0\0M4A mp42", 16));
        QTest::newRow("m4a 2 s") << ftyp + box("free", "xx") + box("moov", mvhd0) + box("mdat", "...") << 2.0;
        // In version 1 the times are 64-bit (16 bytes), and the duration is 64-bit after the
        // 32-bit timescale. That gives 2500 / 1000 = 2.5 s.
        QByteArray mvhd1Body = QByteArray::fromHex("01000000") + QByteArray(16, '\0') + be32(1000)
                               + QByteArray(4, '\0') + be32(2500) + QByteArray(80, '\0');
        QTest::newRow("m4a version 1") << ftyp + box("moov", box("mvhd", mvhd1Body)) << 2.5;
        // moov is found even without an ftyp box, and after other boxes such as free, wide or
        // mdat.
        QTest::newRow("mov without ftyp") << box("moov", mvhd0) + box("mdat", "...") << 2.0;
        QTest::newRow("mov with moov last") << box("wide", "") + box("mdat", "...") + box("moov", mvhd0) << 2.0;
        QTest::newRow("m4a without moov") << ftyp + box("mdat", "...") << 0.0;
        // A box that claims a size far past the end of the data gives 0.
        QTest::newRow("m4a bad box size") << ftyp + be32(0x7fffffff) + "moov" << 0.0;
    }
    void assetDuration()
    {
        QFETCH(QByteArray, content);
        QFETCH(double, seconds);
        TestHome home;
        const QString path = home.path() + "/Documents/rec.m4a";
        QDir().mkpath(home.path() + "/Documents");
        writeFile(path, content);
        const VRDAsset asset = VRDAsset::assetWithRelativePath("~/Documents/rec.m4a");
        // "~/" is resolved against the TestHome folder.
        QCOMPARE(asset.path(), path);
        QCOMPARE(asset.relativePath(), QString("~/Documents/rec.m4a"));
        QCOMPARE(asset.name(), QString("rec.m4a"));
        QCOMPARE(asset.durationTime(), seconds);
        // Both duration methods must give the same result for every row.
        QCOMPARE(asset.methodDurationTime(), seconds);
    }
    void assetValues()
    {
        VRDAsset asset = VRDAsset::assetWithPath("/nowhere/x.m4a");
        // A path that does not exist gives a duration of 0.
        QCOMPARE(asset.durationTime(), 0.0);
        QVERIFY(!asset.needed());
        // An asset made from a plain path has null relative and reference paths until they are
        // set.
        QVERIFY(asset.relativePath().isNull() && asset.referencePath().isNull());
        asset.setNeeded(true);
        asset.setReferencePath("~/Documents/1/wav/x.wav.enc");
        QVERIFY(asset.needed());
        QCOMPARE(asset.referencePath(), QString("~/Documents/1/wav/x.wav.enc"));
    }

    void exportInChunks()
    {
        TestHome home;
        // The 17 bytes over 3 MiB leave a partial piece at the end.
        QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31);
        writeFile(home.path() + "/photo.jpg", data);
        // The existing destination is larger than the source, so the export must truncate it.
        // Otherwise trailing 'x' bytes would remain.
        writeFile(home.path() + "/out.jpg", QByteArray(5 * 1024 * 1024, 'x'));
        QVERIFY(ExportManager::exportToURL(home.path() + "/photo.jpg", home.path() + "/out.jpg"));
        QCOMPARE(readFile(home.path() + "/out.jpg"), data);

        QString error;
        // An output folder that does not exist fails and fills in the error.
        QVERIFY(!ExportManager::exportToURL(home.path() + "/photo.jpg", home.path() + "/no/dir/out", &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        // A missing source fails and fills in the error as well.
        QVERIFY(!ExportManager::exportToURL(home.path() + "/missing.jpg", home.path() + "/out2", &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
