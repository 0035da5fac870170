#pragma once

#include "VRDUserInfo.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class DatabaseQueue;

// The process-wide account store: t_user in ".Users.sqlite" (Documents) holds every account that
// logged in on this device; password and tokens are enciphered, one row is marked current.
class VRDUserManager
{
public:
    static VRDUserManager &sharedManager();
    static VRDUserManager &defaultManager() { return sharedManager(); }
    // Tests point the app home elsewhere; the store then reopens its database and key there.
    static void resetShared();

    // A copy of the current account, or nothing. Each call hands out its own record, so a
    // caller may change it freely while other threads read the store.
    std::shared_ptr<VRDUserInfo> currentUser();
    // Inserts or updates the account (its "current" mark stays as it is). False when the
    // account has no user id or the row could not be written (logged).
    bool setCurrentUser(const VRDUserInfo &user);
    bool updateUserInfo(const VRDUserInfo &user);
    bool userExistsInDB(const QString &userId);
    // Marks the row current and every other row not current, both or neither.
    bool loginUser(const QString &userId);
    // What a login keeps: the account stored, then marked the only current row. False (logged)
    // when either could not be done; the account is then not current, and the application's
    // token reply is cleared too: a login that could not be kept leaves the worker logged out,
    // free to try again, never logged in on a token that a restart would not find.
    bool loginAccount(const VRDUserInfo &user);
    // Clears the application's token reply and unmarks the current row.
    void logoutCurrentUser();
    bool setUser(const QString &userId, bool operation);
    // The stored account with that id, or nothing; the cache is not touched.
    std::shared_ptr<VRDUserInfo> personWithId(const QString &userId);
    // Name of the most recent login when it was a password login; a null text otherwise.
    QString lastLoginUserName();

    // The column cipher: AES-256-CBC under a key text; Base64 out. Nothing when the text does
    // not decipher (a lost or changed key): the field is then read as empty.
    // The key is made once, when nothing enciphered is stored yet. A key that is missing or
    // unreadable while enciphered fields exist is lost: reads give nothing and the accounts
    // must log in again; the next account stored clears those fields and makes a new key.
    QString privateKey();
    bool accountKeyLost();
    std::optional<QString> encryptText(const QString &text);
    std::optional<QString> decryptData(const QString &base64);

    QString dbPath();

    // Phone numbers registered from this device (user defaults "VRDUSERS", Base64 entries).
    static QStringList registeredPhones();
    static void savePhone(const QString &phone);

private:
    VRDUserManager() = default;
    std::shared_ptr<DatabaseQueue> dbQueue();
    std::shared_ptr<VRDUserInfo> readCurrentUser();
    std::shared_ptr<VRDUserInfo> userFromRow(const QVariantMap &row);
    void markStale();
    QString accountKey(bool forWriting);
    QString freshKey(DatabaseQueue &queue, int enciphered, QStringList *errors, QStringList *warnings);

    QMutex m_stateMutex; // guards the queue and the key
    std::shared_ptr<DatabaseQueue> m_queue;
    QString m_key;
    bool m_keyLost = false;
    QMutex m_keyMutex; // held while a key is read or made; never while logging

    QMutex m_cacheMutex; // guards the cached account and its refresh flag
    std::shared_ptr<const VRDUserInfo> m_currentUser;
    bool m_refresh = true;
    quint64 m_generation = 0; // a read started before a change never installs its result
};
