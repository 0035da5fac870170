/*
 * Drives the audio classes from a WAV file named in YSJ_AUDIO_INPUT_FILE rather than a microphone,
 * and plays to a null output when YSJ_AUDIO_NULL_OUTPUT is set, so recording, metering, tapping
 * and playback can be checked sample by sample. Small delegate structs record what the recorder,
 * tap and player report, and the tests then read back the written WAV header and samples. Failure
 * paths cover a missing input, no devices, an out-of-range sample rate and a disk that fills
 * mid-recording. The last test checks which interruption notifications the shared session posts.
 */
#include "AudioPlayer.h"
#include "AudioRecorder.h"
#include "AudioSession.h"
#include "MicrophoneTap.h"
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {
// A WAV file of the given format: half a second of silence, then a 440 Hz tone of the given
// amplitude on every channel.
QByteArray toneFile(int rate, int channels, double seconds, int amplitude)
{
    // The 0.5 is the leading silence, and the seconds count the whole file, so a 1.0 s file holds
    // 0.5 s of tone.
    return TestSupport::wavOf(TestSupport::tonePcm(seconds, amplitude, 0.5, rate, channels), rate, channels);
}

using TestSupport::writeFile;

// Counts finish callbacks and keeps the last success flag and encode error, so tests can check
// that a recording reports once and whether it failed.
struct RecorderEvents : AudioRecorderDelegate
{
    int finished = 0;
    bool ok = false;
    QString error;
    void audioRecorderDidFinishRecording(AudioRecorder *, bool successfully) override
    {
        ++finished;
        ok = successfully;
    }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder *, const QString &e) override { error = e; }
};

// Serves both the tap and the player: count is the number of floats received and peak their
// largest magnitude, so a 16-bit amplitude of 16384 shows as 0.5.
struct Samples : MicrophoneTapDelegate, AudioPlayerDelegate
{
    qint64 count = 0;
    float peak = 0;
    bool ended = false;
    void add(const float *buffer, int size)
    {
        count += size;
        for (int i = 0; i < size; ++i)
            peak = std::max(peak, std::abs(buffer[i]));
    }
    void microphoneHasAudioReceived(MicrophoneTap *, const float *b, int n) override { add(b, n); }
    void audioPlayerPlayedAudio(AudioPlayer *, const float *b, int n) override { add(b, n); }
    void audioPlayerReachedEndOfFile(AudioPlayer *) override { ended = true; }
};

// Selects the WAV-file input for one test.
struct FileInput
{
    // The variable lives as long as the object, so a block scope decides which recorders see the
    // file input.
    explicit FileInput(const QString &path) { qputenv("YSJ_AUDIO_INPUT_FILE", path.toLocal8Bit()); }
    ~FileInput() { qunsetenv("YSJ_AUDIO_INPUT_FILE"); }
};
} // namespace

