#include "VRDHelper.h"

#include "KeychainStore.h"
#include "UserDefaults.h"
#include "VRDLog.h"

#include <QSysInfo>
#include <QUuid>

#include <sys/utsname.h>

static const char kDeviceSerialKey[] = "deviceSerial";
static const char kDeviceSerialItem[] = "VRDdeviceSerial";

QString VRDHelper::deviceType()
{
    struct utsname name;
    if (uname(&name) == 0)
        return QString::fromLocal8Bit(name.machine);
    return QSysInfo::currentCpuArchitecture();
}

QString VRDHelper::osVersion()
{
    return QSysInfo::productType() + systemVersion();
}

QString VRDHelper::systemVersion()
{
    return QSysInfo::productVersion();
}

QString VRDHelper::deviceUUID()
{
    const QString key = QLatin1String(kDeviceSerialKey);
    const QString stored = UserDefaults::standard().stringValue(key);
    if (stored.size() == 16)
        return stored;

    const QString kept = KeychainStore::value(QLatin1String(kDeviceSerialItem), key);
    if (kept.size() == 16) {
        UserDefaults::standard().setValue(key, kept);
        return kept;
    }

    const QString fresh = md5_16(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QString problem;
    if (!KeychainStore::setValue(QLatin1String(kDeviceSerialItem), key, fresh, &problem))
        VRDLogError(QStringLiteral("the device serial was not kept: %1").arg(problem));
    UserDefaults::standard().setValue(key, fresh);
    return fresh;
}

bool VRDHelper::isSimcardAvailable()
{
    return false;
}
