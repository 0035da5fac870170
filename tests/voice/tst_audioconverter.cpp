#include "AudioSession.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "VRDAsset.h"
#include "VRDAudioConverter.h"
#include "VRDFileLogger.h"
#include "VRDLog.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A recording as the recorder writes it: 16 kHz mono 16-bit, a 300 Hz tone.
void writeRecording(const QString &path, double seconds)
{
    TestSupport::writeFile(path, TestSupport::wavOf(TestSupport::tonePcm(seconds, 8000, 0, 16000, 1, 300.0)));
}

struct Probe
{
    bool ok = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    double seconds = 0;
};

Probe probe(const QString &path)
{
    Probe p;
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        p.ok = true;
        p.codec = ctx->streams[0]->codecpar->codec_id;
        p.sampleRate = ctx->streams[0]->codecpar->sample_rate;
        p.seconds = double(ctx->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&ctx);
    return p;
}

// The base names of "AudioConvertCompletion", in order.
struct Completions
{
    QStringList names;
    Completions()
    {
        NotificationCenter::defaultCenter().addObserver(this, VRDAudioConverter::CompletionNotification,
                                                        [this](const Notification &n) {
                                                            names << n.userInfo.value("object").toString();
                                                        });
    }
    ~Completions() { NotificationCenter::defaultCenter().removeObserver(this); }
};

QStringList pendingFileSources(const VRDAudioConverter &converter)
{
    QFile f(converter.convertFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList sources;
    for (const QVariant &e : PropertyList::fromXml(f.readAll()).toList())
        sources << e.toMap().value("SourcePath").toString();
    return sources;
}

void postInterruption(AudioSession::InterruptionType type)
{
    NotificationCenter::defaultCenter().post(AudioSession::InterruptionNotification,
                                             {{AudioSession::InterruptionTypeKey, int(type)}});
}

} // namespace

class TestAudioConverter : public QObject
{
    Q_OBJECT

private slots:
    void convertsWavToAac()
    {
        TestHome home;
        const auto logger = VRDLog::configureFileLogging(Paths::caches() + "/Logs");
        auto detach = qScopeGuard([] { VRDLog::removeAllLoggers(); });
        QDir().mkpath(Paths::documents() + "/7/m4a");
        const QString base = "u1_7_s1_600000000";
        writeRecording(Paths::expandTilde("~/Documents/7/wav/" + base + ".wav"), 3.2);
        Completions done;
        VRDAudioConverter converter;
        converter.needConvertAudio("~/Documents/7/wav/" + base + ".wav", "~/Documents/7/m4a/" + base + ".m4a");
        QCOMPARE(pendingFileSources(converter), QStringList{"~/Documents/7/wav/" + base + ".wav"});

        QTRY_COMPARE_WITH_TIMEOUT(done.names, QStringList{base}, 20000);
        const QString m4a = Paths::expandTilde("~/Documents/7/m4a/" + base + ".m4a");
        const Probe p = probe(m4a);
        QVERIFY(p.ok);
        QCOMPARE(p.codec, AV_CODEC_ID_AAC);
        QCOMPARE(p.sampleRate, 16000);
        QVERIFY2(std::abs(p.seconds - 3.2) < 0.1, qPrintable(QString::number(p.seconds)));
        QVERIFY(std::abs(VRDAsset::durationOfFile(m4a) - 3.2) < 0.1); // what the list shows
        // The WAV went with its entry; the recording itself lives on in its ".wav.enc".
        QVERIFY(!QFile::exists(Paths::expandTilde("~/Documents/7/wav/" + base + ".wav")));
        QVERIFY(converter.pendingConvertArr().isEmpty());
        QVERIFY(pendingFileSources(converter).isEmpty());
        QVERIFY(!converter.processing());

        // The log is uploaded: it names the file, but not the home's place, which holds the
        // login name.
        detach.dismiss();
        VRDLog::removeAllLoggers();
        const QByteArray log = TestSupport::readFile(logger->currentLogFilePath());
        QVERIFY2(log.contains(base.toUtf8()) && !log.contains(home.path().toUtf8()), log.constData());
    }

