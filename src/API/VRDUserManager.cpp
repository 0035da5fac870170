/*
 * Keeps the app's login accounts in a local SQLite table, with passwords and tokens enciphered
 * under one installation key, and caches the account marked current. dbQueue opens the store once
 * and prepares its table. accountKey finds the key in the configuration or the keychain; freshKey
 * makes one only when no stored field depends on a lost key or a write needs it, and it clears the
 * orphaned fields first. Rows are read through userFromRow, which deciphers fields. Writes go
 * through updateUserInfo and then setUser, which marks one row current inside a transaction.
 * currentUser serves a cached copy, and markStale makes that copy stale by bumping a generation
 * counter after every change to the rows or the key.
 */
#include "VRDUserManager.h"

#include "AppConfig.h"
#include "AppDelegate.h"
#include "DatabaseQueue.h"
#include "KeychainStore.h"
#include "Paths.h"
#include "UserDefaults.h"
#include "VRDHelper.h"
#include "VRDLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>

// Locks of this store are never held while logging: the file logger reads currentUser.

namespace {

// The keychain item and key under which the account key is read and kept.
const QString kKeychainItem = QStringLiteral("VRDUserManager");
const QString kKeychainKey = QStringLiteral("privateKey");

// The base table. A new row gets current=1 from the column default, which is why loginAccount
// calls loginUser afterwards to clear the mark on every other row.
const char *const kCreateTable =
    "CREATE TABLE IF NOT EXISTS \"t_user\" (\"user_id\" INTEGER PRIMARY KEY  NOT NULL  UNIQUE , "
    "\"access_token\" TEXT NOT NULL , \"username\" TEXT NOT NULL , \"passwd\" TEXT, \"remembering\" BOOL "
    "DEFAULT 1, \"auto_login\" BOOL DEFAULT 1, \"current\" BOOL DEFAULT 1, \"third_party_login\" BOOL NOT "
    "NULL  DEFAULT 0, \"third_party_type\" INTEGER);";

// Each entry pairs a column with the ALTER statement that adds it, so stores created before these
// columns gain them when prepareTable runs.
const std::initializer_list<Database::AddedColumn> kAddedColumns = {
    {"login_date", "ALTER TABLE t_user ADD COLUMN \"login_date\" DATETIME"},
    {"expire_date", "ALTER TABLE t_user ADD COLUMN \"expire_date\" DATETIME"},
    {"refresh_token", "ALTER TABLE t_user ADD COLUMN \"refresh_token\" TEXT"},
};

// Reads the column as seconds since the epoch in UTC, fractions included: 1.5 becomes 1500 ms. A
// null value, or one that is not a number, gives an invalid QDateTime.
QDateTime dateFromColumn(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    bool ok = false;
    const double seconds = v.toDouble(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC) : QDateTime();
}

// A null or invalid column gives a null QString, so callers can test it with isEmpty.
QString textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

// *ok reports whether the query ran. A failed query returns no rows, so it reads as "no such
// user".
bool userExists(Database &db, const QString &userId, bool *ok)
{
    const auto rows = db.executeQuery(QStringLiteral("SELECT COUNT(*) AS n FROM t_user where user_id = ?;"),
                                      {userId}, ok);
    return !rows.isEmpty() && rows.first().value(QStringLiteral("n")).toLongLong() >= 1;
}

} // namespace

// Initialised on first use, and the C++ language makes that thread-safe. It is never deleted, so
// late callers during shutdown still reach a live object.
VRDUserManager &VRDUserManager::sharedManager()
{
    static VRDUserManager *manager = new VRDUserManager; // lives until the process ends
    return *manager;
}

// Drops the open queue, the key and the lost flag, then bumps the generation, so a currentUser
// read already in flight does not cache a result from the old store. The next dbQueue call opens
// the store again.
void VRDUserManager::resetShared()
{
    VRDUserManager &m = sharedManager();
    {
        QMutexLocker lock(&m.m_stateMutex);
        m.m_queue.reset();
        m.m_key.clear();
        m.m_keyLost = false;
    }
    QMutexLocker lock(&m.m_cacheMutex);
    m.m_currentUser.reset();
    m.m_refresh = true;
    ++m.m_generation;
}

