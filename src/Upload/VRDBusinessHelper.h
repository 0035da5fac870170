#pragma once

#include "VRDTaskFileManager.h"

#include <QString>
#include <QStringList>

#include <functional>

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
    // Every file below folder (any depth) whose path ends in ".uploaded", each once. Documents
    // is opened through its link when the worker moved it (the home check judged that link);
    // below the folder, folders are reached through their parents, never through a link.
    // False (logged) when a folder could not be opened or read: what the walk reached is listed.
    static bool findUploadedFileInPath(const QString &folder, QStringList &result);
    static bool findUpladedFiles(QStringList &result);
    // Removes them as the walk meets them; "VRDNeedRegetMyTaskList" is posted once, after,
    // when any went. A long walk: call it off the main thread. It ends early, leaving the rest,
    // once the application quits or `stop` says so; false then. False too (logged) when a
    // folder could not be opened or read or a file could not be removed: the rest still goes.
    static bool deleteUploadedFiles(const QString &folder, const std::function<bool()> &stop = {});
    static bool clearUploadedFiles(const std::function<bool()> &stop = {});
    static QString documentPath();

    // The records whose file is on the disk (a finished one's at its finished path), in their
    // order; those whose file has gone (the settings' clear removes files, not records) are put
    // in `gone` when it is given. A stat a record: call it off the main thread.
    static VRDTaskFileItemList itemsOnDisk(const VRDTaskFileItemList &items, VRDTaskFileItemList *gone = nullptr);
};
