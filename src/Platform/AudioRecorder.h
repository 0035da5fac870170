#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

class AudioInput;
class AudioRecorder;

class AudioRecorderDelegate
{
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder *, bool /*successfully*/) {}
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder *, const QString & /*error*/) {}
};

// Records the settings' audio input into a 16000 Hz 16-bit mono PCM WAV file (an existing
// file is overwritten), with level meters in dBFS.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr float kSilenceDb = -160.0f;

    explicit AudioRecorder(const QString &path, QObject *parent = nullptr);
    ~AudioRecorder() override;

    void setDelegate(AudioRecorderDelegate *delegate) { m_delegate = delegate; }
    QString path() const { return m_path; }

    // False with a reason (no device, unwritable file); nothing is left behind then. Once a
    // recording was stopped or failed, false: what it wrote is never overwritten.
    bool record(QString *error = nullptr);
    // Stops taking samples but keeps the file; record() then goes on at its end.
    void pause();
    // Finishes the file and tells the delegate.
    void stop();
    bool isRecording() const { return m_recording; }
    bool isPaused() const { return m_paused; }
    // Seconds of audio written.
    double currentTime() const;

    void setMeteringEnabled(bool enabled) { m_metering = enabled; }
    bool isMeteringEnabled() const { return m_metering; }
    // Takes the levels of the samples since the last call.
    void updateMeters();
    float averagePower(int channel = 0) const;
    float peakPower(int channel = 0) const;

private:
    bool startInput(QString *reason);
    void write(const QByteArray &pcm);
    void fail(const QString &error);
    bool finishFile();

    QString m_path;
    AudioRecorderDelegate *m_delegate = nullptr;
    std::unique_ptr<AudioInput> m_input;
    QFile m_file;
    quint32 m_dataBytes = 0;
    bool m_recording = false;
    bool m_paused = false;
    bool m_started = false; // this recorder wrote its file; it never starts it afresh
    bool m_metering = false;
    double m_sumSquares = 0;
    qint64 m_meterSamples = 0;
    int m_meterPeak = 0;
    float m_average = kSilenceDb;
    float m_peak = kSilenceDb;
};
