/*
 * Feeds a delegate mono float samples from an AudioInput created on start, converting each
 * samplesReady block with PcmConverter::monoFloats. A start while already fetching does nothing
 * and returns true. A failed start drops the input and logs the reason and returns it.
 */
#include "MicrophoneTap.h"

#include "AudioInput.h"
#include "PcmConverter.h"
#include "VRDLog.h"

MicrophoneTap::MicrophoneTap(MicrophoneTapDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{
}

MicrophoneTap::~MicrophoneTap()
{
    stopFetchingAudio();
}

bool MicrophoneTap::startFetchingAudio(QString *error)
{
    if (m_input)
        return true;
    m_input = AudioInput::create();
    connect(m_input.get(), &AudioInput::samplesReady, this, [this](const QByteArray &pcm) {
        const std::vector<float> buffer = PcmConverter::monoFloats(pcm);
        if (m_delegate && !buffer.empty())
            m_delegate->microphoneHasAudioReceived(this, buffer.data(), int(buffer.size()));
    });
    connect(m_input.get(), &AudioInput::failed, this, [this](const QString &reason) {
        VRDLogWarn(QStringLiteral("microphone tap stopped: %1").arg(reason));
        // The failure may be emitted from inside the input's own call, so ownership is released
        // and deletion deferred; isFetching then reports false.
        m_input.release()->deleteLater();
    });
    QString reason;
    if (!m_input->start(&reason)) {
        VRDLogWarn(QStringLiteral("microphone tap not started: %1").arg(reason));
        m_input.reset();
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

void MicrophoneTap::stopFetchingAudio()
{
    if (!m_input)
        return;
    m_input->stop();
    m_input.reset();
}