QString VRDUserManager::dbPath()
{
    return Paths::documents() + QStringLiteral("/.Users.sqlite");
}

// Opens the store once, under the state lock, and later calls return the same queue. Errors are
// only collected while the lock is held and are logged after it is released, because the logger
// reads currentUser, which comes back to this store.
std::shared_ptr<DatabaseQueue> VRDUserManager::dbQueue()
{
    QStringList errors;
    std::shared_ptr<DatabaseQueue> queue;
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_queue)
            return m_queue;
        // Runs only on the first open in each process, before the current store is created.
        QFile::remove(Paths::documents() + QStringLiteral("/.Users.db")); // the legacy store
        m_queue = std::make_shared<DatabaseQueue>(dbPath());
        queue = m_queue;
        if (!queue->isOpen())
            errors << QStringLiteral("open %1 error:%2").arg(dbPath(), queue->openError());
        // The table is prepared even when opening failed; any failure lands in errors as well.
        queue->inDatabase([&](Database &db) {
            db.prepareTable(QStringLiteral("t_user"), kCreateTable, kAddedColumns, &errors);
        });
    }
    for (const QString &e : errors)
        VRDLogError(e);
    return queue;
}

// Read mode: once the key is known to be lost, this returns an empty key and makes no new one.
QString VRDUserManager::privateKey()
{
    return accountKey(false);
}

// Rows holding an enciphered field; -1 when the table cannot be read.
static int encipheredAccounts(DatabaseQueue &queue)
{
    // Stays -1 unless the count query succeeds and returns a row.
    int count = -1;
    queue.inDatabase([&](Database &db) {
        bool ok = false;
        const auto rows = db.executeQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM t_user WHERE IFNULL(access_token,'')!='' OR "
                           "IFNULL(passwd,'')!='' OR IFNULL(refresh_token,'')!=''"),
            {}, &ok);
        if (ok && !rows.isEmpty())
            count = int(rows.first().value(QStringLiteral("n")).toLongLong());
    });
    return count;
}

// A cached key is returned straight away. A reader also returns at once, with an empty key, once
// the key is known to be lost. A writer goes on and may make a new key.
QString VRDUserManager::accountKey(bool forWriting)
{
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_key.isEmpty() || (m_keyLost && !forWriting))
            return m_key;
    }
    // dbQueue can log, so it must run before m_keyMutex is taken.
    const std::shared_ptr<DatabaseQueue> queue = dbQueue(); // opened (and logged) before the key lock
    QStringList errors;
    QStringList warnings;
    QString key;
    {
        // Serialises making a key; the logger may wait for this store, so nothing logs under it.
        QMutexLocker making(&m_keyMutex);
        {
            QMutexLocker lock(&m_stateMutex);
            if (!m_key.isEmpty()) // made while this waited
                return m_key;
        }
        // A key from the configuration takes precedence. read stays Found, so the keychain is
        // never touched.
        key = AppConfig::instance().value(QStringLiteral("secrets.user_key"));
        QString problem;
        KeychainStore::Read read = KeychainStore::Read::Found;
        if (key.isEmpty())
            read = KeychainStore::read(kKeychainItem, kKeychainKey, &key, &problem);
        if (read == KeychainStore::Read::Failed) {
            // A fault opening or reading the file says nothing about the key in it: no key is
            // made and nothing is cleared; the next call reads it again.
            errors << QStringLiteral("the account key cannot be read now (%1)").arg(problem);
        } else if (read != KeychainStore::Read::Found) {
            // Without its key nothing stored deciphers. A fresh key would leave every stored
            // password and token unreadable behind the worker's back: the accounts are asked
            // to log in again instead, and only a login that stores its account makes a key.
            const int enciphered = encipheredAccounts(*queue);
            // An encipheredAccounts result of -1, meaning the table could not be read, also counts
            // as lost. Example: keychain Missing with 0 enciphered rows is not lost, so even a
            // reader goes on to make a fresh key; Missing with 3 rows is lost.
            const bool lost = read == KeychainStore::Read::Unreadable || enciphered != 0;
            if (lost)
                errors << QStringLiteral("the account key is %1%2; stored accounts must log in again")
                              .arg(read == KeychainStore::Read::Unreadable ? QStringLiteral("unreadable")
                                                                           : QStringLiteral("missing"),
                                   problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem));
            // A reader only records the loss and gets an empty key back. A writer, or a store with
            // no enciphered fields, makes a new key.
            if (lost && !forWriting) {
                QMutexLocker lock(&m_stateMutex);
                m_keyLost = true;
            } else {
                key = freshKey(*queue, enciphered, &errors, &warnings);
            }
        }
        // When no key was made, m_key keeps its old value, which is empty here, and that value is
        // returned.
        QMutexLocker lock(&m_stateMutex);
        if (!key.isEmpty()) {
            m_key = key;
            m_keyLost = false;
        }
        key = m_key;
    }
    // Logged only after every lock of this store is released.
    for (const QString &w : std::as_const(warnings))
        VRDLogWarn(w);
    for (const QString &e : std::as_const(errors))
        VRDLogError(e);
    return key;
}

