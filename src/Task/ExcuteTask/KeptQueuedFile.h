#pragma once

#include "VRDTaskFileManager.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QIODevice;

// A capture's new file put in place of the one queued under its name, and queued with it in one
// step of the store. Meanwhile the file in place is kept under a second, hidden name beside it
// (".<name>.queued"; with no file there, an empty mark ".<name>.new" is left instead), so that
// a save the store refuses puts the earlier file back, and a save cut short (a crash, a kill)
// is found at the next start or at the next save of the capture and set right: the file then
// in place is queued afresh under the capture's row, or, with no row, put back. The second name
// goes when the object does.
class KeptQueuedFile
{
public:
    explicit KeptQueuedFile(const QString &path);
    ~KeptQueuedFile();
    KeptQueuedFile(const KeptQueuedFile &) = delete;
    KeptQueuedFile &operator=(const KeptQueuedFile &) = delete;

    // Sets right a save of this capture cut short before, then keeps the file in place or marks
    // the place; on the disk before anything else where the store holds a record of the
    // capture, which a cut save could leave standing for the new file. False (logged) when it
    // cannot.
    bool keep(VRDTaskFileManager &store);
    // A file of the capture's bookkeeping (its count, its frontier) written whole beside its
    // place (stageBeside), to go in place as the capture is queued.
    struct Bookkeeping
    {
        QString staged;
        QString path;
        bool placed = false; // set once it is in place
    };
    // Puts `staged` (written beside the path, on its file system) in place and queues `item`,
    // as one step of the store, and then the bookkeeping when given: no quit and no other
    // writer comes between the three. When the store refuses the record, the kept file is back
    // in place, or the place is empty as it was, and the bookkeeping stays as it was. False
    // (logged) when the item is not queued. A staged bookkeeping file not put in place goes.
    bool putInPlaceAndQueue(VRDTaskFileManager &store, const QString &staged, const VRDTaskFileItemPtr &item,
                            Bookkeeping *bookkeeping = nullptr);

    // Sets right the saves cut short in the task folders under Documents, each marked before
    // `before` (a save of this run is never touched). Returns how many; each is logged.
    static int setRightCutSaves(VRDTaskFileManager &store, const QDateTime &before);

    // Replaces `to` with `from` in one step, so a reader finds the old file or the new one,
    // never none. Across file systems `from` is copied beside `to` first.
    static bool renameOver(const QString &from, const QString &to, QString *error = nullptr);
    // A hidden name beside the file; nothing that lists the task folder takes it for a capture.
    static QString besideName(const QString &path, const QString &tail);
    // Writes a file whole under a hidden name beside `path`, so that one rename puts it in
    // place. Null (logged) when it could not be written; nothing is left then.
    static QString stageBeside(const QString &path, const std::function<bool(QIODevice &)> &write);
    // Moves `from` under a hidden name beside `path` (copied whole across file systems), so
    // that one rename puts it in place. Null (logged) when it could not; `from` stays then.
    static QString moveBeside(const QString &from, const QString &path);

private:
    // Sets right a save of the capture at `path` cut short, marked before `before`; false
    // (logged) when its marks stay.
    static bool setRight(VRDTaskFileManager &store, const QString &path, const QDateTime &before);

    QString m_path;
    QString m_kept; // the kept file or the mark; empty once nothing is left to remove
    bool m_keptFile = false;
};
