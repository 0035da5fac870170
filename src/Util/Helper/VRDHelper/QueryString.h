#pragma once

#include <QHash>
#include <QString>

namespace QueryString {
// "a=1&b=x%20y" → {a: "1", b: "x y"}. A piece is split at "=": its first part is the key and
// its last part the value, both percent-decoded; a piece without "=" maps to itself; a later
// duplicate wins. A piece that is not valid percent-encoded UTF-8 is left out.
QHash<QString, QString> dictionaryWithQueryString(const QString &query);
} // namespace QueryString
