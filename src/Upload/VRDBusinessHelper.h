#pragma once

#include <QString>
#include <QStringList>

class Person;

// Small services around the upload: push alias and tags, the log folder and its daily upload,
// and the clean-up of uploaded files.
class VRDBusinessHelper
{
public:
    VRDBusinessHelper() = delete;

    // Alias: the person id; tags: location and phone when set, and the build version.
    static void registerAPNsForUser(const Person &person);

    // Caches/Logs, created when missing.
    static QString logRootFilePath();
    // Documents/Log of an older layout; removed once per process.
    static void removeOldLogDir();
    // Stores every log file in the container "crowd-log" over Wi-Fi and removes the files of
    // earlier days once stored. Waits on the network: never call it on the main thread.
    static void uploadLog();

    static bool isFileUploaded(const QString &path);
    // Every file below folder (any depth) whose path ends in ".uploaded", each once.
    static void findUploadedFileInPath(const QString &folder, QStringList &result);
    static void findUpladedFiles(QStringList &result);
    // Removes them; "VRDNeedRegetMyTaskList" is posted once when any went.
    static void deleteUploadedFiles(const QString &folder);
    static void clearUploadedFiles();
    static QString documentPath();
};
