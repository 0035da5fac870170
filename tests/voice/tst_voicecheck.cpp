/*
 * Tests the take check, the filler-chunk strip and the voice settings. Each case builds a 16-bit
 * mono 16 kHz WAV in memory from sample helpers and writes it to a temporary folder. It then
 * compares the integer verdict that WaveCheck returns for a set of Thresholds, checks the bytes
 * that removeFLLRfromWavHeader leaves, or checks the fields that
 * VoiceCheckSettings::fromConfiguration reads from one value set on all six keys.
 */
#include "VRDHelperAudio.h"
#include "VoiceCheckSettings.h"
#include "WaveCheck.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {
constexpr int kRate = 16000;
using Samples = std::vector<qint16>;

Samples silence(double seconds)
{
    // The length is truncated to whole samples, so 1 s gives 16000 zero samples.
    return Samples(size_t(seconds * kRate), 0);
}

Samples tone(double seconds, int amplitude)
{
    // A 440 Hz sine of the given peak; tone(3, 8000) is 48000 samples that never exceed 8000 in
    // magnitude.
    Samples s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / kRate)));
    return s;
}

Samples square(double seconds, int amplitude)
{
    Samples s(size_t(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16((i / 18) % 2 ? amplitude : -amplitude);
    return s;
}

Samples concat(std::initializer_list<Samples> parts)
{
    Samples out;
    for (const Samples &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

QByteArray pcm(const Samples &s)
{
    // Two little-endian bytes per sample, so 5 s of samples become 160000 bytes.
    QByteArray b(qsizetype(s.size() * 2), '\0');
    for (size_t i = 0; i < s.size(); ++i)
        qToLittleEndian<qint16>(s[i], b.data() + 2 * i);
    return b;
}

// The format chunk as the recorder writes it; a filler chunk of fillerSize bytes follows
// when fillerSize >= 0, as the phone's recorder pads its header up to 4096 bytes.
QByteArray wav(const QByteArray &data, int fillerSize = -1)
{
    QByteArray filler;
    if (fillerSize >= 0) {
        // The chunk is its tag, a 4-byte size and fillerSize zero bytes; with 4044 the header
        // grows from 44 to 44 + 8 + 4044 = 4096 bytes.
        filler = QByteArray("FLLR") + QByteArray(4, '\0') + QByteArray(fillerSize, '\0');
        qToLittleEndian<quint32>(quint32(fillerSize), filler.data() + 4);
    }
    QByteArray h(44, '\0');
    char *p = h.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the rest of the 44-byte header (36),
    // the filler chunk and the audio.
    qToLittleEndian<quint32>(quint32(36 + filler.size() + data.size()), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    // A 16-byte fmt chunk: PCM format 1, one channel, 16000 Hz, 32000 bytes per second, 2-byte
    // frames and 16 bits per sample.
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(kRate, p + 24);
    qToLittleEndian<quint32>(kRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), p + 40);
    // The filler goes between the fmt chunk (bytes 0 to 35) and the data chunk, as the recorder
    // lays it out.
    return h.left(36) + filler + h.mid(36) + data;
}

struct Thresholds
{
    // Amplitudes are in sample units and pauses in seconds, in the order WaveCheck takes them.
    int mute, minVol, maxVol;
    double minPause, maxPause, ratio;
};
// With these limits a take is 0 only with 0.5 to 2.0 s of silence at each end and speech peaking
// between 2000 and 30000.
const Thresholds kTask{500, 2000, 30000, 0.5, 2.0, 0.1};
const Thresholds kUnset{0, 0, 0, 0, 0, 0};
} // namespace
// Lets QTest carry a Thresholds in a data column.
Q_DECLARE_METATYPE(Thresholds)

class TestVoiceCheck : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Stops the whole run on a short write, since every later comparison would be meaningless.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return path;
    }

private slots:
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Thresholds>("limits");
        QTest::addColumn<int>("verdict");

        // Five seconds: 1 s of silence, 3 s of tone at 8000, then 1 s of silence; every limit in
        // kTask is met.
        const QByteArray good = pcm(concat({silence(1), tone(3, 8000), silence(1)}));
        QTest::newRow("paused speech") << wav(good) << kTask << 0;
        QTest::newRow("recorder header with filler") << wav(good, 4044) << kTask << 0;
        // Only 0.2 s of leading silence, under the 0.5 s minimum.
        QTest::newRow("speech at once") << wav(pcm(concat({silence(0.2), tone(3.8, 8000), silence(1)}))) << kTask << 3;
        QTest::newRow("no pause at either end") << wav(pcm(tone(5, 8000))) << kTask << 3;
        QTest::newRow("speech to the end") << wav(pcm(concat({silence(1), tone(4, 8000)}))) << kTask << 4;
        // The 2.5 s of leading silence exceeds the 2.0 s maximum; row 575's 1000 samples give the
        // same verdict.
        QTest::newRow("speech too late") << wav(pcm(concat({silence(2.5), tone(1.5, 8000), silence(1)}))) << kTask << 5;
        // The 3 s of trailing silence exceeds the 2.0 s maximum.
        QTest::newRow("speech too early over") << wav(pcm(concat({silence(1), tone(1, 8000), silence(3)}))) << kTask << 6;
        // A peak of 1500 stays under the minimum volume of 2000.
        QTest::newRow("too quiet") << wav(pcm(concat({silence(1), tone(3, 1500), silence(1)}))) << kTask << 2;
        QTest::newRow("clipped") << wav(pcm(concat({silence(1), square(3, 32767), silence(1)}))) << kTask << 1;
        QTest::newRow("shorter than a block") << wav(pcm(tone(1000.0 / kRate, 8000))) << kTask << 5;

        // A sample of exactly the mute threshold is neither sound nor silence.
        Samples edge = concat({silence(1), tone(3, 8000), silence(1)});
        // The value sits inside the first second of silence; the take still gives 0.
        edge[100] = 500;
        QTest::newRow("threshold sample in leading pause") << wav(pcm(edge)) << kTask << 0;
        Samples late = concat({silence(2.5), tone(1.5, 8000), silence(1)});
        // Sample 16000 is one second into the 2.5 s lead that gives 5 in "speech too late"; this
        // single -500 sample turns the verdict to 0.
        late[16000] = -500;
        QTest::newRow("threshold peak in leading window") << wav(pcm(late)) << kTask << 0;

        // 80000 samples: the last 512 lie after the last whole block and are never examined.
        Samples tail = concat({silence(1), tone(3, 8000), silence(1)});
        // The 400 loud samples all fall within the unexamined tail, so the take stays 0 rather
        // than giving the 4 of "speech to the end".
        std::fill(tail.end() - 400, tail.end(), qint16(20000));
        QTest::newRow("sound after the last block") << wav(pcm(tail)) << kTask << 0;

        // Longer than one read of the file.
        Samples longTake = concat({silence(1), tone(40, 8000), silence(1)});
        // 42 s, or 672000 samples.
        QTest::newRow("long take") << wav(pcm(longTake)) << kTask << 0;
        // 2000 samples, that is 0.125 s, before the end; 600 is above the mute threshold of 500,
        // so sound reaches the end as in "speech to the end".
        longTake[longTake.size() - 2000] = 600;
        QTest::newRow("long take, sound at its end") << wav(pcm(longTake)) << kTask << 4;

        // Loud is beyond the maximum volume on either side, full scale included; a negative
        // maximum makes every sample loud, silence too.
        const Thresholds fullScale{500, 2000, 32767, 0.5, 2.0, 0.0};
        Samples lowest = concat({silence(1), tone(3, 8000), silence(1)});
        // The magnitude of -32768 exceeds 32767; with a ratio of 0 this one sample gives 1.
        lowest[40000] = -32768;
        QTest::newRow("lowest sample is loud at full scale") << wav(pcm(lowest)) << fullScale << 1;
        lowest[40000] = 32767;
        QTest::newRow("highest sample is not") << wav(pcm(lowest)) << fullScale << 0;
        // Every zero sample counts as loud, so all of them exceed even a ratio of 0.9.
        QTest::newRow("negative maximum volume") << wav(pcm(silence(2))) << Thresholds{0, 0, -1, 0, 0, 0.9} << 1;
        // Zero samples are not beyond a maximum of 0.
        QTest::newRow("maximum volume 0") << wav(pcm(silence(2))) << Thresholds{0, 0, 0, 0, 0, 0.9} << 0;

        // All limits are zero, so any sample that is not zero counts as loud.
        QTest::newRow("unset keys, any sound") << wav(good) << kUnset << 1;
        QTest::newRow("unset keys, all zero") << wav(pcm(silence(2))) << kUnset << 0;

        const QByteArray header = wav(good).left(44);
        // The header is cut at 30 bytes, short of the 44 it needs.
        QTest::newRow("short header") << header.left(30) << kTask << -1;
        // Bytes 36 to 55 are 'x' where the "data" tag should be.
        QTest::newRow("no data tag") << header.left(36) + QByteArray(20, 'x') << kTask << -1;
        // The file ends two bytes into the data tag.
        QTest::newRow("data tag cut") << header.left(38) << kTask << -1;
        // The tag is whole, but its 4-byte length is cut to two.
        QTest::newRow("no data length") << header.left(42) << kTask << -1;
        QByteArray wrongTag = header + good;
        // Changes the tag's second letter, so it reads "dxta".
        wrongTag[37] = 'x';
        QTest::newRow("wrong data tag") << wrongTag << kTask << -1;
    }

    void verdicts()
    {
        QFETCH(QByteArray, file);
        QFETCH(Thresholds, limits);
        QFETCH(int, verdict);
        // WaveCheck takes a local 8-bit C string path.
        const QByteArray path = write("take.wav", file).toLocal8Bit();
        QCOMPARE(WaveCheck(path.constData(), limits.mute, limits.minVol, limits.maxVol, limits.minPause,
                           limits.minPause, limits.maxPause, limits.maxPause, limits.ratio),
                 verdict);
    }

    void missingFileIsUnreadable()
    {
        // The path is never written, so no file exists there.
        const QByteArray path = m_dir.filePath("none.wav").toLocal8Bit();
        QCOMPARE(WaveCheck(path.constData(), 500, 2000, 30000, 0.5, 0.5, 2, 2, 0.1), -1);
    }

    // The check runs at every take: what it works out goes to the log at the debug level, never
    // to the process's standard output.
    void checkWritesNothingToStandardOutput()
    {
        const QByteArray path
            = write("take.wav", wav(pcm(concat({silence(1), tone(1, 8000), silence(1)})))).toLocal8Bit();
        const QString outPath = m_dir.filePath("stdout.txt");
        // Flushes output already buffered so that it goes to the real standard output, not to the
        // capture file.
        std::fflush(stdout);
        // Keeps a duplicate of the original descriptor so that standard output can be restored
        // after the check.
        const int saved = ::dup(STDOUT_FILENO);
        QVERIFY(saved >= 0);
        FILE *out = std::fopen(QFile::encodeName(outPath).constData(), "w");
        QVERIFY(out);
        ::dup2(::fileno(out), STDOUT_FILENO);
        const int verdict = WaveCheck(path.constData(), kTask.mute, kTask.minVol, kTask.maxVol, kTask.minPause,
                                      kTask.minPause, kTask.maxPause, kTask.maxPause, kTask.ratio);
        // Pushes anything the check buffered into the capture file before the descriptor is
        // switched back.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        std::fclose(out);
        QCOMPARE(verdict, 0);
        QFile printed(outPath);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(printed.readAll(), QByteArray());
    }

    void fillerStrip_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        const QByteArray audio = pcm(concat({silence(0.5), tone(0.5, 8000)}));
        // The 4096-byte recorder header comes back as the plain 44-byte header with the same
        // audio.
        QTest::newRow("filler chunk") << wav(audio, 4044) << wav(audio);
        QTest::newRow("no filler") << wav(audio) << wav(audio);
        const QByteArray small = pcm(silence(0.05));
        // 800 samples with a 100-byte filler make a 1752-byte file, which is left as written.
        QTest::newRow("under 4096 bytes") << wav(small, 100) << wav(small, 100);

        QByteArray spelled = audio;
        // Puts the FLLR tag into the audio itself; the strip must not take it for a chunk.
        spelled.replace(1000, 12, "FLLR\0\0\0\0Abcd");
        QTest::newRow("audio spells FLLR") << wav(spelled) << wav(spelled);
        QTest::newRow("filler and audio spelling FLLR") << wav(spelled, 4044) << wav(spelled);

        // A size field holding letters ("BA" = 0x4142) must not end the chunk early.
        QTest::newRow("letters in the size") << wav(audio, 0x4142) << wav(audio);
    }

    void fillerStrip()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = write("strip.wav", before);
        removeFLLRfromWavHeader(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray got = f.readAll();
        QCOMPARE(got.size(), after.size());
        QVERIFY(got == after);
    }

    void stripThenCheck()
    {
        const QString path = write("take.wav", wav(pcm(concat({silence(1), tone(3, 8000), silence(1)})), 4044));
        removeFLLRfromWavHeader(path);
        // 44 header bytes plus 5 s at 16000 Hz of 2-byte samples, with the 4052-byte filler chunk
        // gone.
        QCOMPARE(QFile(path).size(), qint64(44 + 80000 * 2));
        // The stripped file must still pass the check with the task limits.
        QCOMPARE(WaveCheck(path.toLocal8Bit().constData(), 500, 2000, 30000, 0.5, 0.5, 2, 2, 0.1), 0);
    }

    // The task's voice settings as the check and the countdown take them: the leading number
    // of a text, and nothing outside what a take can mean.
    void settingsFromConfiguration_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("pause"); // voice_min_mute and voice_max_mute
        QTest::addColumn<int>("volume"); // voice_min_vol and the other amplitudes
        QTest::addColumn<double>("ratio");
        // "0.5" reads as 0.5 for the pauses and the ratio but as 0 for the whole-number
        // amplitudes.
        QTest::newRow("texts") << QJsonValue("0.5") << 0.5 << 0 << 0.5;
        QTest::newRow("numbers") << QJsonValue(1.5) << 1.5 << 1 << 1.0;
        QTest::newRow("leading number") << QJsonValue("2.5s") << 2.5 << 2 << 1.0;
        // 2000 is kept as an amplitude, while pauses are capped at 60 and the ratio at 1.
        QTest::newRow("amplitude") << QJsonValue("2000") << 60.0 << 2000 << 1.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0 << 0 << 0.0;
        QTest::newRow("not a number") << QJsonValue("abc") << 0.0 << 0 << 0.0;
        QTest::newRow("nan text") << QJsonValue("nan") << 0.0 << 0 << 0.0;
        QTest::newRow("negative text") << QJsonValue("-3") << 0.0 << 0 << 0.0;
        QTest::newRow("negative number") << QJsonValue(-3) << 0.0 << 0 << 0.0;
        QTest::newRow("huge text") << QJsonValue("1e30") << 60.0 << 32767 << 1.0;
        QTest::newRow("huge number") << QJsonValue(1e300) << 60.0 << 32767 << 1.0;
    }
    void settingsFromConfiguration()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, pause);
        QFETCH(int, volume);
        QFETCH(double, ratio);
        QJsonObject config;
        if (!value.isUndefined()) {
            // The same value goes under every key; the keys are spelled as the settings read them.
            for (const char *key : {"voice_min_mute", "voice_max_mute", "voice_mute_treshold", "voice_min_vol",
                                    "voice_max_vol", "voice_max_ratio"})
                config.insert(key, value);
        }
        // Every field is derived from that one value, so each row's expectations fix how a single
        // value becomes a pause, an amplitude and a ratio.
        const VoiceCheckSettings s = VoiceCheckSettings::fromConfiguration(config);
        QCOMPARE(s.minMute, pause);
        QCOMPARE(s.maxMute, pause);
        // The countdown ticks three times across the pause; a pause of 1.5 gives 0.5.
        QCOMPARE(s.countdownInterval(), pause / 3);
        QCOMPARE(s.muteThreshold, volume);
        QCOMPARE(s.minVolume, volume);
        QCOMPARE(s.maxVolume, volume);
        QCOMPARE(s.maxRatio, ratio);
    }
};

QTEST_GUILESS_MAIN(TestVoiceCheck)
#include "tst_voicecheck.moc"
