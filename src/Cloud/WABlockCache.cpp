/*
 * Keeps, for each blob whose block upload is unfinished, the ids of its stored blocks, one file
 * per blob key in a folder under the preferences. add appends one "<md5> <id>" line per block,
 * entries reads the lines back through a pattern, and remove deletes the whole file once the blob
 * is committed. touch and add refresh the file's modification time, and dropAbandoned deletes
 * every file not modified for a week. dropAbandoned first copies the entries of an older settings
 * file into this layout, so callers run it before reading entries.
 */
#include "WABlockCache.h"

#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

namespace WABlockCache {

static constexpr qint64 kAbandonedAfterSeconds = 7 * 24 * 3600;

QString folder()
{
    const QString path = Paths::preferences() + QStringLiteral("/AzureBlobCache");
    // mkpath runs on every call, so the folder exists before any file in it is opened or listed.
    QDir().mkpath(path);
    return path;
}

static QString fileOf(const QString &blobKey)
{
    return folder() + QLatin1Char('/') + blobKey;
}

QHash<QString, QString> entries(const QString &blobKey)
{
    QHash<QString, QString> found;
    QFile file(fileOf(blobKey));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // A line cut short by a crash is not an entry.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{32}) ([A-Za-z0-9+/=]+)$"));
    // The piece after the final newline is empty and fails the pattern, as does any malformed
    // line. A later line for the same MD5 replaces an earlier one in the hash.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &text : lines) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(text));
        if (match.hasMatch())
            found.insert(match.captured(1), match.captured(2));
    }
    return found;
}

void touch(const QString &blobKey)
{
    QFile file(fileOf(blobKey));
    // Opening for Append would create a missing file. The exists check keeps touch from making an
    // empty cache file for a blob with no entries. The modification time it sets is what
    // dropAbandoned judges age by.
    if (file.exists() && file.open(QIODevice::Append))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

bool add(const QString &blobKey, const QString &md5, const QString &blockId)
{
    QFile file(fileOf(blobKey));
    // Example: 32 lower-case hex digits, one blank, the block id and a newline; this is the form
    // entries() reads back.
    const QByteArray line = md5.toLatin1() + ' ' + blockId.toLatin1() + '\n';
    // One write of one line; no sync.
    if (file.open(QIODevice::Append | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(line) == line.size())
        return true;
    qCWarning(lcCloud).noquote() << "Block cache entry not written:" << file.errorString();
    return false;
}

void remove(const QString &blobKey)
{
    QFile file(fileOf(blobKey));
    if (file.exists() && !file.remove())
        qCWarning(lcCloud).noquote() << "Block cache entries not removed:" << file.errorString();
}

// Earlier builds kept the entries as "<blob key>-<block MD5>" keys of the user-defaults suite
// of this name; an upload they left unfinished resumes from them once.
static void takeOverSuiteFile()
{
    const QString path = Paths::preferences() + QStringLiteral("/AzureBlobCache.ini");
    if (!QFile::exists(path))
        return;
    {
        static const QRegularExpression key(QStringLiteral("^([0-9a-f]{32})-([0-9a-f]{32})$"));
        const QSettings suite(path, QSettings::IniFormat);
        const QStringList keys = suite.allKeys();
        for (const QString &name : keys) {
            const QRegularExpressionMatch match = key.match(name);
            if (match.hasMatch())
                add(match.captured(1), match.captured(2), suite.value(name).toString());
        }
    }
    // The settings file is removed after its keys are copied, so they are taken over only once.
    // Keys not of the "<key>-<md5>" form are dropped with it.
    QFile::remove(path);
}

void dropAbandoned()
{
    // The old file is taken over first, so its entries are written as files dated now and are not
    // dropped in the same pass.
    takeOverSuiteFile();
    // 7 × 24 × 3600 = 604800 seconds. A file last written earlier than that counts as abandoned;
    // add and touch both renew its time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSeconds);
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : files) {
        if (info.lastModified() < before)
            QFile::remove(info.filePath());
    }
}

} // namespace WABlockCache