// Returns an empty key on any failure, and errors says why.
QString VRDUserManager::freshKey(DatabaseQueue &queue, int enciphered, QStringList *errors, QStringList *warnings)
{
    // Read once more before anything is given up: a key there now is the key.
    QString key;
    QString problem;
    const KeychainStore::Read again = KeychainStore::read(kKeychainItem, kKeychainKey, &key, &problem);
    if (again == KeychainStore::Read::Found)
        return key;
    if (again == KeychainStore::Read::Failed) {
        *errors << QStringLiteral("the account key cannot be read now (%1)").arg(problem);
        return {};
    }
    // What the lost key enciphered is cleared first, so that a crash part-way never pairs old
    // fields with the new key.
    if (enciphered != 0) {
        // Also runs when the count was -1, so a table that could not be counted is cleared too.
        bool cleared = false;
        QString error;
        queue.inDatabase([&](Database &db) {
            // access_token is NOT NULL in the table, so it is blanked with ''. The other two
            // columns take NULL.
            cleared = db.executeUpdate(
                QStringLiteral("UPDATE t_user SET access_token='',passwd='',refresh_token=NULL,expire_date=NULL"));
            if (!cleared)
                error = db.lastErrorMessage();
        });
        if (!cleared) {
            *errors << QStringLiteral("clearing the accounts of the lost key failed: %1").arg(error);
            return {};
        }
        *warnings << QStringLiteral("%1 stored account(s) lost their password and tokens with their key").arg(enciphered);
        // The cached current user holds fields deciphered under the lost key, so it has to be read
        // again.
        markStale();
    }
    // A key of this installation, kept where it survives a change of clock or time zone. The
    // keychain is read once more under its lock: a key found there is taken, not written over.
    const QString fresh = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(QRandomGenerator::system()->generate64())
                                     + QByteArray::number(QRandomGenerator::system()->generate64()),
                                 QCryptographicHash::Md5)
            .toHex()
            .toUpper());
    // valueOrKeep sets key to the value already stored, or to fresh once fresh has been kept. Any
    // result other than Found leaves no key, and nothing gets enciphered.
    if (KeychainStore::valueOrKeep(kKeychainItem, kKeychainKey, fresh, &key, &problem) != KeychainStore::Read::Found) {
        *errors << QStringLiteral("the account key could not be kept (%1); accounts are not stored").arg(problem);
        return {};
    }
    return key;
}

// Looks the key up first, so the flag reflects the keychain now and not an older state.
bool VRDUserManager::accountKeyLost()
{
    privateKey();
    QMutexLocker lock(&m_stateMutex);
    return m_keyLost;
}

