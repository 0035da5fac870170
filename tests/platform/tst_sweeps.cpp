#include "Paths.h"
#include "StagedFiles.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Dates the file an hour back, as one an earlier run left.
bool makeOld(const QString &path, int seconds = -3600)
{
    const timespec when{::time(nullptr) + seconds, 0};
    const timespec times[2]{when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Swaps two entries back and forth, as another user who can write the folder above them could.
class Swapper
{
public:
    Swapper(const QString &a, const QString &b)
        : m_a(QFile::encodeName(a))
        , m_b(QFile::encodeName(b))
        , m_thread([this] {
            while (!m_stop.load()) {
                if (::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE) == 0)
                    m_swaps.fetch_add(1);
                else
                    std::this_thread::yield();
            }
        })
    {
    }
    ~Swapper()
    {
        m_stop.store(true);
        m_thread.join();
    }
    int swaps() const { return m_swaps.load(); }

private:
    QByteArray m_a;
    QByteArray m_b;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};

} // namespace

class TestSweeps : public QObject
{
    Q_OBJECT
private slots:
    // A save through SafeFile killed between naming its copy and renaming it over the file
    // leaves "<name>.XXXXXX" beside it: the start removes such copies of the files the client
    // writes (settings, the keychain with the account key, photos, takes, records, cached
    // pictures), when older than the start. The file itself and everything else stay.
    void copiesOfACutSaveGoAtStart_data()
    {
        QTest::addColumn<QString>("file"); // below the home: the file the client writes
        QTest::addColumn<QString>("left"); // what the cut save left beside it
        QTest::addColumn<bool>("removed");
        QTest::newRow("keychain") << "Library/Preferences/keychain.json" << "keychain.json.QAyoIW" << true;
        QTest::newRow("user defaults") << "Library/Preferences/standard.ini" << "standard.ini.vIdgPS" << true;
        QTest::newRow("photo") << "Documents/42/7_S0001.jpg" << "7_S0001.jpg.aB3dE9" << true;
        QTest::newRow("take") << "Documents/42/fllr.wav" << "fllr.wav.Xyzabc" << true;
        QTest::newRow("call record") << "Documents/42/wav/1_2.plist" << "1_2.plist.AbCdEf" << true;
        QTest::newRow("progress") << "Documents/42/7_RecordInfo.txt" << "7_RecordInfo.txt.AbCdEf" << true;
        QTest::newRow("task detail") << "Documents/42/.taskDetail" << ".taskDetail.AbCdEf" << true;
        QTest::newRow("completed tasks") << "Documents/TaskComplete.plist" << "TaskComplete.plist.AbCdEf" << true;
        QTest::newRow("cached picture")
            << "Library/Caches/ImageCache/0123456789abcdef0123456789abcdef"
            << "0123456789abcdef0123456789abcdef.AbCdEf" << true;
        // A call recording's package before it is enciphered: the recording and its description
        // in the clear, left by a packing that was cut short.
        QTest::newRow("call recording's unciphered package")
            << "Documents/42/wav/1_2.wav.enc" << ".1_2.raw" << true;
        QTest::newRow("a packing of this run") << "Documents/42/wav/1_2.wav" << ".1_2.raw!" << false;
        QTest::newRow("a save of this run") << "Library/Preferences/keychain.json" << "keychain.json.QAyoIW!" << false;
        QTest::newRow("kept aside while a save runs")
            << "Documents/42/7_S0001.hnd.enc" << ".7_S0001.hnd.enc.queued" << false;
        QTest::newRow("sent take") << "Documents/42/fllr.wav" << "fllr.wav.uploaded" << false;
        QTest::newRow("not a copy's name") << "Documents/42/7_S0001.jpg" << "7_S0001.jpg.abc" << false;
        QTest::newRow("of no file the client writes") << "Documents/42/notes.md" << "notes.md.AbCdEf" << false;
    }
    void copiesOfACutSaveGoAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, left);
        QFETCH(bool, removed);
        TestHome home;
        const bool thisRun = left.endsWith('!');
        if (thisRun)
            left.chop(1);
        const QString path = home.path() + '/' + file;
        const QString copy = QFileInfo(path).path() + '/' + left;
        TestSupport::writeFile(path, "kept");
        TestSupport::writeFile(copy, "copy");
        QVERIFY(makeOld(path));
        QVERIFY(makeOld(copy, thisRun ? 60 : -3600));
        StagedFiles::removeLeftovers(QDateTime::currentDateTime());
        QCOMPARE(QFileInfo::exists(copy), !removed);
        QCOMPARE(TestSupport::readFile(path), QByteArray("kept"));
    }

    // A task folder swapped for a link to another folder while the start sweeps: nothing
    // there is removed, whatever its names.
    void sweepFollowsNoLinkSwappedIn()
    {
        TestHome home;
        QTemporaryDir outside;
        const QStringList names{".7_S0001.jpg.aB3dE9", "7_S0001.jpg.aB3dE9", "keychain.json.QAyoIW"};
        for (const QString &name : names) {
            TestSupport::writeFile(outside.path() + '/' + name, "theirs");
            QVERIFY(makeOld(outside.path() + '/' + name));
        }
        const QString task = Paths::documents() + "/42";
        QVERIFY(QDir().mkpath(task));
        QVERIFY(QFile::link(outside.path(), Paths::documents() + "/43"));
        const int real = ::open(QFile::encodeName(task).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(real >= 0);
        Swapper swapper(task, Paths::documents() + "/43");
        const QDeadlineTimer deadline(3000);
        int rounds = 0;
        for (; rounds < 20000 && !deadline.hasExpired(); ++rounds) {
            // The task's own leftover, wherever its folder is now.
            const int fd = ::openat(real, ".1_S0001.jpg.aB3dE9", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            const timespec old{::time(nullptr) - 3600, 0};
            const timespec times[2]{old, old};
            QCOMPARE(::futimens(fd, times), 0);
            ::close(fd);
            StagedFiles::removeLeftovers(QDateTime::currentDateTime());
            for (const QString &name : names)
                QVERIFY2(QFileInfo::exists(outside.path() + '/' + name), qPrintable(name));
        }
        ::close(real);
        qInfo("%d sweeps, %d swaps", rounds, swapper.swaps());
    }
};

QTEST_GUILESS_MAIN(TestSweeps)
#include "tst_sweeps.moc"
