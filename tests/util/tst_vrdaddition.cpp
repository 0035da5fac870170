/*
 * Checks the VRDAddition helpers and VRDAsset::durationOfFile with data-driven Qt tests. They
 * cover duration text, recording length read from hand-built M4A and WAV bytes, masking of phone
 * numbers, accounts, names and ID numbers, phone validation, URL escaping, and the directory and
 * append-to-file helpers. The M4A and WAV builders write only the header fields each reader needs,
 * so each row varies one field. Tests that touch the disk write under a TestHome's path.
 */
#include "Paths.h"
#include "TestSupport.h"
#include "VRDAddition.h"
#include "VRDAsset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace VRDAddition;

// A minimal .m4a: "ftyp", then "moov" holding only "mvhd" of the version, time scale and duration.
static QByteArray m4aOf(int version, quint32 scale, quint64 duration)
{
    // Wraps a body in a box: a 4-byte big-endian size that counts its own 8-byte header, then the
    // four-character type, so an empty body gives size 8.
    auto box = [](const char *type, const QByteArray &body) {
        QByteArray head(4, 0);
        qToBigEndian<quint32>(quint32(8 + body.size()), head.data());
        return head + type + body;
    };
    // Version 1 stores times and duration in 64 bits, version 0 in 32. The mvhd body is version,
    // three flag bytes, creation and modification times, time scale, then duration: 20 bytes for
    // version 0 and 32 for version 1.
    const int times = version == 1 ? 8 : 4;
    QByteArray mvhd(1 + 3 + 2 * times + 4 + times, 0);
    mvhd[0] = char(version);
    // The time scale follows the two times, at offset 12 for version 0 and 20 for version 1; the
    // duration starts 4 bytes after it.
    qToBigEndian<quint32>(scale, mvhd.data() + 4 + 2 * times);
    if (version == 1)
        qToBigEndian<quint64>(duration, mvhd.data() + 8 + 2 * times);
    else
        qToBigEndian<quint32>(quint32(duration), mvhd.data() + 8 + 2 * times);
    // ftyp carries the brand "M4A " and four zero bytes; moov holds nothing but mvhd.
    return box("ftyp", QByteArray("M4A ") + QByteArray(4, 0)) + box("moov", box("mvhd", mvhd));
}

// A WAV header whose byte rate the reader takes as given, then the samples.
static QByteArray wavWithByteRate(quint32 byteRate, int dataBytes)
{
    QByteArray wav = TestSupport::wavOf(QByteArray(dataBytes, 0));
    qToLittleEndian<quint32>(byteRate, wav.data() + 28);
    return wav;
}