// Write mode, which may make a key. An empty key gives nullopt, so the caller stores nothing.
std::optional<QString> VRDUserManager::encryptText(const QString &text)
{
    const QString key = accountKey(true);
    const auto out = key.isEmpty() ? std::nullopt : VRDHelper::aes256EncryptToBase64(text, key);
    if (!out)
        VRDLogError(QStringLiteral("encipher account field failed"));
    return out;
}

// Read mode: never makes a key, so reading with a lost key cannot wipe the stored accounts.
std::optional<QString> VRDUserManager::decryptData(const QString &base64)
{
    const QString key = privateKey();
    if (key.isEmpty())
        return std::nullopt; // the lost key was logged once
    const auto out = VRDHelper::aes256DecryptFromBase64(base64, key);
    if (!out)
        VRDLogError(QStringLiteral("decipher account field failed"));
    return out;
}

// Any currentUser read that started before this call will not cache its result.
void VRDUserManager::markStale()
{
    QMutexLocker lock(&m_cacheMutex);
    m_refresh = true;
    ++m_generation;
}

// Shared by readCurrentUser and personWithId; each caller fills in the id and any further fields
// it selects.
std::shared_ptr<VRDUserInfo> VRDUserManager::userFromRow(const QVariantMap &row)
{
    auto user = std::make_shared<VRDUserInfo>();
    // A field that no longer deciphers reads as missing, never as a wrong value.
    auto decipher = [this](const QVariant &v) {
        const QString stored = textOf(v);
        return stored.isEmpty() ? QString() : decryptData(stored).value_or(QString());
    };
    user->username = textOf(row.value(QStringLiteral("username")));
    user->accessToken = decipher(row.value(QStringLiteral("access_token")));
    user->passwd = decipher(row.value(QStringLiteral("passwd")));
    user->refreshToken = decipher(row.value(QStringLiteral("refresh_token")));
    user->thirdPartyLogin = row.value(QStringLiteral("third_party_login")).toLongLong() != 0;
    // The stored type is ignored unless the row is a third-party login.
    user->thirdPartyType = user->thirdPartyLogin ? row.value(QStringLiteral("third_party_type")).toLongLong() : 0;
    user->loginDate = dateFromColumn(row.value(QStringLiteral("login_date")));
    user->expireDate = dateFromColumn(row.value(QStringLiteral("expire_date")));
    return user;
}

// Takes the first row with current=1. setUser keeps that mark on a single row.
std::shared_ptr<VRDUserInfo> VRDUserManager::readCurrentUser()
{
    QList<QVariantMap> rows;
    dbQueue()->inDatabase([&](Database &db) {
        rows = db.executeQuery(
            QStringLiteral("SELECT username,access_token,refresh_token,passwd,user_id,remembering,auto_login,"
                           "third_party_login,third_party_type,login_date,expire_date FROM t_user where current=?"),
            {1});
    });
    if (rows.isEmpty())
        return nullptr;
    const QVariantMap &row = rows.first();
    auto user = userFromRow(row);
    user->userId = textOf(row.value(QStringLiteral("user_id")));
    user->rememberingInfo = row.value(QStringLiteral("remembering")).toLongLong() != 0;
    user->userAutoLogin = row.value(QStringLiteral("auto_login")).toLongLong() != 0;
    return user;
}

// Hands back a copy, so callers cannot change the cache. Example: the generation is 5 when the
// read starts, and a markStale during the read raises it to 6. The result is still returned, but
// it is not cached, and m_refresh stays true.
std::shared_ptr<VRDUserInfo> VRDUserManager::currentUser()
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_cacheMutex);
        if (!m_refresh)
            return m_currentUser ? std::make_shared<VRDUserInfo>(*m_currentUser) : nullptr;
        generation = m_generation;
    }
    auto user = readCurrentUser();
    {
        QMutexLocker lock(&m_cacheMutex);
        if (generation == m_generation) {
            m_currentUser = user ? std::make_shared<const VRDUserInfo>(*user) : nullptr;
            m_refresh = false;
        }
    }
    return user;
}

