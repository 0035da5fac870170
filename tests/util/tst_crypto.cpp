/*
 * Checks the encryption helpers, comparing the hand-written AES class with
 * VRDHelper::encryptContent (the system library) on known-answer blocks and key-schedule words.
 * encryptContent and decryptContent form a padded ECB pair that needs 16-byte keys, and a full
 * 16-byte input grows to 32 bytes. encryptFile enciphers a file in 4096-byte chunks, each
 * zero-padded on its own. Its key comes from the secrets.file_key setting, or from
 * YSJ_SECRETS_FILE_KEY when that variable is set. Further tests cover xorContent, md5 and md5_16,
 * and the Base64 AES-256 column cipher.
 */
#include "AES.h"
#include "AppConfig.h"
#include "TestSupport.h"
#include "VRDHelper.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

class TestCrypto : public QObject
{
    Q_OBJECT
private:
    // The bytes written are returned so the test can rebuild the expected cipher text. The content
    // changes every run, so tests compare against encryptContent and not against fixed hex.
    static QByteArray writeRandomFile(const QString &path, int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (char &c : data)
            c = char(QRandomGenerator::global()->bounded(256));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return data;
    }

    // A missing or unreadable file reads as an empty array, so an absent output simply compares as
    // empty.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void aesBlockVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("appendix B") << QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c")
                                    << QByteArray::fromHex("3243f6a8885a308d313198a2e0370734")
                                    << QByteArray::fromHex("3925841d02dc09fbdc118597196a0b32");
        QTest::newRow("appendix C.1") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                      << QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                      << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    }

    void aesBlockVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        // The AES object reads 16 key bytes through a raw pointer. encryptBlock works in place,
        // which is why the plain block is copied first.
        AES aes(reinterpret_cast<const uint8_t *>(key.constData()));
        QByteArray block = plain;
        aes.encryptBlock(reinterpret_cast<uint8_t *>(block.data()));
        QCOMPARE(block.toHex(), cipher.toHex());
        // The system library agrees on the same block (first block of the padded ECB output).
        QCOMPARE(VRDHelper::encryptContent(plain, key).value().left(16).toHex(), cipher.toHex());
    }

    void aesKeyExpansion()
    {
        const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
        AES aes(reinterpret_cast<const uint8_t *>(key.constData()));
        // A 16-byte key expands to 11 round keys of 16 bytes each, so 11 × 16 = 176 bytes. The
        // first round key is the key itself, and the checks sample rounds 1, 2, 9 and 10.
        const QByteArray schedule(reinterpret_cast<const char *>(aes.roundKeys()), 176);
        QCOMPARE(schedule.left(16), key);
        QCOMPARE(schedule.mid(16, 16).toHex(), QByteArray("a0fafe1788542cb123a339392a6c7605"));
        QCOMPARE(schedule.mid(32, 4).toHex(), QByteArray("f2c295f2"));
        QCOMPARE(schedule.mid(144, 16).toHex(), QByteArray("ac7766f319fadc2128d12941575c006e"));
        QCOMPARE(schedule.mid(160, 16).toHex(), QByteArray("d014f9a8c9ee2589e13f0cc8b6630ca6"));
    }

    void gfMultiply()
    {
        const uint8_t key[16] = {};
        AES aes(key);
        QCOMPARE(aes.gfMultiply(1, 0x57), uint8_t(0x57));
        // 0x57 has its top bit clear, so doubling is a plain shift: 0xae.
        QCOMPARE(aes.gfMultiply(2, 0x57), uint8_t(0xae));
        // Doubling 0x80 overflows the byte, so the result is reduced by 0x1b.
        QCOMPARE(aes.gfMultiply(2, 0x80), uint8_t(0x1b));
        // 3·0xd4 = 2·0xd4 ^ 0xd4. 2·0xd4 gives (0xa8 ^ 0x1b) = 0xb3, and 0xb3 ^ 0xd4 = 0x67.
        QCOMPARE(aes.gfMultiply(3, 0xd4), uint8_t(0x67));
        QCOMPARE(aes.gfMultiply(0x0e, 0x57), uint8_t(0x67));
    }

    void fileCipherSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        // Unlike encryptContent, an empty file gives an empty output with no padding block. A
        // 4100-byte file is one full chunk (4096) plus 4 bytes padded to 16, for 4112 bytes.
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("17 bytes") << 17 << 32;
        QTest::newRow("one chunk") << 4096 << 4096;
        QTest::newRow("chunk and 4") << 4100 << 4112;
    }

    void fileCipherSizes()
    {
        QFETCH(int, size);
        QFETCH(int, expected);
        TestHome home;
        const QString in = home.path() + "/in.wav";
        const QString out = home.path() + "/in.wav.enc";
        const QByteArray plain = writeRandomFile(in, size);
        QCOMPARE(VRDHelper::encryptFile(in, out), 0);
        const QByteArray sealed = readFile(out);
        QCOMPARE(sealed.size(), expected);

        // Each 4096-byte chunk is zero-padded to 16 on its own, then every block is ECB: the
        // same bytes as the system library's ECB over the padded chunks.
        QByteArray padded;
        for (int off = 0; off < plain.size(); off += 4096) {
            QByteArray chunk = plain.mid(off, 4096);
            // (16 − n % 16) % 16 gives 12 for a 4-byte tail and 0, not 16, for a full chunk. That
            // is why 4096 bytes stay 4096.
            chunk.append(QByteArray((16 - chunk.size() % 16) % 16, '\0'));
            padded += chunk;
        }
        const QByteArray key = AppConfig::instance().value("secrets.file_key").toUtf8();
        // encryptContent adds its own padding block, so only the first expected bytes are
        // compared. ECB enciphers each block independently, so that prefix must match the file.
        QCOMPARE(VRDHelper::encryptContent(padded, key).value().left(expected), sealed);
    }

    void fileCipherKeyComesFromTheSetting()
    {
        TestHome home;
        const QString in = home.path() + "/in.wav";
        writeRandomFile(in, 64);
        // This first file uses the key from the secrets.file_key setting.
        QCOMPARE(VRDHelper::encryptFile(in, home.path() + "/a"), 0);
        qputenv("YSJ_SECRETS_FILE_KEY", "0123456789abcdef");
        QCOMPARE(VRDHelper::encryptFile(in, home.path() + "/b"), 0);
        qunsetenv("YSJ_SECRETS_FILE_KEY");
        QVERIFY(readFile(home.path() + "/a") != readFile(home.path() + "/b"));
        const QByteArray b = readFile(home.path() + "/b");
        // 64 bytes are four whole blocks in one chunk, so the file needs no zero padding. Its
        // cipher text then equals the first 64 bytes of encryptContent with the key from the
        // environment.
        QCOMPARE(VRDHelper::encryptContent(readFile(in), "0123456789abcdef").value().left(64), b);
    }

    void fileCipherFailures()
    {
        TestHome home;
        // A missing input gives −1, and no output file is created.
        QCOMPARE(VRDHelper::encryptFile(home.path() + "/missing", home.path() + "/out"), -1);
        QVERIFY(!QFile::exists(home.path() + "/out"));
        writeRandomFile(home.path() + "/in", 20);
        // An output in a folder that does not exist also gives −1.
        QCOMPARE(VRDHelper::encryptFile(home.path() + "/in", home.path() + "/no/such/dir/out"), -1);
        // A read error is no end of file: nothing half-written is left behind.
        QCOMPARE(VRDHelper::encryptFile(home.path(), home.path() + "/out"), -1);
        QVERIFY(!QFile::exists(home.path() + "/out"));
        // A failed run leaves the input file in place.
        QVERIFY(QFile::exists(home.path() + "/in"));
    }

    void ecbRoundTrip()
    {
        const QByteArray key("quorbelindaspe59");
        const QByteArray plain("0123456789ABCDEF");
        const auto sealed = VRDHelper::encryptContent(plain, key);
        QVERIFY(sealed);
        // A full 16-byte block gains a whole 16-byte padding block.
        QCOMPARE(sealed->size(), 32);
        QCOMPARE(VRDHelper::decryptContent(*sealed, key).value(), plain);
        // An empty input survives the round trip as an empty array.
        QCOMPARE(VRDHelper::decryptContent(VRDHelper::encryptContent({}, key).value(), key).value(), QByteArray());
    }

    void ecbFailures()
    {
        const QByteArray key("quorbelindaspe59");
        const QByteArray sealed = VRDHelper::encryptContent("account|key", key).value();
        QVERIFY(!VRDHelper::decryptContent(sealed + "abcd", key)); // no multiple of 16
        QVERIFY(!VRDHelper::decryptContent(sealed, "another-key-0123")); // padding does not check
        // Deciphering refuses a key that is too short, as enciphering does below.
        QVERIFY(!VRDHelper::decryptContent(sealed, "short"));
        QVERIFY(!VRDHelper::encryptContent("x", "short"));
    }

    void xorTwiceGivesTheDataBack()
    {
        // The explicit length 22 keeps the embedded NUL and the 0xff byte. Without it,
        // construction would stop at the NUL.
        const QByteArray data("handwriting strokes \x00\xff", 22);
        const QByteArray key("k3y");
        const QByteArray once = VRDHelper::xorContent(data, key);
        QCOMPARE(once.size(), data.size());
        QCOMPARE(once[0], char('h' ^ 'k'));
        // The key repeats every 3 bytes, so byte 3 ('d') is combined with key byte 0 ('k') again.
        QCOMPARE(once[3], char('d' ^ 'k'));
        QVERIFY(once != data);
        QCOMPARE(VRDHelper::xorContent(once, key), data);
    }

    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("utf-8") << QString::fromUtf8("中") << "aed1dfbc31703955e64806b799b67645";
        // The text is hashed only up to the NUL, so "a\0b" gives the digest of "a".
        QTest::newRow("stops at NUL") << QString::fromUtf8("a\0b", 3) << "0cc175b9c0f1b6a831c399e269772661";
    }

    void md5()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(VRDHelper::md5(text), hex);
        // md5_16 is the 16 hex digits from position 8 of the full digest, that is, digest bytes 4
        // to 11.
        QCOMPARE(VRDHelper::md5_16(text), hex.mid(8, 16));
    }

    void columnCipher()
    {
        const QString key = "t_user key text";
        const auto sealed = VRDHelper::aes256EncryptToBase64(QString::fromUtf8("密码 pass"), key);
        QVERIFY(sealed);
        QVERIFY(VRDHelper::decodeByBase64DataWithString(*sealed));
        QCOMPARE(VRDHelper::aes256DecryptFromBase64(*sealed, key).value(), QString::fromUtf8("密码 pass"));
        // != is true both when decryption fails and when it gives other text. Either outcome
        // passes.
        QVERIFY(VRDHelper::aes256DecryptFromBase64(*sealed, "other") != QString::fromUtf8("密码 pass"));
        QVERIFY(!VRDHelper::aes256DecryptFromBase64("not base64!", key));
        // Key and IV are SHA-384(key text) split 32 + 16: AES-256-CBC of "" is one padding block.
        QCOMPARE(VRDHelper::decodeByBase64DataWithString(VRDHelper::aes256EncryptToBase64("", key).value())->size(), 16);
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
