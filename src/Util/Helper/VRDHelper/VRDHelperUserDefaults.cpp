/*
 * Forwards to the standard UserDefaults store, but ignores an empty key: setters then do nothing
 * and getters return an invalid QVariant or false.
 */
#include "VRDHelper.h"

#include "UserDefaults.h"

void VRDHelper::setUserDefaultsObj(const QVariant &obj, const QString &key)
{
    if (key.isEmpty())
        return;
    UserDefaults::standard().setValue(key, obj);
}

QVariant VRDHelper::userDeaultsForKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    return UserDefaults::standard().value(key);
}

bool VRDHelper::userDefaultsBoolValueForKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    return UserDefaults::standard().boolValue(key);
}

void VRDHelper::setUserDefaultsBool(bool value, const QString &key)
{
    if (key.isEmpty())
        return;
    UserDefaults::standard().setBool(key, value);
}
