#pragma once

#include "AppConfig.h"
#include "DevService.h"
#include "TestSupport.h"
#include "UploadService.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

// The stand-in service the upload reports to, the logged-in account holding a token it issued,
// for the life of the object.
struct ReportingService
{
    DevService service;
    QString userId;
    bool ok = false;
    explicit ReportingService(const QString &user)
        : userId(user)
    {
        if (!service.start())
            return;
        TestSupport::useService(service);
        ok = holdToken();
    }
    // The account holds a token of the service again (another client of the home logged in).
    bool holdToken()
    {
        VRDUserInfo user = *VRDUserManager::sharedManager().personWithId(userId);
        user.accessToken = service.issueToken(DevService::demoAccount);
        return VRDUserManager::sharedManager().setCurrentUser(user);
    }
    ~ReportingService()
    {
        for (const char *name : {"YSJ_HOSTS_API", "YSJ_HOSTS_AUTH", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
            qunsetenv(name);
        AppConfig::instance().reload();
    }
};

// The upload's pass over the shared store's records of one file, on a thread of its own.
inline QThread *uploadPass(UploadService &upload, const QString &fileName)
{
    QThread *pass = QThread::create([&upload, fileName] {
        for (const VRDTaskFileItemPtr &item : VRDTaskFileManager::sharedManager().uploadingItems())
            if (item->fileName() == fileName)
                upload.uploadFileItem(item);
    });
    pass->start();
    return pass;
}

// The upload held between its check of a capture's file and its move aside: from the first
// check until `saving` is set (two minutes at most), then until the file at `path` no longer
// holds `first`, a few seconds at most for a save that waits for the upload.
struct HeldMove
{
    std::atomic<bool> held{false};
    std::atomic<bool> saving{false};
    HeldMove(UploadService &upload, const QString &path, const QByteArray &first)
    {
        upload.setBeforeMove([this, path, first] {
            held = true;
            QDeadlineTimer begun(120000);
            while (!saving && !begun.hasExpired())
                QThread::msleep(10);
            QDeadlineTimer placed(5000);
            while (TestSupport::readFile(path) == first && !placed.hasExpired())
                QThread::msleep(10);
        });
    }
};