class TestVRDAddition : public QObject
{
    Q_OBJECT
private slots:
    // Durations are truncated to whole seconds, the hour field grows past two digits, and
    // negative, NaN and infinite input all give zero.
    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("truncated") << 62.9 << "00:01:02";
        QTest::newRow("hour") << 3661.0 << "01:01:01";
        QTest::newRow("100 hours") << 360000.0 << "100:00:00";
        QTest::newRow("negative") << -5.0 << "00:00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00:00";
        QTest::newRow("infinite") << HUGE_VAL << "00:00:00";
        // Large values are clamped: both 1e12 s and nearly 2^64 s show as 100000 hours, which is
        // 360,000,000 s.
        QTest::newRow("past the bound") << 1e12 << "100000:00:00";
        QTest::newRow("2^64-2 over 1") << 18446744073709551614.0 << "100000:00:00";
    }
    void duration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(stringWithDuration(seconds), text);
    }

    void recordingDuration_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<double>("seconds");
        // Duration over time scale: 3200 / 1000 = 3.2 s, and in the 64-bit row 158,760,000 / 44100
        // = 3600 s.
        QTest::newRow("m4a") << m4aOf(0, 1000, 3200) << 3.2;
        QTest::newRow("m4a 64-bit") << m4aOf(1, 44100, 44100ull * 3600) << 3600.0;
        // An all-ones 32-bit duration, one near 2^64, and lengths of 8 days or about 136 years all
        // give 0, so the accepted length has an upper bound between one hour and eight days.
        QTest::newRow("m4a unknown") << m4aOf(0, 1000, 0xFFFFFFFFu) << 0.0;
        QTest::newRow("m4a 2^64-2") << m4aOf(1, 1, ~quint64(0) - 1) << 0.0;
        QTest::newRow("m4a 8 days") << m4aOf(1, 1, 8 * 24 * 3600) << 0.0;
        QTest::newRow("m4a 136 years at 32 bits") << m4aOf(0, 1, 0xFFFFFFF0u) << 0.0;
        // FFmpeg reads a missing time scale as 1, and a WAV's length from its sample format.
        QTest::newRow("m4a no scale") << m4aOf(0, 0, 10) << 10.0;
        QTest::newRow("wav") << wavWithByteRate(32000, 64000) << 2.0;
        // The expected 32.768 s is 1048576 bytes over 32000 bytes a second, not 1048576 s at the
        // written rate of one byte a second, so the overwritten byte rate is not what the length
        // comes from.
        QTest::newRow("wav a byte a second") << wavWithByteRate(1, 1 << 20) << 32.768;
    }
    void recordingDuration()
    {
        QFETCH(QByteArray, file);
        QFETCH(double, seconds);
        TestHome home;
        // The file name has no extension, and the same name serves both M4A and WAV rows, so the
        // reader must be chosen from the bytes.
        const QString path = TestSupport::writeFile(home.path() + "/take", file);
        QCOMPARE(VRDAsset::durationOfFile(path), seconds);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("masked");
        // Eleven digits keep 3 leading and 4 trailing digits; eight digits hide the first four;
        // seven digits come back as they are.
        QTest::newRow("phone 11") << "phone" << "13812345678" << "138****5678";
        QTest::newRow("phone 8") << "phone" << "12345678" << "****5678";
        QTest::newRow("phone 7") << "phone" << "1234567" << "1234567";
        // Mail accounts keep the first three characters of the local part and add three stars
        // whatever its length, as both abcdef and abcd show; a three-character local part is left
        // alone.
        QTest::newRow("account mail 6") << "account" << "abcdef@x.cn" << "abc***@x.cn";
        QTest::newRow("account mail 4") << "account" << "abcd@x.cn" << "abc***@x.cn";
        QTest::newRow("account mail 3") << "account" << "abc@x.cn" << "abc@x.cn";
        // Accounts are masked like phones only for 11 digits starting with 1; other digit strings,
        // plain names and empty text pass through.
        QTest::newRow("account phone 1") << "account" << "13812345678" << "138****5678";
        QTest::newRow("account phone 2") << "account" << "23812345678" << "23812345678";
        QTest::newRow("account 17 digits") << "account" << "13812345678901234" << "13812345678901234";
        QTest::newRow("account name") << "account" << "worker01" << "worker01";
        QTest::newRow("account empty") << "account" << "" << "";
        // Names keep their last two characters from three characters up and their last one at two;
        // a single character stays.
        QTest::newRow("name 1") << "realname" << QString::fromUtf8("王") << QString::fromUtf8("王");
        QTest::newRow("name 2") << "realname" << QString::fromUtf8("王五") << QString::fromUtf8("*五");
        QTest::newRow("name 3") << "realname" << QString::fromUtf8("张小明") << QString::fromUtf8("*小明");
        QTest::newRow("name 4") << "realname" << QString::fromUtf8("欧阳小明") << QString::fromUtf8("**小明");
        // Masked ID numbers keep their length: 18 digits keep 10 in front and 4 behind, 15 keep 7
        // and 4, 12 keep 8, 7 keep 5, and 5 stay whole.
        QTest::newRow("idcard 18") << "idcard" << "11010519491231002X" << "1101051949****002X";
        QTest::newRow("idcard 15") << "idcard" << "110105491231002" << "1101054****1002";
        QTest::newRow("idcard 12") << "idcard" << "123456789012" << "12345678****";
        QTest::newRow("idcard 7") << "idcard" << "1234567" << "12345**";
        QTest::newRow("idcard 5") << "idcard" << "12345" << "12345";
    }
    void masks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, masked);
        QString result;
        // Any kind not matched falls through to the ID-number mask.
        if (kind == "phone")
            result = stringByHideTelephoneChars(input);
        else if (kind == "account")
            result = stringByhideAccountChars(input);
        else if (kind == "realname")
            result = stringByHideRealNameChars(input);
        else
            result = stringbyHideIdcardChars(input);
        QCOMPARE(result, masked);
    }

    void phoneRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("11 digits") << "13812345678" << true;
        // Only digits count: the plus, blanks and hyphens are skipped, so 13 digits pass; the
        // accepted range is 10 to 15 digits.
        QTest::newRow("13 with plus, blanks, hyphens") << "+86 138-1234-5678" << true;
        QTest::newRow("10 digits") << "0123456789" << true;
        QTest::newRow("9 digits") << "123456789" << false;
        QTest::newRow("15 digits") << "123456789012345" << true;
        QTest::newRow("16 digits") << "1234567890123456" << false;
        QTest::newRow("trailing letter") << "13812345678a" << false;
        // The rejected newline shows the pattern must match to the very end.
        QTest::newRow("trailing newline") << "13812345678\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void phoneRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidatePhone(text), valid);
    }

    void urlEscaping()
    {
        // Spaces and non-ASCII text are percent-encoded as UTF-8, while = & / ? are left as they
        // are.
        QCOMPARE(encodeUrlText(QString::fromUtf8("App Store")), QString("App%20Store"));
        QCOMPARE(encodeUrlText(QString::fromUtf8("渠道")), QString("%E6%B8%A0%E9%81%93"));
        QCOMPARE(encodeUrlText("a=1&b=/x?"), QString("a=1&b=/x?"));
    }

    void pathsAndFiles()
    {
        TestHome home;
        // subPathWithName joins the name and also creates the directory.
        const QString sub = subPathWithName(home.path() + "/a", "b");
        QCOMPARE(sub, home.path() + "/a/b");
        QVERIFY(QFileInfo(sub).isDir());

        // The parent of the tilde-expanded result is made; the result stays in tilde form.
        const QString replaced = dirPathReplace("~/Documents/7/wav/x.wav.enc", "wav", "m4a");
        // Both the "wav" directory and the "wav" in the file name are replaced.
        QCOMPARE(replaced, QString("~/Documents/7/m4a/x.m4a.enc"));
        QVERIFY(QFileInfo(Paths::expandTilde("~/Documents/7/m4a")).isDir());

        const QString file = home.path() + "/log.txt";
        // A file that does not exist reports size 0.
        QCOMPARE(fileSize(file), quint64(0));
        QVERIFY(appendBlankWriteToFile("head", file));
        QVERIFY(writeAppendToFile(QString::fromUtf8("行"), file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 4 + 2 + 3 = 9 bytes: "head", two newlines, and the three UTF-8 bytes of the character.
        QCOMPARE(f.readAll(), QByteArray("head\n\n\xe8\xa1\x8c"));
        QCOMPARE(fileSize(file), quint64(9));
        // An empty path and a path whose parent is missing both fail, so appending does not create
        // directories.
        QVERIFY(!writeAppendToFile("x", ""));
        QVERIFY(!writeAppendToFile("x", home.path() + "/missing/dir/f"));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestVRDAddition)
#include "tst_vrdaddition.moc"
