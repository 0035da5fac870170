#pragma once

#include "VRDTaskFileManager.h"

#include <QDateTime>
#include <QString>

#include <functional>

class OpenFolder;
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

    // The picture shown for a capture apart from its file, or null: a handwriting page's
    // preview "<stem>.jpg" beside its record "<stem>.hnd.enc". A save stages it beside its place
    // (stageBeside) before it keeps the capture and puts it in place once the capture is queued;
    // a save cut between the two leaves it staged, and setting that save right puts it in place
    // with the capture it was made for, or removes it with the capture undone.
    static QString pictureOf(const QString &capturePath);
    // Whether the entry of the open folder is a picture staged by a save that was cut short and
    // still waits to be set right (its capture's kept file or mark is there): that setting right
    // puts it in place, so it is not the start's to sweep.
    static bool awaitsSettingRight(const OpenFolder &folder, const QString &name);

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
    // The capture's pictures staged before its mark was made (at `markedNs`, the mark's change
    // time): with `place`, the newest, staged by the save that made the mark, goes in place;
    // the others are removed (logged).
    static void settleStagedPictures(const QString &capturePath, qint64 markedNs, bool place);

    QString m_path;
    QString m_kept; // the kept file or the mark; empty once nothing is left to remove
    bool m_keptFile = false;
};
