#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The text of an INI file as QSettings reads it back: every key under [General], plain
// strings as they are, any other value as Qt's "@Variant(...)" form. Lets a settings file be
// written through a checked save instead of QSettings' own.
namespace IniText {
QByteArray encode(const QMap<QString, QVariant> &values);
}
