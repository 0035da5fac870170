#pragma once

#include <QString>

namespace URLEncode {
// Percent-encodes the UTF-8 bytes of everything but ASCII letters, digits, "-", ".", "_", "~".
QString URLEncode(const QString &text);
// Form decoding: "+" is a blank, then percent escapes (UTF-8).
QString URLDecode(const QString &text);
} // namespace URLEncode
