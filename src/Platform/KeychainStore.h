#pragma once

#include <QString>

// Stand-in for the phone's keychain: strings under an item identifier and a key, kept in a
// file readable by the owner alone (0600) under Library/Preferences. The file is replaced whole
// or not at all; a file that is there but cannot be read is never written over. Nothing here
// logs (the account store calls in while the logger may wait for it): `problem` says why.
namespace KeychainStore {
enum class Read { Found, Missing, Unreadable, Failed };
// Found with the value; Missing when the file or the entry is not there; Unreadable when what
// the file holds does not parse; Failed when it could not be opened or read (out of files, an
// input error): a passing fault that says nothing about what is stored.
Read read(const QString &identifier, const QString &key, QString *value, QString *problem = nullptr);
QString value(const QString &identifier, const QString &key);
// False when the file could not be written or the one there could not be read.
bool setValue(const QString &identifier, const QString &key, const QString &value, QString *problem = nullptr);
bool remove(const QString &identifier, const QString &key, QString *problem = nullptr);
// The value kept under the key, read once more under the store's lock; only when it is not
// there (Missing), or the file does not parse (Unreadable, then set aside first), `fresh` is
// kept and given back as Found. Unreadable or Failed when nothing could be kept.
Read valueOrKeep(const QString &identifier, const QString &key, const QString &fresh, QString *value,
                 QString *problem = nullptr);
// Moves a file that does not parse aside ("keychain.json.unreadable"), so that a new one can
// be made without losing it. True when no unreadable file is in the way any more.
bool setAsideUnreadable(QString *problem = nullptr);
} // namespace KeychainStore
