#include "AudioSession.h"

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
    {
        QMutexLocker lock(&m_mutex);
        if (!m_active)
            return;
        m_active = false;
        m_interrupted = true;
    }
    NotificationCenter::defaultCenter().post(InterruptionNotification,
                                             {{InterruptionTypeKey, int(InterruptionTypeBegan)}});
}

void AudioSession::endInterruption()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_interrupted)
            return;
        m_interrupted = false;
    }
    NotificationCenter::defaultCenter().post(InterruptionNotification,
                                             {{InterruptionTypeKey, int(InterruptionTypeEnded)}});
}
