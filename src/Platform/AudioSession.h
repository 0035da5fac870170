#pragma once

#include <QMutex>
#include <QString>

// The process's audio session: a category, whether it is active, and its interruptions,
// which are posted through NotificationCenter as
// "AVAudioSessionInterruptionNotification" with {"AVAudioSessionInterruptionTypeKey": 1
// (began) or 0 (ended)}.
class AudioSession
{
public:
    static inline const QString InterruptionNotification = QStringLiteral("AVAudioSessionInterruptionNotification");
    static inline const QString InterruptionTypeKey = QStringLiteral("AVAudioSessionInterruptionTypeKey");
    enum InterruptionType { InterruptionTypeEnded = 0, InterruptionTypeBegan = 1 };

    static AudioSession &sharedInstance();

    void setCategory(const QString &category);
    QString category() const;
    void setActive(bool active);
    bool isActive() const;

    // Another user of the audio device took it (or it vanished): the session is no longer
    // active. Posts "began" only for an active session. An interruption that nothing ends
    // ends by itself after the time limit, so that no one waits for it for ever.
    void beginInterruption();
    // Posts "ended" after a began.
    void endInterruption();
    static constexpr int kInterruptionTimeLimitMs = 5000;

private:
    AudioSession() = default;
    void endInterruption(quint64 number);
    mutable QMutex m_mutex;
    QString m_category = QStringLiteral("AVAudioSessionCategoryPlayAndRecord");
    bool m_active = false;
    bool m_interrupted = false;
    quint64 m_interruption = 0; // number of the latest interruption
};
