/*
 * A non-empty "audio.input_file" setting picks a WAV file input, its path passed through
 * Paths::expandTilde; otherwise the microphone.
 */
#include "AudioInput.h"

#include "AppConfig.h"
#include "MicrophoneAudioInput.h"
#include "Paths.h"
#include "WavFileAudioInput.h"

std::unique_ptr<AudioInput> AudioInput::create()
{
    const QString file = AppConfig::instance().value(QStringLiteral("audio.input_file"));
    if (!file.isEmpty())
        return std::make_unique<WavFileAudioInput>(Paths::expandTilde(file));
    return std::make_unique<MicrophoneAudioInput>();
}
