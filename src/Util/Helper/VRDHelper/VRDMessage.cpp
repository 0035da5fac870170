/*
 * Reads the alert text of a stored push message and shows its UTC date in local time, using one
 * shared pattern.
 */
#include "VRDMessage.h"

#include "HVJSONKit.h"

QString VRDMessage::alert() const
{
    return ValueHelper::vrd_stringValueForKey(m_aps, QStringLiteral("alert"));
}

QString VRDMessage::dateDescription() const
{
    return m_date.toLocalTime().toString(dateFormatter());
}

QString VRDMessage::dateFormatter()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}
