#pragma once

#include <QString>

#include <functional>

class QIODevice;

// The queued file of a capture, kept under a second, hidden name beside it while a new take is
// put in its place, so that a save the store refuses can put it back. Only one name goes at a
// time: a file is under the record's name throughout (the upload drops a record whose file is
// gone). The second name goes when the object does.
class KeptQueuedFile
{
public:
    KeptQueuedFile() = default;
    ~KeptQueuedFile();
    KeptQueuedFile(const KeptQueuedFile &) = delete;
    KeptQueuedFile &operator=(const KeptQueuedFile &) = delete;

    // Keeps the file at `path`; true with nothing kept when there is none, false when it
    // cannot be kept.
    bool keep(const QString &path);
    bool isEmpty() const { return m_kept.isEmpty(); }
    // Puts the kept file back in place of what stands there; false when it cannot.
    bool restore();
    // Undoes the new take at the path given to keep(): the kept file back, or, with none kept,
    // the new file gone; false (logged) when that fails.
    bool putBack();

    // Replaces `to` with `from` in one step, so a reader finds the old file or the new one,
    // never none. Across file systems `from` is copied beside `to` first.
    static bool renameOver(const QString &from, const QString &to, QString *error = nullptr);
    // A hidden name beside the file; nothing that lists the task folder takes it for a capture.
    static QString besideName(const QString &path, const QString &tail);
    // Writes a file whole under a hidden name beside `path`, so that one rename puts it in
    // place. Null (logged) when it could not be written; nothing is left then.
    static QString stageBeside(const QString &path, const std::function<bool(QIODevice &)> &write);

private:
    QString m_path;
    QString m_kept;
};