    // A lost microphone begins an interruption that nothing may ever end: the conversion it
    // holds, and the queue behind it, go on once the session's time limit has passed.
    void interruptionWithoutEndTimesOut()
    {
        TestHome home;
        const QStringList bases{"u1_8_s1_1", "u1_8_s1_2"};
        writeRecording(Paths::documents() + "/8/wav/" + bases[0] + ".wav", 60);
        writeRecording(Paths::documents() + "/8/wav/" + bases[1] + ".wav", 1);
        Completions done;
        VRDAudioConverter converter;
        for (const QString &b : bases)
            converter.needConvertAudio("~/Documents/8/wav/" + b + ".wav", "~/Documents/8/" + b + ".m4a");
        while (!converter.processing())
            QThread::usleep(100);
        AudioSession::sharedInstance().beginInterruption(); // as the microphone does when it goes
        QTest::qWait(500);
        QVERIFY(done.names.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(done.names, bases, AudioSession::kInterruptionTimeLimitMs + 30000);
    }

    // One at a time in request order; an interruption holds the running one, and with it
    // the queue, until it ends.
    void serialQueueAndInterruption()
    {
        TestHome home;
        const QStringList bases{"u1_7_s1_1", "u1_7_s1_2", "u1_7_s1_3"};
        writeRecording(Paths::documents() + "/7/wav/" + bases[0] + ".wav", 60);
        for (const QString &b : bases.mid(1))
            writeRecording(Paths::documents() + "/7/wav/" + b + ".wav", 1);
        Completions done;
        VRDAudioConverter converter;
        for (const QString &b : bases)
            converter.needConvertAudio("~/Documents/7/wav/" + b + ".wav", "~/Documents/7/" + b + ".m4a");
        while (!converter.processing())
            QThread::usleep(100);
        postInterruption(AudioSession::InterruptionTypeBegan);
        QTest::qWait(500);
        QVERIFY(done.names.isEmpty());
        QVERIFY(!QFile::exists(Paths::documents() + "/7/" + bases[1] + ".m4a"));
        QCOMPARE(pendingFileSources(converter).size(), 3);

        postInterruption(AudioSession::InterruptionTypeEnded);
        QTRY_COMPARE_WITH_TIMEOUT(done.names, bases, 30000);
        QVERIFY(pendingFileSources(converter).isEmpty());
        for (const QString &b : bases)
            QCOMPARE(probe(Paths::documents() + "/7/" + b + ".m4a").codec, AV_CODEC_ID_AAC);
    }

    // The process ended with conversions pending: the next run converts them in file order;
    // an entry whose WAV is gone leaves the list without a notification.
    void pendingConversionsSurviveRestart()
    {
        TestHome home;
        const QStringList bases{"u1_7_s1_10", "u1_7_s1_11", "u1_7_s1_12"};
        for (const QString &b : bases)
            writeRecording(Paths::documents() + "/7/wav/" + b + ".wav", 1.5);
        Completions done;
        {
            VRDAudioConverter first;
            for (const QString &b : bases)
                first.needConvertAudio("~/Documents/7/wav/" + b + ".wav", "~/Documents/7/" + b + ".m4a");
        } // ends before any report reaches the main thread
        QVERIFY(done.names.isEmpty());
        QFile::remove(Paths::documents() + "/7/wav/" + bases[1] + ".wav");

        VRDAudioConverter second;
        QCOMPARE(pendingFileSources(second).size(), 3);
        second.retryConvertAudio();
        QTRY_COMPARE_WITH_TIMEOUT(done.names, (QStringList{bases[0], bases[2]}), 20000);
        QTRY_VERIFY(pendingFileSources(second).isEmpty());
        QVERIFY(second.pendingConvertArr().isEmpty());
        QVERIFY(QFile::exists(Paths::documents() + "/7/" + bases[2] + ".m4a"));
    }

    // A failed conversion is not retried and leaves no broken copy. The WAV stays when it is
    // all there is of the recording (also beside a package cut short); once the recording is
    // packed it goes, as it would have after a conversion, instead of lying there unlisted for ever.
    void failureKeepsOnlyAnUnpackedWav_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("packageSize");
        QTest::addColumn<bool>("kept");
        QTest::newRow("not packed") << "" << 0 << true;
        // A package holds the WAV and its description, to the block.
        QTest::newRow("packed beside it") << "/7/wav/u1_7_s1_5.wav.enc" << 5008 << false;
        QTest::newRow("package cut short beside it") << "/7/wav/u1_7_s1_5.wav.enc" << 4096 << true;
        QTest::newRow("package queued") << "/7/upload/u1_7_s1_5.wav.enc" << 5008 << false;
    }
    void failureKeepsOnlyAnUnpackedWav()
    {
        QFETCH(QString, package);
        QFETCH(int, packageSize);
        QFETCH(bool, kept);
        TestHome home;
        writeRecording(Paths::documents() + "/7/wav/u1_7_s1_6.wav", 1);
        const QString wav = Paths::documents() + "/7/wav/u1_7_s1_5.wav";
        QFile f(wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
        f.close();
        if (!package.isEmpty()) {
            QDir().mkpath(QFileInfo(Paths::documents() + package).path());
            QFile enc(Paths::documents() + package);
            QVERIFY(enc.open(QIODevice::WriteOnly));
            QCOMPARE(enc.write(QByteArray(packageSize, 'e')), qint64(packageSize));
        }
        Completions done;
        VRDAudioConverter converter;
        converter.needConvertAudio("~/Documents/7/wav/u1_7_s1_5.wav", "~/Documents/7/u1_7_s1_5.m4a");
        converter.needConvertAudio("~/Documents/7/wav/u1_7_s1_6.wav", "~/Documents/7/u1_7_s1_6.m4a");
        QTRY_COMPARE_WITH_TIMEOUT(done.names, QStringList{"u1_7_s1_6"}, 20000);
        QCOMPARE(QFileInfo(wav).size(), kept ? 5000 : 0);
        QVERIFY(!QFile::exists(Paths::documents() + "/7/u1_7_s1_5.m4a"));
        QVERIFY(pendingFileSources(converter).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioConverter)
#include "tst_audioconverter.moc"
