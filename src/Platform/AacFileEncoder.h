#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class AacFileEncoder;

class AacFileEncoderDelegate
{
public:
    virtual ~AacFileEncoderDelegate() = default;
    virtual void aacEncoderDidFinishConversion(AacFileEncoder *encoder) = 0;
    virtual void aacEncoder_didFailWithError(AacFileEncoder *encoder, const QString &error) = 0;
};

// Converts one WAV file into AAC in an MPEG-4 audio file on a thread of its own and reports
// to its delegate on the main thread. Destroying it cancels a running conversion without a
// report.
class AacFileEncoder
{
public:
    static bool AACConverterAvailable();

    AacFileEncoder(AacFileEncoderDelegate *delegate, const QString &source, const QString &destination);
    ~AacFileEncoder();
    AacFileEncoder(const AacFileEncoder &) = delete;
    AacFileEncoder &operator=(const AacFileEncoder &) = delete;

    QString source() const { return m_source; }
    QString destination() const { return m_destination; }

    void start();
    // Holds the conversion between two packets until resume().
    void interrupt();
    void resume();

private:
    // What the worker thread and the main-thread report share with the encoder.
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable wake;
        AacFileEncoderDelegate *delegate = nullptr;
        AacFileEncoder *encoder = nullptr;
        bool paused = false;
        bool cancelled = false;
    };

    QString m_source;
    QString m_destination;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
