#include "AudioTranscoder.h"
#include "MovBuilder.h"
#include "TestSupport.h"
#include "VRDAsset.h"

#include <QFile>
#include <QTest>

#include <optional>

using namespace MovBuilder;

namespace {

constexpr quint32 k64M = 64u << 20;

// A movie box of one header and what follows it.
QByteArray moov(const QByteArray &inside)
{
    return box("moov", inside);
}

// Boxes nested `depth` deep, each the parent of the next, built without copying.
QByteArray nested(const char *type, int depth)
{
    QByteArray bytes;
    bytes.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        bytes += be32(quint32((depth - i) * 8)) + QByteArray(type, 4);
    return bytes;
}

} // namespace

class TestPickedVideo : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // `head`, then `gap` bytes that read as zeros (a hole: the disk holds none of them), then `tail`.
    QString writeVideo(const QByteArray &head, qint64 gap, const QByteArray &tail)
    {
        const QString path = m_dir->filePath(QStringLiteral("video-%1.mov").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(head.size() + gap)
            || !file.seek(head.size() + gap) || file.write(tail) != tail.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    int m_files = 0;

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // The length comes from the movie's own header, wherever its boxes are and whatever its
    // tables declare; a header that cannot be read whole, or that declares more than the file
    // holds, has no length.
    void lengthFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<double>("seconds"); // negative: none

        const QByteArray clip = TestSupport::readFile(TestSupport::fixture("photo/clip.mov"));
        QTest::newRow("file type, then the movie") << clip << 0ll << QByteArray() << 5.0;
        QTest::newRow("movie alone") << TestSupport::readFile(TestSupport::fixture("photo/quicktime.mov")) << 0ll
                                     << QByteArray() << 5.0;
        QTest::newRow("64-bit movie header") << ftyp() + moov(mvhd64(90000, 90000ull * 7)) << 0ll << QByteArray() << 7.0;
        QTest::newRow("movie after media of a 64-bit size")
            << ftyp() + largeBox("mdat", QByteArray(1000, 'x')) + moov(mvhd(1000, 4500)) << 0ll << QByteArray() << 4.5;
        QTest::newRow("movie after 64 MiB of media")
            << ftyp() + be32(8 + k64M) + QByteArray("mdat", 4) << qint64(k64M) << moov(mvhd(600, 600 * 30)) << 30.0;
        QTest::newRow("media to the end of the file")
            << ftyp() + moov(mvhd(1000, 12000)) + be32(0) + QByteArray("mdat", 4) + QByteArray(100, 'x') << 0ll
            << QByteArray() << 12.0;
        QTest::newRow("track's length when the movie's is 0")
            << ftyp() + moov(mvhd(1000, 0) + videoTrak(box("stbl", stsd()), 10, 7.5)) << 0ll << QByteArray() << 7.5;
        QTest::newRow("fragments' length when the movie's is 0")
            << ftyp() + moov(mvhd(1000, 0) + box("mvex", fullBox("mehd", 0, be32(8000)))) << 0ll << QByteArray() << 8.0;

        // Crafted: the header is read, no table is followed.
        QTest::newRow("tables under udta") << tablesUnder("udta", k64M) << 0ll << QByteArray() << 10.0;
        QTest::newRow("tables under dinf") << tablesUnder("dinf", k64M) << 0ll << QByteArray() << 10.0;
        QTest::newRow("tables under wave") << tablesUnder("wave", k64M) << 0ll << QByteArray() << 10.0;
        QTest::newRow("64 Mi samples of one byte")
            << movDeclaring(k64M, k64M, true) << qint64(k64M) << QByteArray() << 10.0;

        // No length.
        QTest::newRow("20 Mi samples in a few hundred bytes") << movDeclaring(20'000'000) << 0ll << QByteArray() << -1.0;
        QTest::newRow("4 Gi sample sizes declared")
            << ftyp() + moov(mvhd(1000, 10000) + box("trak", box("mdia", box("minf", box("stbl", fullBox("stsz", 0, be32(0) + be32(0xffffffff)))))))
            << 0ll << QByteArray() << -1.0;
        const QByteArray whole = ftyp() + moov(mvhd(1000, 10000) + videoTrak(box("stbl", stsd() + sampleTables(1, 0)), 1, 10));
        QTest::newRow("movie cut short") << whole.left(whole.size() - 20) << 0ll << QByteArray() << -1.0;
        QTest::newRow("movie header cut short") << ftyp() + moov(fullBox("mvhd", 0, be32(0) + be32(0) + be32(1000)))
                                                << 0ll << QByteArray() << -1.0;
        QByteArray overlapping = ftyp() + moov(mvhd(1000, 10000)) + box("free", QByteArray(64, '\0'));
        qToBigEndian<quint32>(quint32(8 + 108 + 40), overlapping.data() + ftyp().size() + 8); // mvhd into "free"
        QTest::newRow("header running past its movie") << overlapping << 0ll << QByteArray() << -1.0;
        QTest::newRow("nested 100 000 deep") << ftyp() + moov(mvhd(1000, 10000) + nested("trak", 100000)) << 0ll
                                             << QByteArray() << -1.0;
        QByteArray manyBoxes;
        for (int i = 0; i < 300000; ++i)
            manyBoxes += box("free", {});
        QTest::newRow("300 000 boxes") << ftyp() + moov(mvhd(1000, 10000) + manyBoxes) << 0ll << QByteArray() << -1.0;
        QTest::newRow("compressed header") << ftyp() + moov(box("cmov", QByteArray(64, 'z'))) << 0ll << QByteArray() << -1.0;
        QTest::newRow("no movie") << ftyp() + box("mdat", QByteArray(64, 'x')) << 0ll << QByteArray() << -1.0;
        QTest::newRow("movie header elsewhere") << ftyp() + moov(box("udta", mvhd(1000, 10000))) << 0ll << QByteArray()
                                                << -1.0;
        QTest::newRow("time scale 0") << ftyp() + moov(mvhd(0, 10000)) << 0ll << QByteArray() << -1.0;
        QTest::newRow("length unknown") << ftyp() + moov(mvhd(1000, 0xffffffff)) << 0ll << QByteArray() << -1.0;
        QTest::newRow("two movies") << ftyp() + moov(mvhd(1000, 10000)) + moov(mvhd(1000, 500000)) << 0ll << QByteArray()
                                    << -1.0;
        QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nclip.mov\n") << 0ll
                                  << QByteArray() << -1.0;
    }

    void lengthFromTheHeader()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, gap);
        QFETCH(QByteArray, tail);
        QFETCH(double, seconds);
        const std::optional<double> length = VRDAsset::durationOfPickedVideo(writeVideo(head, gap, tail));
        if (seconds < 0)
            QVERIFY2(!length, qPrintable(QString::number(length.value_or(0))));
        else
            QCOMPARE(length.value_or(-1), seconds);
    }

    // A file an MPEG-4 muxer wrote (its movie after the media).
    void lengthOfAMuxedFile()
    {
        if (!AudioTranscoder::aacEncoderAvailable())
            QSKIP("this FFmpeg has no AAC encoder");
        const QString wav = TestSupport::writeFile(m_dir->filePath("take.wav"),
                                                   TestSupport::wavOf(TestSupport::tonePcm(3.2, 8000)));
        const QString mp4 = m_dir->filePath("take.mov");
        QString error;
        QVERIFY2(AudioTranscoder::transcode(wav, mp4, AudioTranscoder::Target::AacM4a, {}, &error), qPrintable(error));
        const double seconds = VRDAsset::durationOfPickedVideo(mp4).value_or(0);
        QVERIFY2(std::abs(seconds - 3.2) < 0.1, qPrintable(QString::number(seconds)));
    }
};

QTEST_GUILESS_MAIN(TestPickedVideo)
#include "tst_pickedvideo.moc"
