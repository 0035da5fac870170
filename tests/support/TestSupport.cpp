/*
 * Test fixtures that change process state: a private app home and a logged-in account that undo
 * themselves when destroyed, names and URLs for the storage emulator, generated audio and file
 * helpers, a decipher separate from the client's, account and group lookups for permission tests,
 * and scoped faults. The faults act at different layers: a database trigger refuses store inserts,
 * a soft file-size limit fails large writes, and a tmpfs mount gives a disk that can be filled
 * completely. Each helper that changes environment variables reloads AppConfig afterwards so the
 * change is seen.
 */
#include "TestSupport.h"

#include "AppConfig.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "DatabaseQueue.h"
#include "DevService.h"
#include "UserDefaults.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <openssl/evp.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

TestHome::TestHome()
    : TestHome(QString())
{
}

// An empty template falls back to a qt_temp-XXXXXX folder in the system temp path; QTemporaryDir
// fills in the Xs and removes the folder when the home goes.
TestHome::TestHome(const QString &pathTemplate)
    : m_dir(pathTemplate.isEmpty() ? QDir::tempPath() + QStringLiteral("/qt_temp-XXXXXX") : pathTemplate)
{
    // The previous value is kept for the destructor; the reload and reset make settings and user
    // defaults follow the new home.
    m_previous = qgetenv("YSJ_HOME");
    qputenv("YSJ_HOME", m_dir.path().toUtf8());
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

TestHome::~TestHome()
{
    // An empty previous value counts as unset, so the variable is removed rather than set to an
    // empty string.
    if (m_previous.isEmpty())
        qunsetenv("YSJ_HOME");
    else
        qputenv("YSJ_HOME", m_previous);
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

TestLogin::TestLogin(const QString &userId)
{
    // The store opens its database in the current home.
    VRDUserManager::resetShared();
    switchTo(userId);
}

TestLogin::~TestLogin()
{
    VRDUserManager::sharedManager().logoutCurrentUser();
    VRDUserManager::resetShared();
}

void TestLogin::switchTo(const QString &userId)
{
    // Every credential is derived from the id, so user 7 gets "user7", "pw7" and "token7"; the
    // login stays valid for an hour.
    VRDUserInfo user;
    user.userId = userId;
    user.username = QStringLiteral("user") + userId;
    user.passwd = QStringLiteral("pw") + userId;
    user.accessToken = QStringLiteral("token") + userId;
    user.loginDate = QDateTime::currentDateTimeUtc();
    user.expireDate = user.loginDate.addSecs(3600);
    auto &users = VRDUserManager::sharedManager();
    // Either step failing aborts the whole run rather than letting later checks run without an
    // account.
    if (!users.setCurrentUser(user) || !users.loginUser(userId))
        qFatal("test login of %s failed", qPrintable(userId));
    // The application's token carries the same access token as the stored user, so both views of
    // the login agree.
    auto token = std::make_shared<AuthorizeInfo>();
    token->access_token = user.accessToken;
    token->expires_in = 3600;
    AppDelegate::shared().setAuthorizeInfo(token);
}

namespace TestSupport {

QString fixture(const QString &name)
{
    // Plain concatenation: the name is appended directly to the YSJ_FIXTURES path.
    return QStringLiteral(YSJ_FIXTURES) + name;
}

QString azuriteBlobUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_BLOB");
}

QString azuriteQueueUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_QUEUE");
}

QString azuriteTableUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_TABLE");
}

QString runName(const QString &stem)
{
    // Lower-case hex digits, which every kind of storage name takes after its stem.
    static const QString token = QString::number(QRandomGenerator::system()->generate64() >> 16, 16);
    // The static token is drawn on the first call and reused by every later one; shifting off 16
    // bits leaves at most 48, so at most 12 hex digits, fewer when the high bits are zero since no
    // padding is added.
    return stem + token;
}

void useService(const DevService &service)
{
    // All four hosts get the same base URL; the reload makes AppConfig read the new variables.
    for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
        qputenv(name, service.baseUrl().toUtf8());
    AppConfig::instance().reload();
}