bool VRDUserManager::setCurrentUser(const VRDUserInfo &user)
{
    // Marked stale even when the save fails, since the row may have changed in part.
    const bool ok = updateUserInfo(user);
    markStale();
    return ok;
}

bool VRDUserManager::updateUserInfo(const VRDUserInfo &user)
{
    // A user without an id is never stored.
    if (user.userId.isEmpty())
        return false;
    const auto passwd = encryptText(user.passwd);
    const auto token = encryptText(user.accessToken);
    // Starts as an engaged empty value, so a missing refresh token is stored as '' and counts as
    // success. The password and the access token are always enciphered, even when empty.
    std::optional<QString> refresh = QString();
    if (!user.refreshToken.isEmpty())
        refresh = encryptText(user.refreshToken);
    if (!passwd || !token || !refresh)
        return false; // logged by the cipher; nothing is written in clear

    bool ok = false;
    QString error;
    dbQueue()->inDatabase([&](Database &db) {
        // Looked up and written under one turn of the queue, so two logins of one account
        // cannot both insert.
        const bool exists = userExists(db, user.userId, &ok);
        if (!ok) {
            error = db.lastErrorMessage();
            return;
        }
        const QVariant login = user.loginDate;
        const QVariant expire = user.expireDate;
        // Updating a third-party login also rewrites its flag and type. The plain update leaves
        // both as stored, and a password insert takes the column defaults.
        if (exists && user.thirdPartyLogin) {
            ok = db.executeUpdate(
                QStringLiteral("UPDATE t_user SET username=?,passwd=?,access_token=?,refresh_token=?,"
                               "third_party_login=1,third_party_type=?,login_date=?,expire_date=? where user_id=?"),
                {user.username, *passwd, *token, *refresh, user.thirdPartyType, login, expire, user.userId});
        } else if (exists) {
            ok = db.executeUpdate(
                QStringLiteral("UPDATE t_user SET username=?,passwd=?,access_token=?,refresh_token=?,"
                               "login_date=?,expire_date=? where user_id=?"),
                {user.username, *passwd, *token, *refresh, login, expire, user.userId});
        } else if (user.thirdPartyLogin) {
            ok = db.executeUpdate(
                QStringLiteral("INSERT INTO t_user(user_id,username,passwd,access_token,refresh_token,"
                               "third_party_login,third_party_type,login_date,expire_date) VALUES(?,?,?,?,?,1,?,?,?)"),
                {user.userId, user.username, *passwd, *token, *refresh, user.thirdPartyType, login, expire});
        } else {
            ok = db.executeUpdate(
                QStringLiteral("INSERT INTO t_user(user_id,username,passwd,access_token,refresh_token,"
                               "login_date,expire_date) VALUES(?,?,?,?,?,?,?)"),
                {user.userId, user.username, *passwd, *token, *refresh, login, expire});
        }
        if (!ok)
            error = db.lastErrorMessage();
    });
    if (!ok)
        VRDLogError(QStringLiteral("save user %1 error:%2").arg(user.userId, error));
    return ok;
}

// A failed query reads as "not stored", because ok is not checked.
bool VRDUserManager::userExistsInDB(const QString &userId)
{
    bool exists = false;
    bool ok = false;
    dbQueue()->inDatabase([&](Database &db) { exists = userExists(db, userId, &ok); });
    return exists;
}

