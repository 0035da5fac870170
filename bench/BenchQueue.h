// Shared by the list, clear and launch benchmarks: a home with a logged-in account and a long queue
// of captured files in its table, written straight through SQLite (fast), and memory readings.
#pragma once

#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "Paths.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace BenchQueue {

const QString kUser = QStringLiteral("1001");

// The account is stored and current, and its token held, as after a login.
inline void login()
{
    VRDUserInfo user;
    user.userId = kUser;
    user.username = QStringLiteral("bench");
    user.passwd = QStringLiteral("bench");
    user.accessToken = QStringLiteral("token");
    user.loginDate = QDateTime::currentDateTimeUtc();
    user.expireDate = user.loginDate.addDays(30);
    VRDUserManager &users = VRDUserManager::sharedManager();
    if (!users.setCurrentUser(user) || !users.loginUser(kUser))
        qFatal("bench login failed");
    auto token = std::make_shared<AuthorizeInfo>();
    token->access_token = user.accessToken;
    AppDelegate::shared().setAuthorizeInfo(token);
}

// rows waiting speech takes of ~150 KB each (the files themselves are not written: a file
// missing is only noticed by the upload loop).
inline void fillQueue(int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(VRDTaskFileManager::databasePath().toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("cannot open the table");
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS \"t_taskfile\" (\"fileName\" TEXT PRIMARY KEY ,\"filePath\" TEXT "
                 ",\"finishPath\" TEXT ,\"dataJson\" BLOB,\"userId\" TEXT NOT NULL ,\"state\" INTEGER NOT NULL  "
                 "DEFAULT (0) ,\"formal\" BOOL NOT NULL  DEFAULT (1) ,\"taskId\" TEXT NOT NULL  DEFAULT (0) "
                 ",\"count\" INTEGER NOT NULL  DEFAULT (0) ,\"blobUrl\" TEXT ,\"remark\" TEXT ,\"lastDate\" "
                 "DATETIME, \"fileSize\" INTEGER DEFAULT (0))",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO t_taskfile (fileName,filePath,finishPath,dataJson,userId,taskId,"
                       "fileSize) VALUES (?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QString task = QString::number(100 + i / 1000);
        const QString name = QStringLiteral("%1_%2_%3_0001.wav").arg(kUser, task).arg(i);
        const QByteArray path = QStringLiteral("~/Documents/%1/wav/%2").arg(task, name).toUtf8();
        const QByteArray finish = path + ".uploaded";
        const QByteArray json = QJsonDocument(QJsonObject{{"prompt", QStringLiteral("今天天气很好，我们一起去公园散步吧。")},
                                                          {"promptId", QString::number(50000 + i)},
                                                          {"file", name},
                                                          {"duration", 4.5},
                                                          {"sampleRate", 16000}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray nameUtf8 = name.toUtf8(), user = kUser.toUtf8(), taskUtf8 = task.toUtf8();
        sqlite3_bind_text(st, 1, nameUtf8.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, finish.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 4, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, taskUtf8.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, 150000 + i);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("cannot fill the table");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The finished file of every row fillQueue made, written and synced before anything is timed.
inline void writeFinishedFiles(int rows, int bytes)
{
    const QByteArray content(bytes, 'a');
    for (int i = 0; i < rows; ++i) {
        const QString task = QString::number(100 + i / 1000);
        const QString folder = Paths::documents() + QStringLiteral("/%1/wav").arg(task);
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        const QString name = QStringLiteral("%1_%2_%3_0001.wav.uploaded").arg(kUser, task).arg(i);
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
            qFatal("cannot write a finished file");
        ::close(fd);
    }
    ::sync();
}

// The files of the rows fillQueue wrote, empty, in their task folders: a home whose queue lies
// on the disk, a thousand files to a folder.
inline void writeQueuedFiles(int rows)
{
    for (int i = 0; i < rows; ++i) {
        const QString task = QString::number(100 + i / 1000);
        const QString folder = Paths::documents() + QStringLiteral("/%1/wav").arg(task);
        if (i % 1000 == 0 && !QDir().mkpath(folder))
            qFatal("cannot make a task folder");
        QFile file(folder + QStringLiteral("/%1_%2_%3_0001.wav").arg(kUser, task).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write a queued file");
    }
}

// Every queued file becomes a finished one, as after a day of uploads.
inline void finishQueue()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(VRDTaskFileManager::databasePath().toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, "UPDATE t_taskfile SET state = 9, count = 1, lastDate = 1765000000 + rowid", nullptr,
                        nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot finish the queue");
    sqlite3_close(db);
}

// Queues one take into the store on the calling thread, and returns how long the
// call took, in ms; and, when asked, how long of it the take waited for the store's turn (the
// rest is its own insert and commit).
inline double queueTake(int n, VRDTaskFileManager &store = VRDTaskFileManager::sharedManager(),
                        double *turnWaitMs = nullptr)
{
    const QString name = QStringLiteral("%1_900_%2_0001.wav").arg(kUser).arg(n);
    const QString path = QStringLiteral("~/Documents/900/wav/") + name;
    auto item = std::make_shared<VRDTaskFileItem>(name, path, path + QStringLiteral(".uploaded"),
                                                  QJsonObject{{"prompt", QStringLiteral("今天天气很好")}}, true);
    QElapsedTimer timer;
    timer.start();
    double turnBegan = -1;
    // The store calls this first thing in the take's turn.
    const auto inTurn = [&] {
        turnBegan = timer.nsecsElapsed() / 1e6;
        return true;
    };
    if (!store.addFileItem(item, inTurn, {}))
        qFatal("a take could not be queued");
    if (turnWaitMs)
        *turnWaitMs = turnBegan;
    return timer.nsecsElapsed() / 1e6;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace BenchQueue
