#pragma once

#include "AppConfig.h"
#include "DevService.h"
#include "TestSupport.h"
#include "UploadService.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include <QThread>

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