// operation true makes this the only current row; false clears only this row's mark. The markStale
// before the write and the one after it both stop the cache from keeping a copy read while the
// rows were changing.
bool VRDUserManager::setUser(const QString &userId, bool operation)
{
    markStale();
    bool ok = false;
    QString error;
    dbQueue()->inDatabase([&](Database &db) {
        // One transaction: a mark half made would leave two rows current.
        ok = db.executeUpdate(QStringLiteral("BEGIN IMMEDIATE"))
             && db.executeUpdate(QStringLiteral("UPDATE t_user SET current=? where user_id=?"), {operation ? 1 : 0, userId})
             && (!operation
                 || db.executeUpdate(QStringLiteral("UPDATE t_user SET current=? where user_id!=?"), {0, userId}))
             && db.executeUpdate(QStringLiteral("COMMIT"));
        // ROLLBACK is sent even when BEGIN itself failed; error already holds the first failure's
        // message.
        if (!ok) {
            error = db.lastErrorMessage();
            db.executeUpdate(QStringLiteral("ROLLBACK"));
        }
    });
    markStale();
    if (!ok)
        VRDLogError(QStringLiteral("mark user %1 error:%2").arg(userId, error));
    return ok;
}

bool VRDUserManager::loginUser(const QString &userId)
{
    // Marks the row current and clears the mark on every other row.
    return setUser(userId, true);
}

bool VRDUserManager::loginAccount(const VRDUserInfo &user)
{
    // Marked only once stored: an earlier row of the account must not become current with the
    // token of an earlier login while this one's is lost.
    const bool stored = setCurrentUser(user);
    if (stored && loginUser(user.userId))
        return true;
    // A login that could not be kept must not stay authorized in memory either.
    AppDelegate::shared().setAuthorizeInfo(nullptr);
    VRDLogError(QStringLiteral("login of user %1 not kept: its account could not be %2")
                    .arg(user.userId, stored ? QStringLiteral("marked current") : QStringLiteral("stored")));
    return false;
}

// Authorization is cleared even when there is no current row to unmark.
void VRDUserManager::logoutCurrentUser()
{
    AppDelegate::shared().setAuthorizeInfo(nullptr);
    if (const auto user = currentUser())
        setUser(user->userId, false);
}

// Looks up any stored account by id, whether or not it is current. It returns null when there is
// no such row.
std::shared_ptr<VRDUserInfo> VRDUserManager::personWithId(const QString &userId)
{
    QList<QVariantMap> rows;
    dbQueue()->inDatabase([&](Database &db) {
        rows = db.executeQuery(
            QStringLiteral("SELECT username,access_token,refresh_token,passwd,third_party_login,third_party_type,"
                           "login_date,expire_date FROM t_user where user_id=?"),
            {userId});
    });
    if (rows.isEmpty())
        return nullptr;
    auto user = userFromRow(rows.first());
    user->userId = userId;
    return user;
}

// Only the newest login is considered. If it was a third-party login, the result is empty, even
// when older password accounts are stored.
QString VRDUserManager::lastLoginUserName()
{
    QList<QVariantMap> rows;
    dbQueue()->inDatabase([&](Database &db) {
        rows = db.executeQuery(
            QStringLiteral("SELECT username,third_party_login FROM t_user ORDER BY login_date DESC LIMIT 1"));
    });
    if (rows.isEmpty() || rows.first().value(QStringLiteral("third_party_login")).toLongLong() != 0)
        return {};
    return textOf(rows.first().value(QStringLiteral("username")));
}

// Each entry is kept in the user defaults as Base64 of UTF-8 text and decoded here.
QStringList VRDUserManager::registeredPhones()
{
    QStringList phones;
    for (const QString &entry : UserDefaults::standard().value(QStringLiteral("VRDUSERS")).toStringList())
        phones << QString::fromUtf8(QByteArray::fromBase64(entry.toLatin1()));
    return phones;
}

// Appends to the end without a check, so a phone already listed is added again. The whole list is
// re-encoded and written back.
void VRDUserManager::savePhone(const QString &phone)
{
    QStringList phones = registeredPhones();
    phones << phone;
    QStringList stored;
    for (const QString &p : std::as_const(phones))
        stored << QString::fromLatin1(p.toUtf8().toBase64());
    UserDefaults::standard().setValue(QStringLiteral("VRDUSERS"), stored);
}
