#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <optional>

// Upload state of a captured file.
enum VRDTaskFileState : qint32 {
    VRDTaskFileStateWaiting = 0,    // not yet in cloud storage, or to be tried again
    VRDTaskFileStateInCloud = 2,    // file and description stored; report pending
    VRDTaskFileStateReportSent = 3, // report sent, its answer not known: sent again unless it comes
    VRDTaskFileStateReported = 8,   // reported; only the move to its finished path is left
    VRDTaskFileStateDone = 9,       // reported; file moved to its finished path
    VRDTaskFileStateGivenUp = 10,   // too many failed attempts
};

// One captured file. Items are shared between the capture screens, the upload thread and the
// upload screens (as std::shared_ptr), so every field sits behind the item's own lock.
class VRDTaskFileItem
{
public:
    VRDTaskFileItem(const QString &fileName, const QString &filePath, const QString &finishPath,
                    const QString &taskId, const QString &userId, const QJsonObject &dataJson,
                    bool formal);
    // Names of the form "<userId>_<taskId>_<serial>…".
    VRDTaskFileItem(const QString &fileName, const QString &filePath, const QString &finishPath,
                    const QJsonObject &dataJson, bool formal);
    explicit VRDTaskFileItem(const QJsonObject &metadata);

    QString filePath() const;
    void setFilePath(const QString &path);
    QString finishPath() const;
    void setFinishPath(const QString &path);
    QString taskId() const;
    void setTaskId(const QString &taskId);
    bool formal() const;
    void setFormal(bool formal);
    QJsonObject dataJson() const;
    void setDataJson(const QJsonObject &dataJson);
    // The description as JSON text (as stored in the table); read as empty when it is not an object.
    void setDataJsonData(const QByteArray &json);
    QString title() const;
    void setTitle(const QString &title);
    QString userId() const;
    void setUserId(const QString &userId);
    qint32 state() const;
    void setState(qint32 state);
    qint32 count() const;
    void setCount(qint32 count);
    QDateTime lastDate() const; // invalid before the first attempt
    void setLastDate(const QDateTime &date);
    QString blobUrl() const; // null when none
    void setBlobUrl(const QString &url);
    std::optional<quint64> readFileSize() const;
    void setReadFileSize(const std::optional<quint64> &size);
    quint64 totalBytesWritten() const;
    void setTotalBytesWritten(quint64 bytes);
    quint64 totalBytesExpectedToWrite() const;
    void setTotalBytesExpectedToWrite(quint64 bytes);
    // Both progress values at once, so a reader never sees half of a report.
    void setProgressBytes(quint64 written, quint64 expected);
    // The table row this record was read from (its rowid), 0 when it was not read from the
    // table. A capture saved again under the same name gets a row of its own: a removal of
    // what was listed goes by this, not by the name.
    qint64 tableRow() const;
    void setTableRow(qint64 row);

    QString fileName() const;
    // fileName() == name, without making a string: lists of thousands are searched by name.
    bool hasFileName(QStringView name) const;
    QString fullPath() const;
    std::optional<QFileInfo> fileAttribute() const;
    QDateTime uploadDate() const;
    quint64 fileSize() const;
    double progress() const;
    QJsonObject metadata() const;

    bool isEqual(const VRDTaskFileItem &other) const { return fileName() == other.fileName(); }
    bool operator==(const VRDTaskFileItem &other) const { return isEqual(other); }

private:
    QString titleLocked() const; // under m_mutex

    mutable QMutex m_mutex;
    QString m_filePath;
    QString m_finishPath;
    QString m_taskId;
    bool m_formal = true;
    QByteArray m_dataJson; // compact JSON text
    QString m_title; // null: the file name without its last extension
    QString m_userId;
    qint32 m_state = VRDTaskFileStateWaiting;
    qint32 m_count = 0;
    QDateTime m_lastDate;
    QString m_blobUrl;
    std::optional<quint64> m_readFileSize;
    quint64 m_totalBytesWritten = 0;
    quint64 m_totalBytesExpectedToWrite = 0;
    qint64 m_tableRow = 0;
};
