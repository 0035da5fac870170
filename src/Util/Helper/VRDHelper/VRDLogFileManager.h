#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// Names, creates and recognises the daily log files in the log folder: one file per account
// and UTC day, "<user>_<yyyyMMdd>_ios<build>_<device id>.log", opening with a header.
class VRDLogFileManager
{
public:
    struct Identity
    {
        QString userId; // "vrd" when no account is current
        QString build;
        QString deviceId;
        QString header; // first lines of a new file, without the trailing blank line
    };
    using IdentityProvider = std::function<Identity()>;

    explicit VRDLogFileManager(const QString &logsDirectory, IdentityProvider provider = {});

    QString logsDirectory() const { return m_directory; }
    // Asks the provider, which may read the account store (and so log): the file logger asks
    // once, holding no lock, and passes the answer to the calls below.
    // An account id that is no plain file name is replaced by the anonymous one.
    Identity identity() const;
    QString newLogFileName() const;
    // Creates the file under a new name and writes the header; returns its path ("" on failure).
    QString createNewLogFile();
    QString createNewLogFile(const Identity &id);
    bool isLogFile(const QString &fileName) const;
    bool isLogFile(const QString &fileName, const Identity &id) const;
    // Paths of the files that count as log files, newest first.
    QStringList sortedLogFilePaths() const;
    QStringList sortedLogFilePaths(const Identity &id) const;
    int maximumNumberOfLogFiles() const { return m_maximumNumberOfLogFiles; }
    void setMaximumNumberOfLogFiles(int n) { m_maximumNumberOfLogFiles = n; }
    // Deletes the oldest log files beyond the maximum.
    void deleteOldLogFiles();
    void deleteOldLogFiles(const Identity &id);

    static QString todayUtc();
    // The "yyyyMMdd" of a name in the log files' form, of any account and day; "" for any other name.
    static QString logFileDate(const QString &fileName);
    // The identity of this installation: current account, build, device id and header text.
    static Identity defaultIdentity();

private:
    static QString fileNameOf(const Identity &id);

    QString m_directory;
    IdentityProvider m_provider;
    int m_maximumNumberOfLogFiles = 35;
};
