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
    // active. Posts "began" only for an active session.
    void beginInterruption();
    // Posts "ended" after a began.
    void endInterruption();

private:
    AudioSession() = default;
    mutable QMutex m_mutex;
    QString m_category = QStringLiteral("AVAudioSessionCategoryPlayAndRecord");
    bool m_active = false;
    bool m_interrupted = false;
};
