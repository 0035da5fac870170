/*
 * Holds the shared session's category, active flag and interruption state under one mutex, and
 * announces interruptions through NotificationCenter. Each beginInterruption gets a new number and
 * schedules its own end on the main queue after the time limit. endInterruption acts only while an
 * interruption is still on.
 */
#include "AudioSession.h"

#include "Dispatch.h"
#include "NotificationCenter.h"

AudioSession &AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

void AudioSession::setCategory(const QString &category)
{
    QMutexLocker lock(&m_mutex);
    m_category = category;
}

QString AudioSession::category() const
{
    QMutexLocker lock(&m_mutex);
    return m_category;
}

void AudioSession::setActive(bool active)
{
    QMutexLocker lock(&m_mutex);
    m_active = active;
    // Reactivating clears a pending interruption, so neither the timer nor endInterruption posts
    // an "ended" for it.
    if (active)
        m_interrupted = false;
}

bool AudioSession::isActive() const
{
    QMutexLocker lock(&m_mutex);
    return m_active;
}

void AudioSession::beginInterruption()
{
    quint64 number = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_active)
            return;
        m_active = false;
        m_interrupted = true;
        number = ++m_interruption;
    }
    NotificationCenter::defaultCenter().post(InterruptionNotification,
                                             {{InterruptionTypeKey, int(InterruptionTypeBegan)}});
    Dispatch::after_main(kInterruptionTimeLimitMs, [this, number] { endInterruption(number); });
}

void AudioSession::endInterruption()
{
    endInterruption(0);
}

// Number 0 ends whichever interruption is on; another number only that one.
void AudioSession::endInterruption(quint64 number)
{
    {
        QMutexLocker lock(&m_mutex);
        // Example: interruption 3 begins, then the session is reactivated and interrupted again as
        // 4. The timer for 3 then finds m_interruption at 4 and posts nothing.
        if (!m_interrupted || (number != 0 && number != m_interruption))
            return;
        m_interrupted = false;
    }
    NotificationCenter::defaultCenter().post(InterruptionNotification,
                                             {{InterruptionTypeKey, int(InterruptionTypeEnded)}});
}
