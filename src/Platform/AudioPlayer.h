#pragma once

#include "WavFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class AudioPlayer;
class QAudioSink;
class QIODevice;

class AudioPlayerDelegate
{
public:
    virtual ~AudioPlayerDelegate() = default;
    // The samples just handed to the output, one channel in [-1, 1], for the waveform.
    virtual void audioPlayerPlayedAudio(AudioPlayer *, const float * /*buffer*/, int /*size*/) {}
    virtual void audioPlayerReachedEndOfFile(AudioPlayer *) {}
};

// Plays a PCM WAV file through QAudioSink, reading the samples itself so that the delegate
// sees them. With the setting "audio.null_output" = "1" it plays without a device, at the
// pace of one (headless machines, tests).
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    void setDelegate(AudioPlayerDelegate *delegate) { m_delegate = delegate; }
    AudioPlayerDelegate *delegate() const { return m_delegate; }

    bool openFile(const QString &path, QString *error = nullptr);
    // False with a reason when no file is open or there is no output device.
    bool play(QString *error = nullptr);
    void pause();
    bool isPlaying() const { return m_playing; }
    double duration() const;
    double currentTime() const;

private:
    void pump();
    void finish();
    void releaseSink();

    AudioPlayerDelegate *m_delegate = nullptr;
    WavFile m_file;
    bool m_open = false;
    bool m_playing = false;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_out = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_playedAtStart = 0;
    qint64 m_played = 0;
};
