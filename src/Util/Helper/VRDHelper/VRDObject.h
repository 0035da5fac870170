#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <optional>

// Side files of a task and a few small records in Documents. Paths are kept in tilde form and
// expanded only at the disk. Task ids and record names become path components, so they are
// checked first; the per-user files need a logged-in user.
class VRDObject
{
public:
    VRDObject() = delete;

    // The id of the account marked current; empty when nobody is logged in.
    static QString currentUserId();

    static bool createPathIfNotExists(const QString &folder);
    static QString fullFileName(const QString &fileName);

    // Form answers of the current user for the task.
    static bool userInfoSave(const QJsonObject &answers, const QString &taskId);
    static QJsonValue userEnvInfoRead(const QString &taskId); // Undefined when none

    // The task-detail reply exactly as received; shared by all users.
    static bool taskDetailSave(const QString &replyText, const QString &taskId);
    static QString taskDetailRead(const QString &taskId); // null when none

    // The speech recorder's progress of the current user (a property list).
    static bool recordSave(const QVariantMap &progress, const QString &taskId);
    static std::optional<QVariantMap> recordRead(const QString &taskId);
    // The file of that progress for the given user, expanded; null for an id that cannot be
    // part of a file name.
    static QString recordPath(const QString &taskId, const QString &userId);

    static QDateTime taskLastUploadDate(const QString &taskId); // invalid when none
    static bool saveTaskLastUploadDate(const QDateTime &date, const QString &taskId);

    static bool needUploadSave(const QVariantMap &record, const QString &name);
    // entryName with its extension; read as a property list, else as JSON text.
    static std::optional<QVariantMap> needUploadRead(const QString &entryName);

    static bool recordTrySave(const QVariantMap &record);
    static std::optional<QVariantMap> recordTryRead();
    static void recordTryClear();
    static bool userSeriesNumberSave(const QVariantMap &record);
    static std::optional<QVariantMap> userSeriesNumberRead();
    static void userSeriesNumberClear();

    // "~/Documents/<taskId>"; null for an id that is not a safe path component.
    static QString taskFolder(const QString &taskId);
};
