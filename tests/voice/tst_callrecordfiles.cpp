#include "AppConfig.h"
#include "CallRecordFiles.h"
#include "HVJSONKit.h"
#include "Paths.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "VRDAsset.h"
#include "VRDHelper.h"
#include "VRDTaskFileItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>


#include <csignal>

#include <sys/resource.h>

namespace {

const QString kUser = QStringLiteral("1001");

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestCallRecordFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home; // the shared store and converter stay on one home

private slots:
    void initTestCase() { m_home = std::make_unique<TestHome>(); }

    // A packing cut short (the process killed at a write of its package, or a package an earlier
    // build left cut at its name) is never offered: the recording is listed by its WAV, and
    // queuing it packs it again, whole.
    void cutPackingIsPackedAgainFromItsWav_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("task");
        QTest::newRow("killed while packing") << true << "t1";
        QTest::newRow("cut package at its name") << false << "t2";
    }
    void cutPackingIsPackedAgainFromItsWav()
    {
        QFETCH(bool, killed);
        QFETCH(QString, task);
        TestLogin login(kUser);
        const QString base = kUser + "_" + task + "_S01_1";
        const QString wavFolder = Paths::documents() + "/" + task + "/wav";
        const QString wavPath = wavFolder + "/" + base + ".wav";
        const QString encPath = wavPath + ".enc";
        const QByteArray wav = TestSupport::wavOf(TestSupport::tonePcm(60, 6000));
        TestSupport::writeFile(wavPath, wav);
        const QJsonObject description{{"gender", "女"}, {"DURATION", "60.000"}};
        QVERIFY(PropertyList::write(wavFolder + "/" + base + ".plist", description.toVariantMap()));

        if (killed) {
            // What the packing had made when it came to its cipher: the WAV and its description.
            const QString rawPath = wavFolder + "/." + base + ".raw";
            TestSupport::writeFile(rawPath, wav + HVJSONKit::hv_JSONData(description));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("YSJ_PACK_CHILD_IN", rawPath);
            env.insert("YSJ_PACK_CHILD_OUT", encPath);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY2(!QFile::exists(encPath), qPrintable(entries(wavFolder).join(' ')));
        } else {
            TestSupport::writeFile(encPath, QByteArray(60 * 4096, 'e'));
        }

        const auto listing = CallRecordFiles::listRecordings("~/Documents/" + task, kUser);
        QVERIFY(listing);
        QCOMPARE(listing->rows.size(), 1);
        const VRDAsset row = listing->rows.first();
        QCOMPARE(row.referencePath(), "~/Documents/" + task + "/wav/" + base + ".wav");

        QVERIFY(CallRecordFiles::queueRecording(row, QJsonObject{{"gender", "女"}}));
        const QString queued = Paths::documents() + "/" + task + "/upload/" + base + ".wav.enc";
        const QByteArray plain = TestSupport::decipherFile(TestSupport::readFile(queued));
        QCOMPARE(plain.size() % 16, 0);
        QCOMPARE(plain.left(wav.size()), wav);
        QByteArray json = plain.mid(wav.size());
        while (json.endsWith('\0'))
            json.chop(1);
        QCOMPARE(QJsonDocument::fromJson(json).object().value("DURATION").toString(), QString("60.000"));
        QVERIFY(TestSupport::storedItem(base + ".wav.enc"));
        // Nothing of the cut packing is left beside the recording; the converter takes the WAV.
        QTRY_COMPARE_WITH_TIMEOUT(entries(wavFolder), QStringList(), 60000);
    }
};

// The child: the file cipher of a packing, killed by the system at its 61st 4096-byte write.
static int runPackChild()
{
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 60 * 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int rc = VRDHelper::encryptFile(qEnvironmentVariable("YSJ_PACK_CHILD_IN"),
                                          qEnvironmentVariable("YSJ_PACK_CHILD_OUT"));
    return rc == 0 ? 0 : 2;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("YSJ_PACK_CHILD_IN"))
        return runPackChild();
    TestCallRecordFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_callrecordfiles.moc"
