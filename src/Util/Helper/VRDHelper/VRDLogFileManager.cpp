/*
 * Names, creates, lists and prunes per-user log files in one directory. Names come from an
 * Identity (user id, today's UTC date, build, device id) supplied by a provider, with the default
 * reading the user manager and VRDHelper. Overloads without an Identity call identity() each time,
 * whereas VRDFileLogger fetches one Identity and passes it through, so every step of a single
 * choice uses the same name.
 */
#include "VRDLogFileManager.h"

#include "Paths.h"
#include "VRDAddition.h"
#include "VRDHelper.h"
#include "VRDUserManager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

VRDLogFileManager::VRDLogFileManager(const QString &logsDirectory, IdentityProvider provider)
    : m_directory(logsDirectory)
    , m_provider(provider ? std::move(provider) : IdentityProvider(&VRDLogFileManager::defaultIdentity))
{
    // The result of mkpath is not checked; if the folder is missing, createNewLogFile later
    // returns an empty path.
    QDir().mkpath(m_directory);
}

QString VRDLogFileManager::todayUtc()
{
    return QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyyMMdd"));
}

VRDLogFileManager::Identity VRDLogFileManager::defaultIdentity()
{
    Identity id;
    const auto user = VRDUserManager::sharedManager().currentUser();
    // Without a signed-in user or with an empty id, files are named for "vrd".
    id.userId = (user && !user->userId.isEmpty()) ? user->userId : QStringLiteral("vrd");
    id.build = VRDHelper::buildVersion();
    id.deviceId = VRDHelper::deviceUUID();
    // The header text is put at the head of every new file.
    id.header = QStringLiteral("%1%2(%3)\n channel:%4 \n%5 %6")
                    .arg(VRDHelper::bundleName(), VRDHelper::releaseVersion(), VRDHelper::buildVersion(),
                         VRDHelper::channelId(), VRDHelper::deviceType(), VRDHelper::osVersion());
    return id;
}

VRDLogFileManager::Identity VRDLogFileManager::identity() const
{
    Identity id = m_provider();
    // The id comes from the service and names a file: one that is no plain name is not used.
    if (!Paths::isSafeComponent(id.userId))
        id.userId = QStringLiteral("vrd");
    return id;
}

QString VRDLogFileManager::fileNameOf(const Identity &id)
{
    // For example, user 42, build 100 and device d give 42_<yyyyMMdd>_ios100_d.log for today's UTC
    // date.
    return QStringLiteral("%1_%2_ios%3_%4.log").arg(id.userId, todayUtc(), id.build, id.deviceId);
}

QString VRDLogFileManager::newLogFileName() const
{
    return fileNameOf(identity());
}

QString VRDLogFileManager::createNewLogFile()
{
    return createNewLogFile(identity());
}

QString VRDLogFileManager::createNewLogFile(const Identity &id)
{
    const QString path = m_directory + QLatin1Char('/') + fileNameOf(id);
    QFile file(path);
    // An empty path tells VRDFileLogger that no file is available.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QString();
    file.close();
    VRDAddition::appendBlankWriteToFile(id.header, path);
    return path;
}

bool VRDLogFileManager::isLogFile(const QString &fileName) const
{
    return isLogFile(fileName, identity());
}

bool VRDLogFileManager::isLogFile(const QString &fileName, const Identity &id) const
{
    if (!fileName.endsWith(QLatin1String(".log")))
        return false;
    if (!fileName.startsWith(id.userId))
        return false;
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = fileName.split(separators);
    // The name must split into exactly four parts whose second part is today's UTC date, so only
    // today's files match, and a user id or build containing "-" or "_" never matches.
    return parts.size() == 4 && parts.at(1) == todayUtc();
}

QString VRDLogFileManager::logFileDate(const QString &fileName)
{
    static const QRegularExpression form(QStringLiteral("^[^./_][^/_]*_(\\d{8})_ios[^/_]*_[^/_]+\\.log$"));
    // A name that does not fit the form gives an empty string.
    return form.match(fileName).captured(1);
}

QStringList VRDLogFileManager::sortedLogFilePaths() const
{
    return sortedLogFilePaths(identity());
}

QStringList VRDLogFileManager::sortedLogFilePaths(const Identity &id) const
{
    QStringList paths;
    // QDir::Time puts the newest file first, which chooseFile and pruning both depend on.
    const QFileInfoList entries = QDir(m_directory).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo &info : entries) {
        if (isLogFile(info.fileName(), id))
            paths << info.absoluteFilePath();
    }
    return paths;
}

void VRDLogFileManager::deleteOldLogFiles()
{
    deleteOldLogFiles(identity());
}

void VRDLogFileManager::deleteOldLogFiles(const Identity &id)
{
    const QStringList paths = sortedLogFilePaths(id);
    // The newest files up to the maximum are kept: with 35 allowed and 37 found, indexes 35 and
    // 36, the two oldest, are removed. A failed removal is ignored.
    for (int i = m_maximumNumberOfLogFiles; i < paths.size(); ++i)
        QFile::remove(paths.at(i));
}
