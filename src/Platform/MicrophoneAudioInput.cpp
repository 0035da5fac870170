/*
 * Captures the default audio input through QAudioSource and emits its bytes as samplesReady,
 * converted by a PcmConverter built for whichever format the device opened with. start first tears
 * down any earlier source and any pending interruption. stop disconnects the source and schedules
 * its deletion. When the source stops with an error, the input stops, begins an AudioSession
 * interruption and watches device changes until a default input is back, which ends the
 * interruption.
 */
#include "MicrophoneAudioInput.h"

#include "AudioSession.h"
#include "WavFile.h"

#include <QAudioSource>
#include <QMediaDevices>

MicrophoneAudioInput::MicrophoneAudioInput(QObject *parent)
    : AudioInput(parent)
{
}

MicrophoneAudioInput::~MicrophoneAudioInput()
{
    stop();
    endInterruption();
}

bool MicrophoneAudioInput::start(QString *error)
{
    // Restarting also ends an interruption left by a lost device, so the session is not left
    // interrupted.
    stop();
    endInterruption();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *error = QStringLiteral("no audio input device");
        return false;
    }
    QAudioFormat format = WavFile::recordingFormat();
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    // The converter is rebuilt for the chosen format, since readAvailable hands it raw bytes in
    // that format.
    m_converter.emplace(format);
    m_source = new QAudioSource(device, format, this);
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("cannot start the audio input device %1 (error %2)")
                     .arg(device.description())
                     .arg(int(m_source->error()));
        // stop releases the failed source and clears m_io, so no later read uses it.
        stop();
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, &MicrophoneAudioInput::readAvailable);
    connect(m_source, &QAudioSource::stateChanged, this, &MicrophoneAudioInput::stateChanged);
    return true;
}

void MicrophoneAudioInput::stop()
{
    if (!m_source)
        return;
    // Disconnecting first keeps a late readyRead or stateChanged from reaching this object once
    // the source is released.
    m_source->disconnect(this);
    if (m_io)
        m_io->disconnect(this);
    m_source->stop();
    // May run inside the source's own signal.
    m_source->deleteLater();
    m_source = nullptr;
    m_io = nullptr;
}

void MicrophoneAudioInput::readAvailable()
{
    if (!m_io)
        return;
    const QByteArray raw = m_io->readAll();
    if (raw.isEmpty())
        return;
    const QByteArray pcm = m_converter->convert(raw.constData(), raw.size());
    if (!pcm.isEmpty())
        emit samplesReady(pcm);
}

void MicrophoneAudioInput::stateChanged()
{
    // Only a stop with an error counts; a normal stop, or a state change while still running, is
    // ignored.
    if (!m_source || m_source->error() == QAudio::NoError || m_source->state() != QAudio::StoppedState)
        return;
    // The message is built before stop, because stop clears m_source.
    const QString error = QStringLiteral("the audio input device stopped (error %1)").arg(int(m_source->error()));
    stop();
    // Losing the device mid-take is what an interruption is on this platform.
    AudioSession::sharedInstance().beginInterruption();
    if (!m_devices) {
        m_devices = new QMediaDevices(this);
        // An existing watcher is reused; endInterruption deletes it, so a later failure creates a
        // fresh one.
        connect(m_devices, &QMediaDevices::audioInputsChanged, this, [this] {
            if (!QMediaDevices::defaultAudioInput().isNull())
                endInterruption();
        });
    }
    emit failed(error);
}

void MicrophoneAudioInput::endInterruption()
{
    // Without a watcher no interruption was begun here, so AudioSession is not told to end one.
    if (!m_devices)
        return;
    delete m_devices;
    m_devices = nullptr;
    AudioSession::sharedInstance().endInterruption();
}
