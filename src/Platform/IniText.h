#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The text of an INI file as QSettings reads it back: every key under [General], plain
// strings as they are, any other value in the form QSettings itself writes for it ("@Invalid()",
// "@DateTime(...)", "@Variant(...)"). Lets a settings file be written through a checked save
// instead of QSettings' own.
namespace IniText {
QByteArray encode(const QMap<QString, QVariant> &values);
// The key as QSettings stores it: no "/" at either end, none doubled. Empty: no key at all.
QString normalizedKey(const QString &key);
}
