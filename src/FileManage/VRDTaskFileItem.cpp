/*
 * Holds one captured file's record, with every field read and written under the item's own mutex
 * so screens and the upload thread can share it. The description is kept as compact JSON text and
 * parsed again on each read. An unset title is derived from the path. metadata() writes the fields
 * as a JSON object in the shape the metadata constructor reads back. Size and date come from the
 * file on disk, at its finished path once the item is done.
 */
#include "VRDTaskFileItem.h"

#include "Paths.h"

#include <QJsonDocument>
#include <QMutexLocker>

static QString lastComponent(const QString &path)
{
    // Text after the last '/', or the whole string when there is none: "a/b/c.wav" gives "c.wav".
    return path.section(QLatin1Char('/'), -1);
}

// The description is kept as its JSON text: a queue of thousands of files holds thousands of
// them, and it is read only when the file is uploaded.
static QByteArray compact(const QJsonObject &object)
{
    // An empty object is stored as empty text, which parsed() turns back into an empty object.
    return object.isEmpty() ? QByteArray() : QJsonDocument(object).toJson(QJsonDocument::Compact);
}

static QJsonObject parsed(const QByteArray &json)
{
    // Text that is not valid JSON, or not an object, reads as an empty object.
    return json.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(json).object();
}

static QString withoutLastExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a leading-dot name whole: ".cfg" stays ".cfg", "a.tar.gz" gives "a.tar", and a
    // name with no dot is returned unchanged.
    return dot > 0 ? name.left(dot) : name;
}

VRDTaskFileItem::VRDTaskFileItem(const QString &fileName, const QString &filePath,
                                 const QString &finishPath, const QString &taskId,
                                 const QString &userId, const QJsonObject &dataJson, bool formal)
    : m_filePath(filePath)
    , m_finishPath(finishPath)
    , m_taskId(taskId)
    , m_formal(formal)
    , m_dataJson(compact(dataJson))
    , m_userId(userId)
{
    // The name always comes from the path; the argument is only what the caller believed.
    Q_UNUSED(fileName)
    // The title stays unset: it follows from the path when asked (one string less per queued file).
}

// For "12_5_1.wav" the userId is "12" (first '_' section) and the taskId is "5" (second).
VRDTaskFileItem::VRDTaskFileItem(const QString &fileName, const QString &filePath,
                                 const QString &finishPath, const QJsonObject &dataJson, bool formal)
    : VRDTaskFileItem(fileName, filePath, finishPath, fileName.section(QLatin1Char('_'), 1, 1),
                      fileName.section(QLatin1Char('_'), 0, 0), dataJson, true)
{
    Q_UNUSED(formal)
}

VRDTaskFileItem::VRDTaskFileItem(const QJsonObject &metadata)
    : m_filePath(metadata.value(QLatin1String("file_path")).toString())
    , m_finishPath(metadata.value(QLatin1String("finish_path")).toString())
    , m_taskId(metadata.value(QLatin1String("task_id")).toString())
    , m_dataJson(compact(metadata.value(QLatin1String("data_json")).toObject()))
    , m_title(metadata.value(QLatin1String("title")).toString(QStringLiteral("")))
{
    const QJsonValue type = metadata.value(QLatin1String("type"));
    // metadata() writes type as "1" or "0", so a string goes through toInt ("1" is true, "abc" is
    // false); a bool or number goes through the variant.
    m_formal = type.isString() ? type.toString().toInt() != 0 : type.toVariant().toBool();
    // A missing title was read as a non-null empty string, so it stays empty rather than being
    // derived from the path, and the userId is then empty too.
    m_userId = m_title.section(QLatin1Char('_'), 0, 0);
}

// Each pair locks m_mutex, so a getter returns a copy taken under the lock.
#define GUARDED(Type, Param, getter, setter, member)                                       \
    Type VRDTaskFileItem::getter() const                                                           \
    {                                                                                              \
        QMutexLocker lock(&m_mutex);                                                               \
        return member;                                                                             \
    }                                                                                              \
    void VRDTaskFileItem::setter(Param value)                                                     \
    {                                                                                              \
        QMutexLocker lock(&m_mutex);                                                               \
        member = value;                                                                            \
    }

GUARDED(QString, const QString &, filePath, setFilePath, m_filePath)
GUARDED(QString, const QString &, finishPath, setFinishPath, m_finishPath)
GUARDED(QString, const QString &, taskId, setTaskId, m_taskId)
GUARDED(bool, bool, formal, setFormal, m_formal)
QJsonObject VRDTaskFileItem::dataJson() const
{
    QMutexLocker lock(&m_mutex);
    // Parsed on every call, so each caller gets its own object.
    return parsed(m_dataJson);
}

