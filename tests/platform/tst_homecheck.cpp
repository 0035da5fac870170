#include "FileTree.h"
#include "PrivateHome.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

// Runs the home check in a child process that sees `groupFile` as /etc/group (a mount of its
// own, so nothing else on the machine sees it). Null when that cannot be set up here.
std::optional<QString> checkWithGroups(const QString &home, const QString &groupFile)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray file = QFile::encodeName(groupFile);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(file.constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(2);
        const QByteArray said = PrivateHome::secure(home).detail.toUtf8();
        const bool written = ::write(pipe[1], said.constData(), size_t(said.size())) == said.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    QByteArray said;
    char block[4096];
    for (ssize_t n; (n = ::read(pipe[0], block, sizeof block)) > 0;)
        said.append(block, n);
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(said);
}

} // namespace

class TestHomeCheck : public QObject
{
    Q_OBJECT
private slots:
    // The kernel gives a process every group whose entry in /etc/group lists its user, and a
    // number may have more than one entry: a home writable by its group is the worker's only
    // while no entry of that number lists another user.
    void everyEntryOfTheGroupCounts_data()
    {
        QTest::addColumn<QString>("member"); // of a second entry with the home's group number
        QTest::addColumn<bool>("refused");
        QTest::newRow("another user") << "nobody" << true;
        QTest::newRow("this user") << "" << false;
    }
    void everyEntryOfTheGroupCounts()
    {
        QFETCH(QString, member);
        QFETCH(bool, refused);
        const gid_t own = TestSupport::ownPrivateGroup();
        if (own == gid_t(-1))
            QSKIP("this user's group holds other users");
        if (member.isEmpty())
            member = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QVERIFY(QDir().mkpath(home + "/Documents"));
        for (const QString &folder : {home, home + "/Documents"}) {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), uid_t(-1), own), 0);
            QVERIFY(setMode(folder, 0770));
        }
        QByteArray groups = TestSupport::readFile("/etc/group");
        QVERIFY(!groups.isEmpty());
        if (!groups.endsWith('\n'))
            groups += '\n';
        groups += "ysjsecond:x:" + QByteArray::number(own) + ':' + member.toLocal8Bit() + '\n';
        const QString groupFile = TestSupport::writeFile(scratch.path() + "/group", groups);
        QVERIFY(setMode(groupFile, 0644));

        const std::optional<QString> said = checkWithGroups(home, groupFile);
        if (!said)
            QSKIP("no mount of its own can be made here (needs root)");
        if (refused)
            QVERIFY2(said->contains("may be changed by other users"), qPrintable(*said));
        else
            QVERIFY2(said->isEmpty(), qPrintable(*said));
    }

    // Another user under a shared sticky folder moves its folder away and back while the client
    // makes the home below it: the check never takes a home that lies in another user's folder.
    void folderMovedAwayAndBackIsNeverTaken()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir scratch;
        QVERIFY(setMode(scratch.path(), 0711));
        const QString shared = scratch.path() + "/shared";
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(setMode(shared, 01777));
        const QByteArray theirs = QFile::encodeName(shared + "/theirs");
        const QByteArray away = QFile::encodeName(shared + "/theirs.away");
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t other = ::fork();
        if (other == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::umask(0);
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::mkdir(theirs.constData(), 0777) != 0)
                ::_exit(2);
            (void)!::write(ready[1], "1", 1);
            for (;;) {
                ::rename(theirs.constData(), away.constData());
                ::rename(away.constData(), theirs.constData());
            }
        }
        QVERIFY(other > 0);
        auto stop = qScopeGuard([other] {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        });
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);

        const QString home = shared + "/theirs/home";
        int taken = 0;
        const QDeadlineTimer deadline(3000);
        for (int round = 0; round < 4000 && !deadline.hasExpired(); ++round) {
            if (!PrivateHome::secure(home).isEmpty())
                continue;
            // Taken only where the folder above is the worker's: one they made while the other
            // user's was away, which no one else can move now.
            struct stat st;
            const bool own = ::lstat(theirs.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
            QVERIFY2(own, qPrintable(QString("taken in round %1").arg(round)));
            ++taken;
            QVERIFY(FileTree::removeWithoutFollowing(shared + "/theirs"));
        }
        qInfo("%d of the rounds made the folder while the other user's was away", taken);
    }

    // A link inside the home leads where the client reads and writes: that place and the
    // folders above it are judged as the home and the folders above it are; a link that leads
    // nowhere yet as what may make the entry it names.
    void linkIsJudgedByWhereItLeads_data()
    {
        QTest::addColumn<QString>("target"); // below the scratch folder
        QTest::addColumn<QString>("setUp"); // folder: mode or "nobody"; a trailing "!" leaves the target unmade
        QTest::addColumn<bool>("refused");
        QTest::newRow("private folder") << "mine/cache" << "mine 0700" << false;
        QTest::newRow("folder of another user") << "theirs/cache" << "theirs nobody" << true;
        QTest::newRow("folder above writable by all") << "open/cache" << "open 0777" << true;
        QTest::newRow("the folder writable by all") << "mine/cache" << "mine/cache 0777" << true;
        QTest::newRow("the folder writable by all, sticky") << "mine/cache" << "mine/cache 01777" << true;
        QTest::newRow("folder above sticky and shared") << "tmp/cache" << "tmp 01777" << false;
        QTest::newRow("nothing yet, in a private folder") << "mine/cache" << "mine 0700 !" << false;
        QTest::newRow("nothing yet, in a sticky shared folder") << "tmp/cache" << "tmp 01777 !" << true;
        QTest::newRow("a file of another user") << "mine/config" << "mine/config nobody" << true;
    }
    void linkIsJudgedByWhereItLeads()
    {
        QFETCH(QString, target);
        QFETCH(QString, setUp);
        QFETCH(bool, refused);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString link = home + "/Library/Caches";
        QVERIFY(QDir().mkpath(home + "/Library"));
        const QString targetPath = scratch.path() + '/' + target;
        const QStringList parts = setUp.split(' ');
        if (parts.value(2) != "!") {
            if (target.endsWith("config"))
                TestSupport::writeFile(targetPath, "x");
            else
                QVERIFY(QDir().mkpath(targetPath));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(targetPath).path()));
        }
        const QString changed = scratch.path() + '/' + parts[0];
        if (parts[1] == "nobody")
            QVERIFY(giveAway(changed));
        else
            QVERIFY(setMode(changed, mode_t(parts[1].toUInt(nullptr, 8))));
        QVERIFY(QFile::link(targetPath, link));

        const QString said = PrivateHome::secure(home).detail;
        if (refused)
            QVERIFY2(said.contains(PrivateHome::shownToWorker(link)), qPrintable(said));
        else
            QVERIFY2(said.isEmpty(), qPrintable(said));
    }

    // The start reads no task folder that holds only files (on file systems whose link counts
    // tell the subfolders): a link among its files is judged when the file is sent. Folders
    // with subfolders are read, and what they hold is checked as before.
    void taskFolderFilesAreLeftToTheirUpload_data()
    {
        QTest::addColumn<QString>("link"); // below the home, leading to a folder others may write
        QTest::addColumn<bool>("refused");
        QTest::newRow("among the files of a task folder") << "Documents/7/take.wav" << false;
        QTest::newRow("beside a subfolder of a task folder") << "Documents/8/take.wav" << true;
        QTest::newRow("in Library") << "Library/Caches" << true;
    }
    void taskFolderFilesAreLeftToTheirUpload()
    {
        QFETCH(QString, link);
        QFETCH(bool, refused);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString open = scratch.path() + "/open";
        QVERIFY(QDir().mkpath(open));
        QVERIFY(setMode(open, 0777));
        for (const QString &folder : {"/Documents/7", "/Documents/8/wav", "/Library"})
            QVERIFY(QDir().mkpath(home + folder));
        for (int i = 0; i < 3; ++i)
            TestSupport::writeFile(home + QString("/Documents/7/%1.wav").arg(i), "RIFF");
        QVERIFY(QFile::link(open + "/file", home + "/" + link));
        struct statfs fs;
        QCOMPARE(::statfs(QFile::encodeName(home).constData(), &fs), 0);
        if (!refused && fs.f_type != EXT4_SUPER_MAGIC && fs.f_type != XFS_SUPER_MAGIC && fs.f_type != TMPFS_MAGIC)
            QSKIP("the link counts of this file system do not tell the subfolders: every folder is read");
        const QString said = PrivateHome::secure(home).detail;
        if (refused)
            QVERIFY2(said.contains(PrivateHome::shownToWorker(home + "/" + link)), qPrintable(said));
        else
            QVERIFY2(said.isEmpty(), qPrintable(said));
    }

    // What the upload sends as the worker's: a file the client wrote, reached through the home's
    // folders or through links that lead where the home's links may.
    void capturedFileIsTheWorkersOwn_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a take") << "" << false;
        QTest::newRow("a link to a file") << "link" << true;
        QTest::newRow("writable by all") << "0666" << true;
        QTest::newRow("of another user") << "nobody" << true;
        QTest::newRow("through a link to a private folder") << "folder 0700" << false;
        QTest::newRow("through a link to a folder others may write") << "folder 0777" << true;
        QTest::newRow("not there") << "gone" << false;
    }
    void capturedFileIsTheWorkersOwn()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, refused);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QString take = home + "/Documents/7/wav/take.wav";
        const QStringList parts = setUp.split(' ');
        if (parts[0] == "folder") {
            // The task's wav folder is a link to a folder elsewhere.
            const QString elsewhere = scratch.path() + "/elsewhere";
            TestSupport::writeFile(elsewhere + "/take.wav", "RIFF");
            QVERIFY(setMode(elsewhere, mode_t(parts[1].toUInt(nullptr, 8))));
            QVERIFY(QDir().mkpath(home + "/Documents/7"));
            QVERIFY(QFile::link(elsewhere, home + "/Documents/7/wav"));
        } else if (setUp == "link") {
            const QString elsewhere = TestSupport::writeFile(scratch.path() + "/take.wav", "RIFF");
            QVERIFY(QDir().mkpath(home + "/Documents/7/wav"));
            QVERIFY(QFile::link(elsewhere, take));
        } else if (setUp != "gone") {
            TestSupport::writeFile(take, "RIFF");
            QVERIFY(setMode(take, 0600));
            if (setUp == "nobody" && !giveAway(take))
                QSKIP("giving a file away needs root");
            else if (setUp.startsWith('0'))
                QVERIFY(setMode(take, mode_t(setUp.toUInt(nullptr, 8))));
        }
        QVERIFY(PrivateHome::secure(home).isEmpty() || parts[0] == "folder");
        const PrivateHome::Problem problem = PrivateHome::problemWithCapturedFile(home, take);
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused)
            QVERIFY2(problem.detail.contains(PrivateHome::shownToWorker(home + "/Documents/7/wav")),
                     qPrintable(problem.detail));
    }
};

QTEST_GUILESS_MAIN(TestHomeCheck)
#include "tst_homecheck.moc"
