#pragma once

#include "AudioInput.h"
#include "PcmConverter.h"

#include <QPointer>

#include <optional>

class QAudioSource;
class QIODevice;
class QMediaDevices;

// The default input device through QAudioSource. It asks for the recording format and
// falls back to the device's own format, converted, only when the device refuses it.
class MicrophoneAudioInput : public AudioInput
{
    Q_OBJECT
public:
    explicit MicrophoneAudioInput(QObject *parent = nullptr);
    ~MicrophoneAudioInput() override;

    bool start(QString *error) override;
    void stop() override;

private:
    void readAvailable();
    void stateChanged();
    // The interruption begun by a lost device ends when an input is back, when this input
    // starts again or goes.
    void endInterruption();

    QAudioSource *m_source = nullptr;
    QMediaDevices *m_devices = nullptr; // watched while interrupted
    QPointer<QIODevice> m_io;
    std::optional<PcmConverter> m_converter;
};
