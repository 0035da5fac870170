#pragma once

#include <QString>

// Stand-in for the phone's keychain: strings under an item identifier and a key, kept in a
// file readable by the owner alone (0600) under Library/Preferences. The file is replaced whole
// or not at all; a file that is there but cannot be read is never written over. Nothing here
// logs (the account store calls in while the logger may wait for it): `problem` says why.
namespace KeychainStore {
enum class Read { Found, Missing, Unreadable };
// Found with the value; Missing when the file or the entry is not there; Unreadable when the
// file is there but cannot be read or parsed.
Read read(const QString &identifier, const QString &key, QString *value, QString *problem = nullptr);
QString value(const QString &identifier, const QString &key);
// False when the file could not be written or the one there could not be read.
bool setValue(const QString &identifier, const QString &key, const QString &value, QString *problem = nullptr);
bool remove(const QString &identifier, const QString &key, QString *problem = nullptr);
// Moves a file that cannot be read aside ("keychain.json.unreadable"), so that a new one can
// be made without losing it. True when no unreadable file is in the way any more.
bool setAsideUnreadable(QString *problem = nullptr);
} // namespace KeychainStore
