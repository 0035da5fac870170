#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/types.h>

class DevService;
class VRDTaskFileItem;

// Each test case gets its own app home; the settings and user defaults follow it.
class TestHome
{
public:
    TestHome();
    // A home whose path follows a QTemporaryDir template (a non-ASCII name, say).
    explicit TestHome(const QString &pathTemplate);
    ~TestHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Logs an account in for the lifetime of the object, the way the login screen does: the
// account is stored and marked current, and the application holds its token reply.
// Construct it after the TestHome it lives in; it logs out again when it goes.
class TestLogin
{
public:
    explicit TestLogin(const QString &userId);
    ~TestLogin();
    // Another account takes over (the previous one stays stored).
    void switchTo(const QString &userId);
};

namespace TestSupport {
QString fixture(const QString &name);
// Base URL of the storage emulator's blob service that ./test.sh started ("" when none).
QString azuriteBlobUrl();
QString azuriteQueueUrl();
QString azuriteTableUrl();
// A storage name of this run: the stem and a token drawn once per process. Runs of the suite
// sharing one emulator never meet in each other's containers, blobs, queues or tables.
QString runName(const QString &stem);

// Points every host of the client (auth, api, web, form) at the stand-in service.
void useService(const DevService &service);
// The application holds a token the service issued for the account, as after a login.
void holdServiceToken(DevService &service, const QString &account);

// 16-bit little-endian PCM: `silence` seconds of zeros, then a sine tone of the frequency and
// amplitude, `seconds` in all, the same sample on every channel.
QByteArray tonePcm(double seconds, int amplitude, double silence = 0, int rate = 16000, int channels = 1,
                   double frequency = 440);
// A canonical WAV file around 16-bit PCM.
QByteArray wavOf(const QByteArray &pcm, int rate = 16000, int channels = 1);
// Writes the bytes, creating the folder; a test that cannot write its fixture stops. Returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
// The file's bytes, empty when it cannot be read.
QByteArray readFile(const QString &path);
// Runs fn on a thread of its own while this one keeps its event loop going (the calls that wait
// for the network are made off the GUI thread), and answers what it returned.
QString onWorker(const std::function<QString()> &fn);
// The file cipher undone, written apart from the client's: AES-128 ECB, no padding, under the
// configured key ("secrets.file_key").
QByteArray decipherFile(const QByteArray &sealed);
// Real groups of this machine, judged by their members as ssh's strict modes judge them: this
// user's own group when it holds no one else, and the group of another user; -1 when none.
gid_t ownPrivateGroup();
gid_t groupOfAnotherUser();
// Gives the user write rights through an access list of the entry (false: only to what is made
// in the folder from now on, through its default list). False when the file system has none.
bool grantWrite(const QString &path, uid_t user, bool access = true);
// The upload store's waiting record of that file as a fresh store reads it; null when none.
std::shared_ptr<VRDTaskFileItem> storedItem(const QString &fileName);

// While it lives, the captured-file store cannot write records of files whose name matches the
// GLOB pattern (every file by default), as on a full disk.
class StoreRefusal
{
public:
    explicit StoreRefusal(const QString &fileNameGlob = QStringLiteral("*"));
    ~StoreRefusal();
};

// While it lives, writes of this process past `bytes` into any file fail, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();

private:
    qint64 m_previous = -1;
};
// While it lives, a small file system of its own (tmpfs) is mounted on the folder: a disk that
// can be filled to the last byte. Mounting needs root; `mounted()` says whether it worked.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder, qint64 bytes = 1024 * 1024);
    ~FullDisk();
    bool mounted() const { return m_mounted; }
    // Takes every free byte, as a disk that filled up; true when nothing is left.
    bool fill();
    // Gives the space back.
    void freeUp();

private:
    QString m_folder;
    bool m_mounted = false;
};
} // namespace TestSupport
