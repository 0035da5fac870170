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

    // Read again under the keychain's lock, and kept there only when none is: two callers at
    // once get one serial, and a keychain that cannot be read for a while loses nothing.
    const QString item = QLatin1String(kDeviceSerialItem);
    const QString fresh = md5_16(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QString kept;
    QString problem;
    const KeychainStore::Read read = KeychainStore::valueOrKeep(item, key, fresh, &kept, &problem);
    if (read != KeychainStore::Read::Found) {
        // A stand-in for now, kept nowhere: the next call reads the keychain again.
        VRDLogError(QStringLiteral("the device serial could not be read: %1").arg(problem));
        return fresh;
    }
    if (kept.size() != 16) {
        // Not a serial: replaced.
        if (!KeychainStore::setValue(item, key, fresh, &problem)) {
            VRDLogError(QStringLiteral("the device serial was not kept: %1").arg(problem));
            return fresh;
        }
        kept = fresh;
    }
    UserDefaults::standard().setValue(key, kept);
    return kept;
}

bool VRDHelper::isSimcardAvailable()
{
    return false;
}
