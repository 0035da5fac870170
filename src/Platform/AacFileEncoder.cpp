/*
 * Runs one transcode on a worker thread that shares a State block with the encoder through a
 * shared_ptr, so the worker and its queued main-thread report can still read it after the encoder
 * is gone. The worker passes a checkpoint that blocks while paused and returns false once
 * cancelled. The destructor clears the delegate and encoder pointers under the mutex, cancels,
 * wakes and joins, so a report queued before that finds no delegate and is dropped.
 */
#include "AacFileEncoder.h"

#include "AudioTranscoder.h"
#include "Dispatch.h"

bool AacFileEncoder::AACConverterAvailable()
{
    return AudioTranscoder::aacEncoderAvailable();
}

AacFileEncoder::AacFileEncoder(AacFileEncoderDelegate *delegate, const QString &source, const QString &destination)
    : m_source(source)
    , m_destination(destination)
    , m_state(std::make_shared<State>())
{
    m_state->delegate = delegate;
    m_state->encoder = this;
}

AacFileEncoder::~AacFileEncoder()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->delegate = nullptr;
        m_state->encoder = nullptr;
        m_state->cancelled = true;
    }
    m_state->wake.notify_all();
    // Joining comes after the notify so that a checkpoint blocked by a pause wakes, sees cancelled
    // and ends the transcode.
    if (m_thread.joinable())
        m_thread.join();
}

void AacFileEncoder::start()
{
    // The thread is only joined in the destructor, so each encoder converts at most once; later
    // calls do nothing.
    if (m_thread.joinable())
        return;
    // The lambda copies the paths and the shared state rather than capturing this.
    m_thread = std::thread([state = m_state, source = m_source, destination = m_destination] {
        const auto checkpoint = [&state] {
            std::unique_lock lock(state->mutex);
            // Cancellation wins over a pause: a paused worker still wakes and stops.
            state->wake.wait(lock, [&state] { return !state->paused || state->cancelled; });
            return !state->cancelled;
        };
        QString error;
        const bool ok = AudioTranscoder::transcode(source, destination, AudioTranscoder::Target::AacM4a,
                                                   checkpoint, &error);
        Dispatch::async_main([state, ok, error] {
            AacFileEncoderDelegate *delegate = nullptr;
            AacFileEncoder *encoder = nullptr;
            {
                std::lock_guard lock(state->mutex);
                delegate = state->delegate;
                encoder = state->encoder;
            }
            if (!delegate)
                return; // destroyed meanwhile
            if (ok)
                delegate->aacEncoderDidFinishConversion(encoder);
            else
                delegate->aacEncoder_didFailWithError(encoder, error);
        });
    });
}

void AacFileEncoder::interrupt()
{
    std::lock_guard lock(m_state->mutex);
    m_state->paused = true;
}

void AacFileEncoder::resume()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->paused = false;
    }
    m_state->wake.notify_all();
}
