#pragma once

#include "AacFileEncoder.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QWaitCondition>

#include <memory>

struct Notification;

// Turns the WAV of each kept call recording into an AAC copy for playback, one conversion at
// a time in request order. Conversions not yet finished are kept in ".PendingConvert.plist"
// so that the next run picks them up. A success deletes the WAV and posts
// "AudioConvertCompletion" with the recording's base name under the user-info key "object";
// a failure keeps the WAV.
class VRDAudioConverter : public AacFileEncoderDelegate
{
public:
    static inline const QString CompletionNotification = QStringLiteral("AudioConvertCompletion");

    // The process-wide instance; its creation re-queues what an earlier run left pending.
    static VRDAudioConverter &sharedConverter();

    // The process uses the shared one; a second instance on the same home is for tests.
    VRDAudioConverter();
    ~VRDAudioConverter() override;
    VRDAudioConverter(const VRDAudioConverter &) = delete;
    VRDAudioConverter &operator=(const VRDAudioConverter &) = delete;

    // Tilde paths allowed; recorded as pending, then queued.
    void needConvertAudio(const QString &source, const QString &destination);
    // Absolute paths; queued without touching the pending list.
    void convertAudio(const QString &source, const QString &destination);
    void retryConvertAudio();
    // Drops the first pending entry with that file name and deletes the file.
    void removeFile(const QString &path);
    // The recording of this WAV was deleted: its pending entries go, and a conversion of it that
    // is running is stopped and its copy deleted. Main thread, where the encoder reports.
    void cancelConversion(const QString &source);
    QString convertFilePath() const;

    QVariantList pendingConvertArr() const;
    bool processing() const;

    // Observer of the audio session's interruptions while a conversion runs.
    void audioSessionInterrupted(const Notification &notification);

    // AacFileEncoderDelegate
    void aacEncoderDidFinishConversion(AacFileEncoder *encoder) override;
    void aacEncoder_didFailWithError(AacFileEncoder *encoder, const QString &error) override;

private:
    // Removes the first entry whose source has that file name; true when one was found.
    bool removePendingEntry(const QString &path);
    void writePendingList();
    // After a conversion that did not happen: the pending entry goes, the WAV with it once
    // its recording is packed.
    void dropSource(const QString &source);
    void endConversion(AacFileEncoder *encoder);
    void runConversion(const QString &source, const QString &destination);

    mutable QMutex m_listMutex; // the list and its file change together
    QVariantList m_pendingConvertArr;

    mutable QMutex m_stateMutex;
    QWaitCondition m_conversionEnded;
    std::unique_ptr<AacFileEncoder> m_audioConverter;
    bool m_processing = false;
    bool m_stopping = false;

    QThreadPool m_convertQueue;
};
