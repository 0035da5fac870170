#pragma once

#include <QString>

#include <optional>

// A recorded audio file as the capture screens pass it around: its path plus the selection flag
// and the tilde and reference paths they carry with it.
class VRDAsset
{
public:
    VRDAsset() = default;
    static VRDAsset assetWithPath(const QString &path);
    // The tilde path is expanded; relativePath keeps it as given.
    static VRDAsset assetWithRelativePath(const QString &relativePath);

    QString path() const { return m_path; }
    QString name() const;

    // Seconds, as FFmpeg reads them from the file; 0 when missing, unreadable or longer than a
    // week.
    double durationTime() const;
    // The same value; it is read synchronously, so there is nothing to wait for.
    double methodDurationTime() const;
    static double durationOfFile(const QString &path);
    // The length of a video picked from outside the client, in seconds, as its QuickTime /
    // MPEG-4 header declares it; nothing when it cannot be known. Only the local file's own box
    // tree is read (no other file or protocol, no sample index), only when it declares no more
    // than the file holds, and the read ends at the time limit or when the application quits.
    // Call it off the GUI thread.
    // With `enoughAbove`, a long fragmented file is read only until it is known to be longer.
    static std::optional<double> durationOfPickedVideo(const QString &path, int timeLimitMs = 5000,
                                                       std::optional<double> enoughAbove = std::nullopt);

    bool needed() const { return m_needed; }
    void setNeeded(bool needed) { m_needed = needed; }
    QString relativePath() const { return m_relativePath; }
    void setRelativePath(const QString &path) { m_relativePath = path; }
    QString referencePath() const { return m_referencePath; }
    void setReferencePath(const QString &path) { m_referencePath = path; }

private:
    QString m_path;
    QString m_relativePath;
    QString m_referencePath;
    bool m_needed = false;
};