class TestAudio : public QObject
{
    Q_OBJECT
private slots:
    void recorderWritesWavFromFileInput_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("recording format") << 16000 << 1;
        QTest::newRow("48 kHz stereo, converted") << 48000 << 2;
    }

    void recorderWritesWavFromFileInput()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        TestHome home;
        // The input rate and channels vary, yet the output is checked as 16 kHz mono below, so the
        // 48 kHz stereo row exercises conversion.
        FileInput input(writeFile(home.path() + "/in.wav", toneFile(rate, channels, 1.0, 8000)));
        const QString out = home.path() + "/temp.wav";
        writeFile(out, QByteArray(100000, 'x')); // an old take is overwritten

        RecorderEvents events;
        AudioRecorder recorder(out);
        recorder.setDelegate(&events);
        recorder.setMeteringEnabled(true);
        QString error;
        QVERIFY2(recorder.record(&error), qPrintable(error));
        QVERIFY(recorder.isRecording());

        // The input's first half second is silence, then the tone (peak 8000 ≈ -12.3 dBFS).
        QTRY_VERIFY(recorder.currentTime() > 0.1);
        recorder.updateMeters();
        // At 0.1 s the input is still in its leading silence, where the average sits at the
        // silence constant.
        QCOMPARE(recorder.averagePower(), AudioRecorder::kSilenceDb);
        // The comma operator refreshes the meters on every poll before reading the peak;
        // 20·log10(8000/32768) ≈ -12.25 dB lies between the bounds.
        QTRY_VERIFY_WITH_TIMEOUT((recorder.updateMeters(), recorder.peakPower() > -13.5), 5000);
        QVERIFY(recorder.peakPower() < -11.5);
        QVERIFY(recorder.averagePower() < recorder.peakPower());
        // Past the end of the file the input goes quiet.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() >= 1.3, 5000);
        recorder.updateMeters();
        // The finish callback has fired once, with success, by the time stop returns.
        recorder.stop();
        QCOMPARE(events.finished, 1);
        QVERIFY(events.ok);
        QVERIFY(!recorder.isRecording());

        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        // More than one second of data at 32000 bytes a second, since recording ran past 1.3 s.
        QVERIFY(wav.size() > 44 + 32000);
        const char *h = wav.constData();
        const quint32 dataBytes = qFromLittleEndian<quint32>(h + 40);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(h + 4), quint32(wav.size() - 8));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // A 16-byte fmt chunk, PCM (1), one channel, 16000 Hz, 32000 bytes a second, 2-byte frames
        // and 16 bits, whichever input row ran.
        QCOMPARE(qFromLittleEndian<quint32>(h + 16), 16u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(h + 24), 16000u);
        QCOMPARE(qFromLittleEndian<quint32>(h + 28), 32000u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(h + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        // The data size matches the file exactly, so none of the 100000 old bytes remain, and it
        // equals the reported time at 32000 bytes a second.
        QCOMPARE(dataBytes, quint32(wav.size() - 44));
        QCOMPARE(double(dataBytes) / 32000, recorder.currentTime());

        // Silence, the tone at its amplitude, silence again after the file's one second.
        auto peakBetween = [&](double from, double to) {
            int peak = 0;
            // Sample i of 16-bit mono at 16 kHz sits at byte 44 + 2i; 0.6 s is sample 9600.
            for (int i = int(from * 16000); i < int(to * 16000); ++i)
                peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(h + 44 + 2 * i))));
            return peak;
        };
        QCOMPARE(peakBetween(0, 0.49), 0);
        QVERIFY(std::abs(peakBetween(0.6, 0.9) - 8000) < 40);
        QCOMPARE(peakBetween(1.01, 1.3), 0);
    }

    void wavSampleRates_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<bool>("read");
        // Rates from 8000 to 192000 Hz inclusive open, and each edge is tried from both sides.
        QTest::newRow("1 Hz") << 1u << false;
        QTest::newRow("7999 Hz") << 7999u << false;
        QTest::newRow("8 kHz") << 8000u << true;
        QTest::newRow("16 kHz") << 16000u << true;
        QTest::newRow("192 kHz") << 192000u << true;
        QTest::newRow("192001 Hz") << 192001u << false;
        QTest::newRow("2^32-1 Hz") << 0xFFFFFFFFu << false;
    }
    void wavSampleRates()
    {
        QFETCH(quint32, rate);
        QFETCH(bool, read);
        TestHome home;
        QByteArray wav = TestSupport::wavOf(QByteArray(8192, 0));
        // Offset 24 is the sample rate; the byte rate is left as written, so the rate check alone
        // decides.
        qToLittleEndian<quint32>(rate, wav.data() + 24);
        WavFile file;
        QString error;
        QCOMPARE(file.open(writeFile(home.path() + "/in.wav", wav), &error), read);
        if (read)
            QCOMPARE(file.format().sampleRate(), int(rate));
        else
            QVERIFY2(error.endsWith(QString("sample rate %1 Hz, only 8000 to 192000 Hz are read").arg(rate)),
                     qPrintable(error));
    }

    void recorderFailsCleanly()
    {
        TestHome home;
        const QString out = home.path() + "/temp.wav";
        RecorderEvents events;
        {
            // The input file does not exist, so record fails without creating the output; the
            // block ends the variable before the device case below.
            FileInput input(home.path() + "/missing.wav");
            AudioRecorder recorder(out);
            QString error;
            QVERIFY(!recorder.record(&error));
            QVERIFY(!error.isEmpty());
            QVERIFY(!recorder.isRecording());
            QVERIFY(!QFile::exists(out));
        }
        // With a real microphone the recorder would start, so the no-device case runs only on
        // machines without one.
        if (!QMediaDevices::audioInputs().isEmpty())
            QSKIP("this machine has a microphone");
        AudioRecorder recorder(out);
        recorder.setDelegate(&events);
        QString error;
        QVERIFY(!recorder.record(&error));
        QCOMPARE(error, QString("no audio input device"));
        // Calling stop after a failed record reports nothing to the delegate.
        recorder.stop();
        QCOMPARE(events.finished, 0);
        QVERIFY(!QFile::exists(out));
    }

    // A write error (a full disk) ends the recording: what was written stays, and starting
    // again refuses instead of truncating it.
    void failedRecordingIsKept()
    {
        TestHome home;
        FileInput input(writeFile(home.path() + "/in.wav", toneFile(16000, 1, 3.0, 8000)));
        const QString out = home.path() + "/call.wav";
        RecorderEvents events;
        AudioRecorder recorder(out);
        recorder.setDelegate(&events);
        {
            // Caps files at the header plus one second of 16 kHz mono data, so writing fails
            // partway through the three-second input; the cap ends with the block, before record
            // is tried again.
            TestSupport::FileSizeLimit full(44 + 32000);
            QVERIFY(recorder.record());
            QTRY_VERIFY_WITH_TIMEOUT(!events.error.isEmpty(), 10000);
        }
        QCOMPARE(events.finished, 1);
        QVERIFY(!events.ok);
        QVERIFY(!recorder.isRecording() && !recorder.isPaused());
        const QByteArray kept = TestSupport::readFile(out);
        // At least 16000 bytes, half a second of samples, are kept.
        QVERIFY2(kept.size() >= 44 + 16000, qPrintable(QString::number(kept.size())));
        QString error;
        // With the cap gone, record still refuses and the kept bytes are unchanged.
        QVERIFY(!recorder.record(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(TestSupport::readFile(out), kept);
    }

    void microphoneTapGivesFloats()
    {
        TestHome home;
        FileInput input(writeFile(home.path() + "/in.wav", toneFile(16000, 1, 1.0, 16384)));
        Samples samples;
        MicrophoneTap tap(&samples);
        QVERIFY(tap.startFetchingAudio());
        // Waits for 80% of a second of mono samples, 12800 floats; 16384 / 32768 gives the
        // expected 0.5 peak.
        QTRY_VERIFY_WITH_TIMEOUT(samples.count >= 16000 * 0.8, 5000);
        tap.stopFetchingAudio();
        QVERIFY(std::abs(samples.peak - 0.5f) < 0.01f);
    }

    void playerHandsSamplesToTheWaveform()
    {
        TestHome home;
        const QString file = writeFile(home.path() + "/take.wav", toneFile(16000, 1, 0.6, 16384));
        AudioPlayer player;
        Samples samples;
        player.setDelegate(&samples);
        QString error;
        // Playing before a file is opened fails.
        QVERIFY(!player.play(&error));
        QVERIFY(player.openFile(file, &error));
        QCOMPARE(player.duration(), 0.6);
        // Without an output device play fails unless the null output is selected; the variable is
        // needed only while play starts, since playback goes on after it is unset.
        if (QMediaDevices::audioOutputs().isEmpty()) {
            QVERIFY(!player.play(&error));
            QCOMPARE(error, QString("no audio output device"));
        }
        qputenv("YSJ_AUDIO_NULL_OUTPUT", "1");
        const bool started = player.play(&error);
        qunsetenv("YSJ_AUDIO_NULL_OUTPUT");
        QVERIFY2(started, qPrintable(error));
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(samples.ended, 5000);
        QVERIFY(!player.isPlaying());
        // Every frame reaches the delegate once: 0.6 s × 16000 = 9600 samples.
        QCOMPARE(samples.count, qint64(0.6 * 16000));
        QVERIFY(std::abs(samples.peak - 0.5f) < 0.01f);
        QVERIFY(!player.openFile(home.path() + "/missing.wav"));
    }

    void sessionInterruptions()
    {
        QList<int> types;
        const QString name = AudioSession::InterruptionNotification;
        NotificationCenter::defaultCenter().addObserver(this, name, [&](const Notification &n) {
            types << n.userInfo.value(AudioSession::InterruptionTypeKey).toInt();
        });
        AudioSession &session = AudioSession::sharedInstance();
        // Beginning an interruption on an inactive session posts nothing; on an active one it
        // posts type 1 and deactivates the session. Of the two ends, only the first posts, with
        // type 0.
        session.setActive(false);
        session.beginInterruption(); // nothing to interrupt
        session.setActive(true);
        session.beginInterruption();
        QVERIFY(!session.isActive());
        session.endInterruption();
        session.endInterruption();
        // The observer captures types by reference, so it is removed before types goes out of
        // scope.
        NotificationCenter::defaultCenter().removeObserver(this);
        QCOMPARE(types, QList<int>({1, 0}));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