void holdServiceToken(DevService &service, const QString &account)
{
    auto token = std::make_shared<AuthorizeInfo>();
    token->access_token = service.issueToken(account);
    token->expires_in = 3600;
    AppDelegate::shared().setAuthorizeInfo(token);
}

QByteArray tonePcm(double seconds, int amplitude, double silence, int rate, int channels, double frequency)
{
    // Example: 1 s at 16000 Hz with 2 channels gives 16000 frames and 64000 bytes; with silence
    // 0.25 the tone starts at frame 4000, and earlier frames keep the buffer's zeros.
    const int frames = int(seconds * rate);
    QByteArray data(qsizetype(frames) * channels * 2, '\0');
    for (int i = int(silence * rate); i < frames; ++i) {
        // The sample is rounded to the nearest integer; channel c of frame i goes at byte (i *
        // channels + c) * 2, so a frame's samples sit side by side.
        const auto s = qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(s, data.data() + (qsizetype(i) * channels + c) * 2);
    }
    return data;
}

QByteArray wavOf(const QByteArray &pcm, int rate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // The header's data size is the PCM byte count, and the PCM follows it unchanged.
    return WavFile::canonicalHeader(format, quint32(pcm.size())) + pcm;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString onWorker(const std::function<QString()> &fn)
{
    // The worker writes result before setting done; the atomic flag makes that write visible here
    // once done is seen.
    QString result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = fn();
        done = true;
    });
    // Events are processed in slices of up to 20 ms until the worker finishes, so replies queued
    // for this thread can be delivered meanwhile.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    return result;
}

