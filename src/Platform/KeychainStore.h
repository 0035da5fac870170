#pragma once

#include <QString>

// Stand-in for the phone's keychain: strings under an item identifier and a key, kept in a
// file readable by the owner alone (0600) under Library/Preferences.
namespace KeychainStore {
QString value(const QString &identifier, const QString &key);
bool setValue(const QString &identifier, const QString &key, const QString &value);
bool remove(const QString &identifier, const QString &key);
} // namespace KeychainStore