void VRDTaskFileItem::setDataJson(const QJsonObject &dataJson)
{
    // Serialised before the lock is taken, so other readers are not held up by the conversion.
    const QByteArray json = compact(dataJson);
    QMutexLocker lock(&m_mutex);
    m_dataJson = json;
}

void VRDTaskFileItem::setDataJsonData(const QByteArray &json)
{
    QMutexLocker lock(&m_mutex);
    // Stored without checking; text that is not an object only shows up later as an empty
    // dataJson().
    m_dataJson = json;
}
QString VRDTaskFileItem::title() const
{
    QMutexLocker lock(&m_mutex);
    return titleLocked();
}

void VRDTaskFileItem::setTitle(const QString &title)
{
    QMutexLocker lock(&m_mutex);
    // A null argument becomes empty, so once a title has been set it is never derived from the
    // path again.
    m_title = title.isNull() ? QStringLiteral("") : title;
}

QString VRDTaskFileItem::titleLocked() const
{
    // The caller holds m_mutex. For "/x/12_5_1.wav" with no title set, this gives "12_5_1".
    return m_title.isNull() ? withoutLastExtension(lastComponent(m_filePath)) : m_title;
}
GUARDED(QString, const QString &, userId, setUserId, m_userId)
GUARDED(qint32, qint32, state, setState, m_state)
GUARDED(qint32, qint32, count, setCount, m_count)
GUARDED(QDateTime, const QDateTime &, lastDate, setLastDate, m_lastDate)
GUARDED(QString, const QString &, blobUrl, setBlobUrl, m_blobUrl)
GUARDED(std::optional<quint64>, const std::optional<quint64> &, readFileSize, setReadFileSize, m_readFileSize)
GUARDED(qint64, qint64, tableRow, setTableRow, m_tableRow)
GUARDED(quint64, quint64, totalBytesWritten, setTotalBytesWritten, m_totalBytesWritten)
GUARDED(quint64, quint64, totalBytesExpectedToWrite, setTotalBytesExpectedToWrite,
        m_totalBytesExpectedToWrite)

#undef GUARDED

void VRDTaskFileItem::setProgressBytes(quint64 written, quint64 expected)
{
    QMutexLocker lock(&m_mutex);
    m_totalBytesWritten = written;
    m_totalBytesExpectedToWrite = expected;
}

QString VRDTaskFileItem::fileName() const
{
    // filePath() takes the lock itself, so the last component is cut from a copy.
    return lastComponent(filePath());
}

bool VRDTaskFileItem::hasFileName(QStringView name) const
{
    QMutexLocker lock(&m_mutex);
    const QStringView path(m_filePath);
    // With no '/', lastIndexOf gives -1, the slice starts at 0, and the whole path is compared.
    return path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1) == name;
}

QString VRDTaskFileItem::fullPath() const
{
    QMutexLocker lock(&m_mutex);
    // A done item's file has been moved, so the finished path is used.
    return Paths::expandTilde(m_state == VRDTaskFileStateDone ? m_finishPath : m_filePath);
}

std::optional<QFileInfo> VRDTaskFileItem::fileAttribute() const
{
    const QFileInfo info(fullPath());
    // A missing file yields nullopt: uploadDate() is then invalid and fileSize() is 0.
    if (!info.exists())
        return std::nullopt;
    return info;
}

QDateTime VRDTaskFileItem::uploadDate() const
{
    const auto info = fileAttribute();
    return info ? info->lastModified() : QDateTime();
}

quint64 VRDTaskFileItem::fileSize() const
{
    const auto info = fileAttribute();
    return info ? quint64(info->size()) : 0;
}

double VRDTaskFileItem::progress() const
{
    QMutexLocker lock(&m_mutex);
    // Without this guard, a zero expected count would divide by zero. For example, 512 written of
    // 2048 gives 0.25.
    if (m_totalBytesExpectedToWrite == 0)
        return 0;
    return double(m_totalBytesWritten) / double(m_totalBytesExpectedToWrite);
}

QJsonObject VRDTaskFileItem::metadata() const
{
    QMutexLocker lock(&m_mutex);
    // The keys match those the metadata constructor reads; file_name is written but not read back.
    // The title is written even when it is derived, so after a round trip it counts as set.
    return QJsonObject{
        {QStringLiteral("file_path"), m_filePath},
        {QStringLiteral("finish_path"), m_finishPath},
        {QStringLiteral("task_id"), m_taskId},
        {QStringLiteral("file_name"), lastComponent(m_filePath)},
        {QStringLiteral("type"), m_formal ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("title"), titleLocked()},
        {QStringLiteral("data_json"), parsed(m_dataJson)},
    };
}
