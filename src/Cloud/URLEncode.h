#pragma once

#include <QString>

// The one escaping rule of storage requests: every name that goes into a request URL (container,
// blob, queue, table, prefix, marker, block id, message id, pop receipt, entity key) is escaped
// here, and the signer signs the path exactly as it goes on the wire and the query values
// decoded, as the storage service checks them.
namespace URLEncode {
// Percent-encodes the UTF-8 bytes of everything but ASCII letters, digits, "-", ".", "_", "~".
QString URLEncode(const QString &text);
// A name that may hold "/" (a blob name): each segment as URLEncode, the "/" kept.
QString URLEncodePath(const QString &text);
// Form decoding: "+" is a blank, then percent escapes (UTF-8).
QString URLDecode(const QString &text);
} // namespace URLEncode