QByteArray decipherFile(const QByteArray &sealed)
{
    // The configured key is cut or zero-padded to exactly 16 bytes, the AES-128 key size.
    QByteArray key = AppConfig::instance().value("secrets.file_key").toUtf8();
    key.resize(16, '\0');
    // With padding off, decryption writes no more than the input size; the buffer is truncated to
    // what was actually written.
    QByteArray plain(sealed.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const uchar *>(key.constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, reinterpret_cast<uchar *>(plain.data()), &n,
                      reinterpret_cast<const uchar *>(sealed.constData()), int(sealed.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<uchar *>(plain.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    plain.truncate(n + tail);
    return plain;
}

gid_t ownPrivateGroup()
{
    // Returns -1 when either this user or its group cannot be looked up.
    const gid_t group = ::getegid();
    const struct passwd *me = ::getpwuid(::geteuid());
    const struct group *gr = ::getgrgid(group);
    if (!me || !gr)
        return gid_t(-1);
    const QByteArray myName = me->pw_name;
    // Any listed member other than this user disqualifies the group.
    for (char **member = gr->gr_mem; member && *member; ++member) {
        if (myName != *member)
            return gid_t(-1);
    }
    // The group is also rejected when any other account has it as its primary group, found by
    // scanning the whole password database.
    bool others = false;
    ::setpwent();
    while (const struct passwd *pw = ::getpwent())
        others = others || (pw->pw_gid == group && pw->pw_uid != ::geteuid());
    ::endpwent();
    return others ? gid_t(-1) : group;
}

gid_t groupOfAnotherUser()
{
    gid_t found = gid_t(-1);
    ::setpwent();
    // The first account that is not this user and whose primary group differs from this user's
    // gives its group.
    while (const struct passwd *pw = ::getpwent()) {
        if (pw->pw_uid != ::geteuid() && pw->pw_gid != ::getegid()) {
            found = pw->pw_gid;
            break;
        }
    }
    ::endpwent();
    return found;
}

bool grantWrite(const QString &path, uid_t user, bool access)
{
    // The list as the kernel stores it: a version, then tag, rights and id of each entry.
    QByteArray list;
    // Each entry is 8 bytes: a 16-bit tag, 16-bit rights and a 32-bit id, all little-endian.
    const auto append = [&list](quint16 tag, quint16 rights, quint32 id) {
        char entry[8];
        qToLittleEndian(tag, entry);
        qToLittleEndian(rights, entry + 2);
        qToLittleEndian(id, entry + 4);
        list.append(entry, sizeof entry);
    };
    char version[4];
    qToLittleEndian(quint32(POSIX_ACL_XATTR_VERSION), version);
    list.append(version, sizeof version);
    const quint32 none = quint32(ACL_UNDEFINED_ID);
    const quint16 all = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    // Five entries after the 4-byte version make a 44-byte list. The owner and the named user get
    // read, write and execute; the mask allows all so the named user's rights take full effect;
    // the owning group keeps read and execute, others get nothing.
    append(ACL_USER_OBJ, all, none);
    append(ACL_USER, all, quint32(user));
    append(ACL_GROUP_OBJ, ACL_READ | ACL_EXECUTE, none);
    append(ACL_MASK, all, none);
    append(ACL_OTHER, 0, none);
    // The access list applies to the entry itself; the default list is only inherited by entries
    // created in the folder later.
    const char *name = access ? "system.posix_acl_access" : "system.posix_acl_default";
    return ::setxattr(QFile::encodeName(path).constData(), name, list.constData(), size_t(list.size()), 0) == 0;
}

std::shared_ptr<VRDTaskFileItem> storedItem(const QString &fileName)
{
    VRDTaskFileManager reread; // a second store on the same home reads the table afresh
    // The first waiting item with exactly that file name is returned.
    for (const VRDTaskFileItemPtr &item : reread.uploadWaitingItems()) {
        if (item->fileName() == fileName)
            return item;
    }
    return nullptr;
}

} // namespace TestSupport

namespace {

bool inStore(const QString &statement, const QVariantList &arguments = {})
{
    // Opens the store's database afresh for this one statement and returns whether the update
    // succeeded.
    DatabaseQueue db(VRDTaskFileManager::databasePath());
    bool ok = false;
    db.inDatabase([&](Database &d) { ok = d.executeUpdate(statement, arguments); });
    return ok;
}

} // namespace

TestSupport::StoreRefusal::StoreRefusal(const QString &fileNameGlob)
{
    VRDTaskFileManager::sharedManager(); // the table exists
    // Trigger bodies take no parameters: the pattern is quoted as SQL quotes text.
    QString quoted = fileNameGlob;
    // Doubling each quote keeps the pattern one SQL literal: a'b* becomes 'a''b*'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // Before any insert of a matching file name the trigger aborts the statement with "disk full",
    // so nothing is written. The trigger name is fixed, so creating a second refusal while one
    // lives fails and stops the run.
    const bool made = inStore(QStringLiteral("CREATE TRIGGER refuse_for_test BEFORE INSERT ON t_taskfile "
                                             "WHEN NEW.fileName GLOB '%1' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                  .arg(quoted));
    if (!made)
        qFatal("cannot make the store refuse records");
}

TestSupport::StoreRefusal::~StoreRefusal()
{
    // IF EXISTS keeps the drop from failing when the trigger is already gone.
    inStore(QStringLiteral("DROP TRIGGER IF EXISTS refuse_for_test"));
}

TestSupport::FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // The write fails with EFBIG instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is changed and remembered; the hard limit is left as it is.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

TestSupport::FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Restores the saved soft limit; SIGXFSZ stays ignored.
    limit.rlim_cur = rlim_t(m_previous);
    setrlimit(RLIMIT_FSIZE, &limit);
}

TestSupport::FullDisk::FullDisk(const QString &folder, qint64 bytes)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    // tmpfs takes its size in bytes, and mode 0700 makes the mount's root private to its owner;
    // m_mounted records whether the mount succeeded.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
                == 0;
}

TestSupport::FullDisk::~FullDisk()
{
    // A lazy detach lets the unmount go through even while files inside are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool TestSupport::FullDisk::fill()
{
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.fill"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    // 64 KiB blocks are written until one comes up short, then the size halves through 32 KiB, 16
    // KiB and so on down to one byte, so even the last bytes too few for a big block are taken.
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    // True only when the final failed write reported no space left; any other error gives false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void TestSupport::FullDisk::freeUp()
{
    // Removing the fill file returns its space to the tmpfs.
    QFile::remove(m_folder + QStringLiteral("/.fill"));
}
