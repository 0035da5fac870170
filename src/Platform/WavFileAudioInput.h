#pragma once

#include "AudioInput.h"
#include "PcmConverter.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

// Plays a WAV file into the recording path at the pace of a real microphone, then goes on
// with silence, as a quiet room would, until stopped.
class WavFileAudioInput : public AudioInput
{
    Q_OBJECT
public:
    explicit WavFileAudioInput(const QString &path, QObject *parent = nullptr);

    bool start(QString *error) override;
    void stop() override;

private:
    void pump();

    QString m_path;
    WavFile m_file;
    std::optional<PcmConverter> m_converter;
    QByteArray m_pending;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_sentSamples = 0;
};
