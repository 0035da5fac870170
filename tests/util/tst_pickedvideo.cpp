#include "AudioTranscoder.h"
#include "MovBuilder.h"
#include "SyncWait.h"
#include "TestSupport.h"
#include "VRDAsset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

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

const char kChildFlag[] = "--quit-while-a-video-is-read";

// Takes a write lease on the file: an open of it elsewhere then blocks until the lease is given
// up or the kernel breaks it, as a read on a stalled mount blocks. Returns the descriptor, or -1
// where leases are not to be had.
int holdWriteLease(const QString &path)
{
    std::signal(SIGIO, SIG_IGN); // the kernel's note that an open waits
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// How long the kernel lets an open wait for a lease; 0 when unknown.
int leaseBreakSeconds()
{
    QFile file(QStringLiteral("/proc/sys/fs/lease-break-time"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

// A pool thread reads the length of a video whose open blocks and the application quits
// meanwhile; the pool is drained as the application ends, so the process ends only if that read
// leaves the thread at the quit.
int quitWhileAVideoIsRead(int argc, char **argv, const QString &path)
{
    QCoreApplication app(argc, argv);
    SyncWait::watchApplication(); // as the launch does
    const int lease = holdWriteLease(path);
    if (lease < 0)
        return 3;
    QSemaphore reading;
    QThreadPool::globalInstance()->start([&reading, path] {
        reading.release();
        VRDAsset::durationOfPickedVideo(path, 600'000);
    });
    reading.acquire();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

// A fragmented movie of one video track (number 1, time scale 1000) with no samples of its own,
// whose samples last 40 units unless its fragments say otherwise; `fragments` follow it. The
// movie extends box holds `mehd` as well.
QByteArray fragmentedMovie(const QByteArray &fragments, const QByteArray &mehd = {})
{
    const QByteArray trex = fullBox("trex", 0, be32(1) + be32(1) + be32(40) + be32(0) + be32(0));
    return ftyp() + moov(mvhd(1000, 0) + videoTrak(box("stbl", stsd()), 1000, 0) + box("mvex", mehd + trex)) + fragments;
}

// A movie fragment of one track fragment: its header (`tfhdFlags`, `tfhdFields` after the track
// number) and a run of `count` samples (`trunFlags`, `trunFields` after the count).
QByteArray moof(quint32 track, quint32 tfhdFlags, const QByteArray &tfhdFields, quint32 trunFlags, quint32 count,
                const QByteArray &trunFields = {})
{
    return box("moof", box("traf", fullBox("tfhd", tfhdFlags, be32(track) + tfhdFields)
                                       + fullBox("trun", trunFlags, be32(count) + trunFields)));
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

        // Each fragment's header followed by its media.
        const QByteArray media = box("mdat", QByteArray(64, 'x'));
        const QByteArray byDefault = moof(1, 0, {}, 0, 25);
        QTest::newRow("fragments of the movie's default duration")
            << fragmentedMovie(byDefault + media + byDefault + media + byDefault + media) << 0ll << QByteArray() << 3.0;
        QTest::newRow("fragment of its own default duration")
            << fragmentedMovie(moof(1, 0x8, be32(500), 0, 6) + media) << 0ll << QByteArray() << 3.0;
        QTest::newRow("fragment of samples' own durations")
            << fragmentedMovie(moof(1, 0x8, be32(500), 0x100, 2, be32(1500) + be32(2500)) + media) << 0ll
            << QByteArray() << 4.0;
        QTest::newRow("fragment after the base offset")
            << fragmentedMovie(moof(1, 0x9, be64(0) + be32(250), 0x1, 8, be32(0)) + media) << 0ll << QByteArray()
            << 2.0;
        QTest::newRow("fragments beside the fragment length")
            << fragmentedMovie(byDefault + media, fullBox("mehd", 0, be32(90000))) << 0ll << QByteArray() << 1.0;
        // A recorder killed while writing: the file ends inside its last top-level box. The length
        // is that of the fragments whose media is all there.
        QTest::newRow("last fragment's media cut short")
            << fragmentedMovie(byDefault + media + byDefault + be32(8 + 100000) + QByteArray("mdat", 4)
                               + QByteArray(10, 'x'))
            << 0ll << QByteArray() << 1.0;
        QTest::newRow("last fragment's header cut short")
            << fragmentedMovie(byDefault + media + byDefault.left(20)) << 0ll << QByteArray() << 1.0;
        QTest::newRow("last fragment's media header cut short")
            << fragmentedMovie(byDefault + media + byDefault + be32(1) + QByteArray("mdat", 4) + QByteArray(3, '\0'))
            << 0ll << QByteArray() << 1.0;
        // Cut at the end of a fragment's header or within the next 7 bytes, where the walk has no
        // whole box head left to see the cut by.
        for (int k = 0; k <= 8; ++k)
            QTest::newRow(qPrintable(QStringLiteral("cut %1 bytes after the last fragment's header").arg(k)))
                << fragmentedMovie(byDefault + media + byDefault + media.left(k)) << 0ll << QByteArray() << 1.0;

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
        QTest::newRow("run before its fragment's header")
            << fragmentedMovie(box("moof", box("traf", fullBox("trun", 0, be32(25)) + fullBox("tfhd", 0, be32(1)))))
            << 0ll << QByteArray() << -1.0;
        QTest::newRow("fragments of no track of the movie") << fragmentedMovie(moof(7, 0, {}, 0, 25)) << 0ll
                                                             << QByteArray() << -1.0;
        QTest::newRow("run past its box") << fragmentedMovie(moof(1, 0, {}, 0x100, 1000, be32(40) + be32(40))) << 0ll
                                          << QByteArray() << -1.0;
        QTest::newRow("run of more samples than the file")
            << fragmentedMovie(moof(1, 0, {}, 0, 100000)) << 0ll << QByteArray() << -1.0;
        // Only a fragmented file's last top-level box may be cut, and only at the file's end.
        QTest::newRow("media cut short, not fragmented")
            << ftyp() + moov(mvhd(1000, 10000)) + be32(8 + 1000) + QByteArray("mdat", 4) + QByteArray(10, 'x') << 0ll
            << QByteArray() << -1.0;
        QTest::newRow("fragment's box past its fragment")
            << fragmentedMovie(byDefault + media + box("moof", be32(1000) + QByteArray("traf", 4) + QByteArray(16, '\0')))
            << 0ll << QByteArray() << -1.0;
        QTest::newRow("movie cut short after fragments")
            << fragmentedMovie(byDefault + media + moov(mvhd(1000, 10000)).left(20)) << 0ll << QByteArray() << -1.0;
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

    // Files FFmpeg wrote (tests/fixtures/video/make.sh), plain and fragmented, read as FFmpeg
    // itself reads them (its figures are in durations.txt).
    void lengthAsFFmpegReadsIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("seconds");
        const QString folder = TestSupport::fixture("video");
        const QList<QByteArray> lines = TestSupport::readFile(folder + "/durations.txt").trimmed().split('\n');
        QVERIFY(lines.size() >= 10);
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            QCOMPARE(fields.size(), 2);
            QTest::newRow(fields[0].constData()) << folder + '/' + QString::fromUtf8(fields[0]) << fields[1].toDouble();
        }
    }

    void lengthAsFFmpegReadsIt()
    {
        QFETCH(QString, path);
        QFETCH(double, seconds);
        const std::optional<double> length = VRDAsset::durationOfPickedVideo(path);
        QVERIFY2(length && std::abs(*length - seconds) <= 0.1,
                 qPrintable(QStringLiteral("%1, FFmpeg %2").arg(length.value_or(-1)).arg(seconds)));
    }

    // Fragmented files FFmpeg wrote, cut inside their last media as a killed recorder leaves
    // them: the length is that of the fragments before it, as FFmpeg reads the file that ends
    // with them.
    void cutRecordingHasItsCompleteFragments_data()
    {
        QTest::addColumn<QString>("path");
        // Not the one with a segment index: FFmpeg takes the length the index declares for the file
        // that ends after its complete fragments.
        for (const char *name :
             {"fragmented.mp4", "fragmented-empty.mp4", "fragmented-tracks.mp4", "fragmented-150s.mp4"})
            QTest::newRow(name) << TestSupport::fixture(QStringLiteral("video/") + name);
    }
    void cutRecordingHasItsCompleteFragments()
    {
        QFETCH(QString, path);
        const QByteArray whole = TestSupport::readFile(path);
        // The top-level boxes: the last media and the fragment header before it.
        qint64 lastMedia = -1, lastMediaSize = 0, fragmentBefore = -1, fragment = -1;
        for (qint64 pos = 0; pos + 8 <= whole.size();) {
            const quint32 size = qFromBigEndian<quint32>(whole.constData() + pos);
            const QByteArray type = whole.mid(pos + 4, 4);
            QVERIFY(size >= 8);
            if (type == "moof")
                fragment = pos;
            if (type == "mdat") {
                lastMedia = pos;
                lastMediaSize = size;
                fragmentBefore = fragment;
            }
            pos += size;
        }
        QVERIFY(lastMedia > 0 && fragmentBefore > 0 && lastMediaSize > 16);
        const QString cut = writeVideo(whole.left(lastMedia + lastMediaSize / 2), 0, {});
        const QString complete = writeVideo(whole.left(fragmentBefore), 0, {});
        const double expected = VRDAsset::durationOfFile(complete);
        QVERIFY(expected > 0);
        QVERIFY(expected < VRDAsset::durationOfFile(path));
        QCOMPARE(VRDAsset::durationOfPickedVideo(complete).value_or(-1), expected);
        const std::optional<double> length = VRDAsset::durationOfPickedVideo(cut);
        QVERIFY2(length && std::abs(*length - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1, FFmpeg %2").arg(length.value_or(-1)).arg(expected)));
        // The same when the cut comes right after the last fragment's header, before its media.
        for (qint64 k = 0; k <= 8; ++k) {
            const std::optional<double> atHeader =
                VRDAsset::durationOfPickedVideo(writeVideo(whole.left(lastMedia + k), 0, {}));
            QVERIFY2(atHeader && std::abs(*atHeader - expected) <= 0.1,
                     qPrintable(QStringLiteral("%1 bytes: %2, FFmpeg %3")
                                    .arg(k)
                                    .arg(atHeader.value_or(-1))
                                    .arg(expected)));
        }
    }

    // The screen needs to know only whether a video is longer than its limit: the walk stops
    // once the fragments passed it, and what follows (here a damaged fragment) is not read.
    void walkStopsPastTheLimit()
    {
        QByteArray fragments;
        for (int i = 0; i < 130; ++i) // a second each
            fragments += moof(1, 0, {}, 0, 25) + box("mdat", QByteArray(64, 'x'));
        const QByteArray damaged = moof(1, 0, {}, 0x100, 1000, be32(40) + be32(40)); // a run past its box
        const QString path = writeVideo(fragmentedMovie(fragments + damaged), 0, {});
        QVERIFY(!VRDAsset::durationOfPickedVideo(path));
        const std::optional<double> length = VRDAsset::durationOfPickedVideo(path, 5000, 120.5);
        QVERIFY2(length && *length > 120.5 && *length <= 122, qPrintable(QString::number(length.value_or(-1))));
        // Below the limit the walk goes to the end.
        QByteArray short_;
        for (int i = 0; i < 60; ++i)
            short_ += moof(1, 0, {}, 0, 25) + box("mdat", QByteArray(64, 'x'));
        QCOMPARE(VRDAsset::durationOfPickedVideo(writeVideo(fragmentedMovie(short_), 0, {}), 5000, 120.5).value_or(-1),
                 60.0);
        QVERIFY(!VRDAsset::durationOfPickedVideo(writeVideo(fragmentedMovie(short_ + damaged), 0, {}), 5000, 120.5));
    }

    // A file whose open or read blocks (a stalled network mount; here a lease another holder
    // keeps) ends as unreadable at the limit, not when the block ends.
    void blockedReadEndsAtTheLimit()
    {
        const QString path = TestSupport::writeFile(m_dir->filePath("stalled.mov"),
                                                    TestSupport::readFile(TestSupport::fixture("photo/clip.mov")));
        const int lease = holdWriteLease(path);
        const int breakSeconds = leaseBreakSeconds();
        if (lease < 0 || breakSeconds < 20)
            QSKIP("no lease to block an open with on this file system");
        QElapsedTimer timer;
        timer.start();
        const std::optional<double> length = VRDAsset::durationOfPickedVideo(path, 1000);
        const qint64 elapsed = timer.elapsed();
        ::fcntl(lease, F_SETLEASE, F_UNLCK);
        ::close(lease);
        QVERIFY(!length);
        // Well before the kernel ends the block, however loaded the machine.
        QVERIFY2(elapsed < breakSeconds * 1000 / 2, qPrintable(QString::number(elapsed)));
    }

    // The quit does not wait for a read that blocks.
    void quitDoesNotWaitForABlockedRead()
    {
        const QString path = TestSupport::writeFile(m_dir->filePath("stalled.mov"),
                                                    TestSupport::readFile(TestSupport::fixture("photo/clip.mov")));
        const int breakSeconds = leaseBreakSeconds();
        const int probe = holdWriteLease(path);
        if (probe < 0 || breakSeconds < 20)
            QSKIP("no lease to block an open with on this file system");
        ::close(probe);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), path});
        const bool ended = child.waitForFinished(breakSeconds * 1000 / 2);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the process waited for the blocked read");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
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

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], kChildFlag) == 0)
        return quitWhileAVideoIsRead(argc, argv, QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    TestPickedVideo test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pickedvideo.moc"
