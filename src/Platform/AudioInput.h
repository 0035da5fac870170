#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Where recorded samples come from: the microphone, or a WAV file when the setting
// "audio.input_file" names one (machines without a microphone, tests). Either way the
// samples arrive as 16000 Hz 16-bit mono little-endian PCM on the thread that started it.
class AudioInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioInput() override = default;

    // The input the settings choose.
    static std::unique_ptr<AudioInput> create();

    // False with a reason when there is no device or file, or it cannot be opened.
    virtual bool start(QString *error) = 0;
    virtual void stop() = 0;

signals:
    void samplesReady(const QByteArray &pcm);
    // The input died while running (device gone, file unreadable).
    void failed(const QString &error);
};
