#pragma once

#include <QObject>

#include <memory>

class AudioInput;
class MicrophoneTap;

class MicrophoneTapDelegate
{
public:
    virtual ~MicrophoneTapDelegate() = default;
    // Samples in [-1, 1], one channel, on the thread that started the tap.
    virtual void microphoneHasAudioReceived(MicrophoneTap *, const float * /*buffer*/, int /*size*/) {}
};

// Listens to the settings' audio input for the waveform, alongside the recorder.
class MicrophoneTap : public QObject
{
    Q_OBJECT
public:
    explicit MicrophoneTap(MicrophoneTapDelegate *delegate, QObject *parent = nullptr);
    ~MicrophoneTap() override;

    bool startFetchingAudio(QString *error = nullptr);
    void stopFetchingAudio();
    bool isFetching() const { return m_input != nullptr; }

private:
    MicrophoneTapDelegate *m_delegate;
    std::unique_ptr<AudioInput> m_input;
};
