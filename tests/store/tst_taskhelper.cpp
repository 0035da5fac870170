/*
 * Checks the task-file helpers against real files. VRDTaskHelper tells from a file's name which
 * user it belongs to and what kind of take it holds, and excuteInfoOfTask counts a task folder's
 * complete, uploaded and uploading files for one user and kind. VRDObject reads and writes the
 * per-task and per-user records kept beside those files. Every case holds a TestHome and makes
 * empty files with touch, so results depend only on names and folders. TestLogin sets the
 * logged-in user, and its switchTo shows that one user's files and records stay hidden from
 * another.
 */
#include "Paths.h"
#include "PropertyList.h"
#include "TaskDetail.h"
#include "TaskInfo.h"
#include "TestSupport.h"
#include "VRDObject.h"
#include "VRDTaskHelper.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Makes an empty file under the documents folder; the helpers under test look only at names.
void touch(const QString &relative)
{
    const QString path = Paths::documents() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Keeps the order complete, uploaded, uploading, so one QCOMPARE against a QList<uint> checks all
// three.
QList<uint> countsOf(const QVariantMap &info)
{
    return {TaskExcuteInfo::completeCount(info), TaskExcuteInfo::uploadedCount(info),
            TaskExcuteInfo::uploadingCount(info)};
}

} // namespace

class TestTaskHelper : public QObject
{
    Q_OBJECT

private slots:
    void ownership_data();
    void ownership();
    void suffixTable_data();
    void suffixTable();
    void counts_data();
    void counts();
    void countsWithoutUserOrKind();
    void taskDetailFile();
    void unsafeIdsTouchNothing();
    void needUploadRecords();
    void smallRecords();
    void countsForCurrentUser();
    void formAnswersPerTaskAndUser();
    void recorderProgressPerUser();
    void lastUploadDatePerUser();
};

// A file belongs to a user only when the whole part of its base name before the first underscore
// equals the id. "123_42_1.wav" is not owned by "12" even though it starts with it, and folders in
// the path are ignored. An empty id owns nothing, not even "_42_1.wav".
void TestTaskHelper::ownership_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("owned");
    QTest::newRow("own file") << "12_42_1.wav" << "12" << true;
    QTest::newRow("own file by path") << "~/Documents/42/wav/12_42_1.wav.enc" << "12" << true;
    QTest::newRow("longer id with the same start") << "123_42_1.wav" << "12" << false;
    QTest::newRow("shorter id") << "1_42_1.wav" << "12" << false;
    QTest::newRow("id only in the folder") << "12_x/5_42_1.wav" << "12" << false;
    QTest::newRow("nobody logged in") << "_42_1.wav" << "" << false;
}

void TestTaskHelper::ownership()
{
    QFETCH(QString, name);
    QFETCH(QString, userId);
    QFETCH(bool, owned);
    QCOMPARE(VRDTaskHelper::fileBelongToUser(name, userId), owned);
}

// kinds lists each kind from 0 to 5 that isFile must accept: 1 for .wav, 2 for .wav.enc, 3 for
// .jpg and .mov, and 4 for .hnd.enc, each also with .uploaded added. A .wav.enc is kind 2 only,
// and .m4a and .plist files are no kind.
void TestTaskHelper::suffixTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("kinds");
    QTest::newRow("speech") << "1_2_3.wav" << QList<int>{1};
    QTest::newRow("speech uploaded") << "1_2_3.wav.uploaded" << QList<int>{1};
    QTest::newRow("call recording") << "1_2_3.wav.enc" << QList<int>{2};
    QTest::newRow("call recording uploaded") << "1_2_3.wav.enc.uploaded" << QList<int>{2};
    QTest::newRow("photo") << "1_2_3.jpg" << QList<int>{3};
    QTest::newRow("video uploaded") << "1_2_3.mov.uploaded" << QList<int>{3};
    QTest::newRow("handwriting") << "1_2_3.hnd.enc" << QList<int>{4};
    QTest::newRow("handwriting uploaded") << "1_2_3.hnd.enc.uploaded" << QList<int>{4};
    QTest::newRow("aac copy") << "1_2_3.m4a" << QList<int>{};
    QTest::newRow("side property list") << "1_2_3.plist" << QList<int>{};
}

void TestTaskHelper::suffixTable()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, kinds);
    // Every kind in the range is tried, so a name that matched an extra kind fails here.
    for (int kind = 0; kind <= 5; ++kind)
        QCOMPARE(VRDTaskHelper::isFile(name, kind), kinds.contains(kind));
    // Only the trailing ".uploaded" decides whether a file counts as uploaded, whatever its kind.
    QCOMPARE(VRDTaskHelper::isFileUploaded(name), name.endsWith(".uploaded"));
}

// Rows give {complete, uploaded, uploading}. For speech takes uploading is complete minus
// uploaded, 3 − 1 = 2. For call recordings it is 1, though two of the three lack ".uploaded", a
// split the row name ties to the upload and wav folders. EnvInfo, .plist, .m4a, a bare .hnd and
// files with another id or "x12" as prefix are not counted.
void TestTaskHelper::counts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<uint>>("expected");

    QTest::newRow("call recordings by folder")
        << 2
        << QStringList{"upload/12_42_1.wav.enc", "wav/12_42_2.wav.enc.uploaded",
                       "wav/12_42_3.wav.enc", "wav/12_42_3.plist", "m4a/12_42_3.m4a"}
        << QList<uint>{3, 1, 1};
    QTest::newRow("speech takes")
        << 1 << QStringList{"12_42_1.wav", "12_42_2.wav", "12_42_3.wav.uploaded", "12_EnvInfo.txt"}
        << QList<uint>{3, 1, 2};
    QTest::newRow("other users' files are not counted")
        << 1
        << QStringList{"12_42_1.wav", "123_42_1.wav", "123_42_2.wav.uploaded", "5_42_1.wav",
                       "x12_42_1.wav"}
        << QList<uint>{1, 0, 1};
    QTest::newRow("photos and videos at any depth")
        << 3 << QStringList{"a/b/12_42_1.jpg", "12_42_2.mov.uploaded", "12_42_3.jpg.uploaded"}
        << QList<uint>{3, 2, 1};
    QTest::newRow("handwriting") << 4 << QStringList{"12_42_1.hnd.enc", "12_42_1.hnd"}
                                 << QList<uint>{1, 0, 1};
    QTest::newRow("another kind's files") << 4 << QStringList{"12_42_1.wav"}
                                          << QList<uint>{0, 0, 0};
}

void TestTaskHelper::counts()
{
    QFETCH(int, kind);
    QFETCH(QStringList, files);
    QFETCH(QList<uint>, expected);
    TestHome home;
    for (const QString &f : files)
        touch("42/" + f);
    // A take by the same user in task 43 must not appear in task 42's counts.
    touch("43/12_43_9.wav"); // another task
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(kind, "42", "12")), expected);
}

// Each call lacks one input: the user id, a kind other than 0, a usable task id, or any TaskDetail
// content. Every one of them gives zero counts.
void TestTaskHelper::countsWithoutUserOrKind()
{
    TestHome home;
    touch("42/12_42_1.wav");
    // Its empty prefix would match an empty user id, so the zero for QString() shows that an empty
    // id counts nothing.
    touch("42/_42_1.wav");
    const QList<uint> zero{0, 0, 0};
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(1, "42", QString())), zero);
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(0, "42", "12")), zero);
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(1, "..", "12")), zero);
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(TaskDetail())), zero);
    QVERIFY(!VRDTaskHelper::fileBelongToCurUser("12_42_1.wav"));
}

void TestTaskHelper::taskDetailFile()
{
    TestHome home;
    // Before any save the read gives a null string, not an empty one.
    QVERIFY(VRDObject::taskDetailRead("42").isNull());
    const QString reply = QStringLiteral("{\"hasError\":false,\"title\":\"朗读\"}");
    QVERIFY(VRDObject::taskDetailSave(reply, "42"));
    QCOMPARE(VRDObject::taskDetailRead("42"), reply);
    QVERIFY(VRDObject::taskDetailSave("{}", "42"));
    QCOMPARE(VRDObject::taskDetailRead("42"), QStringLiteral("{}"));
    // Written atomically: nothing else is left in the folder.
    QCOMPARE(QDir(Paths::documents() + "/42").entryList(QDir::Files | QDir::Hidden),
             QStringList({".taskDetail"}));
}

// Ids that are empty or that contain "/" or ".." are refused by both saves and reads. The checks
// below show no .taskDetail landed in the home or documents folder instead.
void TestTaskHelper::unsafeIdsTouchNothing()
{
    TestHome home;
    for (const QString id : {"..", "../x", "", "a/b"}) {
        QVERIFY(!VRDObject::taskDetailSave("x", id));
        QVERIFY(VRDObject::taskDetailRead(id).isNull());
        QVERIFY(!VRDObject::needUploadSave({{"a", 1}}, id));
    }
    QVERIFY(!QFile::exists(Paths::home() + "/.taskDetail"));
    QVERIFY(!QFile::exists(Paths::documents() + "/.taskDetail"));
    // needUploadRead also refuses a name that climbs out of its folder.
    QVERIFY(!VRDObject::needUploadRead("../recordTry.txt"));
    // The per-user files need a logged-in user.
    QVERIFY(!VRDObject::userInfoSave({{"a", 1}}, "42"));
    QVERIFY(!VRDObject::recordSave({{"a", 1}}, "42"));
    QVERIFY(!VRDObject::saveTaskLastUploadDate(QDateTime::currentDateTimeUtc(), "42"));
    QVERIFY(!VRDObject::taskLastUploadDate("42").isValid());
    // The refused per-user saves did not create the task folder either.
    QVERIFY(!QDir(Paths::documents() + "/42").exists());
}

void TestTaskHelper::needUploadRecords()
{
    TestHome home;
    const QVariantMap record{{"file_path", "~/Documents/42/7_42_1.wav"},
                             {"type", "1"},
                             {"data_json", QVariantMap{{"n", 3}}}};
    // The record is saved under a name without suffix and read back as "7_42_1.plist".
    QVERIFY(VRDObject::needUploadSave(record, "7_42_1"));
    QCOMPARE(VRDObject::needUploadRead("7_42_1.plist"), std::optional<QVariantMap>(record));

    // Records of the older layout may be JSON text.
    QFile json(Paths::documents() + "/NeedUpload/old.json");
    // The file goes in documents/NeedUpload, where needUploadRead looks up the names it is given.
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write("{\"task_id\":\"42\",\"data_json\":{\"n\":3}}");
    json.close();
    const auto old = VRDObject::needUploadRead("old.json");
    QVERIFY(old);
    QCOMPARE(old->value("task_id").toString(), QStringLiteral("42"));
    QVERIFY(!VRDObject::needUploadRead("missing.plist"));
}

void TestTaskHelper::smallRecords()
{
    TestHome home;
    QVERIFY(!VRDObject::recordTryRead());
    // The date is in whole seconds and UTC, so it compares equal after a save and read.
    const QVariantMap tries{{"count", 2}, {"when", QDateTime::fromSecsSinceEpoch(100, Qt::UTC)}};
    QVERIFY(VRDObject::recordTrySave(tries));
    VRDObject::recordTryClear(); // rewrites, keeping the content
    QCOMPARE(VRDObject::recordTryRead(), std::optional<QVariantMap>(tries));
    QVERIFY(VRDObject::userSeriesNumberSave({{"42", "7"}}));
    VRDObject::userSeriesNumberClear();
    QCOMPARE(VRDObject::userSeriesNumberRead()->value("42").toString(), QStringLiteral("7"));
    // The "~/Documents" prefix resolves to Paths::documents(), as the next check shows.
    QVERIFY(VRDObject::createPathIfNotExists("~/Documents/a/b"));
    QVERIFY(QDir(Paths::documents() + "/a/b").exists());
}

// From a TaskDetail, excuteInfoOfTask takes the task id and kind from its TaskInfo and the user
// from the login. The same detail therefore gives {2,1,1} for "12", {1,0,1} for "123" and zeros
// after logout.
void TestTaskHelper::countsForCurrentUser()
{
    TestHome home;
    TestLogin login("12");
    for (const QString f : {"12_42_1.wav", "12_42_2.wav.uploaded", "123_42_1.wav", "1_42_1.wav"})
        touch("42/" + f);
    TaskDetail detail;
    auto info = std::make_shared<TaskInfo>();
    info->setTid("42");
    info->setTaskKind(1);
    detail.setTaskInfo(info);

    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(detail)), QList<uint>({2, 1, 1}));
    QVERIFY(VRDTaskHelper::fileBelongToCurUser("~/Documents/42/12_42_1.wav"));
    QVERIFY(!VRDTaskHelper::fileBelongToCurUser("123_42_1.wav"));
    // fullFileName puts the current user's id and "_" in front: "42_1.wav" becomes "12_42_1.wav".
    QCOMPARE(VRDObject::fullFileName("42_1.wav"), QStringLiteral("12_42_1.wav"));

    login.switchTo("123");
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(detail)), QList<uint>({1, 0, 1}));
    QVERIFY(VRDTaskHelper::fileBelongToCurUser("123_42_1.wav"));

    VRDUserManager::sharedManager().logoutCurrentUser();
    QCOMPARE(countsOf(VRDTaskHelper::excuteInfoOfTask(detail)), QList<uint>({0, 0, 0}));
    QVERIFY(!VRDTaskHelper::fileBelongToCurUser("123_42_1.wav"));
}

// Form answers are kept per task and per user in "<user id>_EnvInfo.txt" in the task folder.
// Reading one that was never saved gives an undefined QJsonValue.
void TestTaskHelper::formAnswersPerTaskAndUser()
{
    TestHome home;
    TestLogin login("12");
    const QJsonObject answers{{"age", "30"}, {"dialect", "粤语"}, {"MobileType", "x86"}};
    QVERIFY(VRDObject::userEnvInfoRead("42").isUndefined());
    QVERIFY(VRDObject::userInfoSave(answers, "42")); // makes the task folder
    QCOMPARE(VRDObject::userEnvInfoRead("42"), QJsonValue(answers));
    QVERIFY(VRDObject::userEnvInfoRead("43").isUndefined());
    const QJsonObject changed{{"age", "31"}};
    QVERIFY(VRDObject::userInfoSave(changed, "42")); // replaced whole
    QCOMPARE(VRDObject::userEnvInfoRead("42"), QJsonValue(changed));

    // "123" shares the task folder but not the answers of "12".
    login.switchTo("123");
    QVERIFY(VRDObject::userEnvInfoRead("42").isUndefined());
    QVERIFY(VRDObject::userInfoSave(answers, "42"));
    // Back as "12", its own changed answers are still there. In the name-sorted listing below,
    // "123_EnvInfo.txt" comes before "12_EnvInfo.txt" because '3' orders before '_'.
    login.switchTo("12");
    QCOMPARE(VRDObject::userEnvInfoRead("42"), QJsonValue(changed));
    // Written atomically: no temporary file is left beside them.
    QCOMPARE(QDir(Paths::documents() + "/42").entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"123_EnvInfo.txt", "12_EnvInfo.txt"}));
    QVERIFY(!VRDObject::userInfoSave(answers, ".."));
    QVERIFY(VRDObject::userEnvInfoRead("..").isUndefined());
}

void TestTaskHelper::recorderProgressPerUser()
{
    TestHome home;
    TestLogin login("12");
    // The recorder writes into the task folder its takes already made.
    QVERIFY(!VRDObject::recordSave({{"index", "3"}}, "42"));
    QVERIFY(!QDir(Paths::documents() + "/42").exists());
    QVERIFY(VRDObject::createPathIfNotExists("~/Documents/42"));

    QVERIFY(!VRDObject::recordRead("42"));
    QVERIFY(VRDObject::recordSave({{"index", "3"}}, "42"));
    QCOMPARE(VRDObject::recordRead("42"), std::optional<QVariantMap>({{"index", "3"}}));
    QVERIFY(VRDObject::recordSave({{"index", "4"}}, "42"));
    QCOMPARE(VRDObject::recordRead("42")->value("index").toString(), QStringLiteral("4"));
    // A property list, despite the name.
    bool isPlist = false;
    // The dictionary read is discarded; only the flag saying the file parsed as a property list is
    // checked.
    PropertyList::readDictionary(Paths::documents() + "/42/12_RecordInfo.txt", &isPlist);
    QVERIFY(isPlist);

    // "123" starts with no progress in the same folder, and its save leaves the "12" progress at
    // 4.
    login.switchTo("123");
    QVERIFY(!VRDObject::recordRead("42"));
    QVERIFY(VRDObject::recordSave({{"index", "1"}}, "42"));
    login.switchTo("12");
    QCOMPARE(VRDObject::recordRead("42")->value("index").toString(), QStringLiteral("4"));
    QCOMPARE(QDir(Paths::documents() + "/42").entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"123_RecordInfo.txt", "12_RecordInfo.txt"}));
}

void TestTaskHelper::lastUploadDatePerUser()
{
    TestHome home;
    TestLogin login("12");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QVERIFY(VRDObject::saveTaskLastUploadDate(when, "42"));
    QCOMPARE(VRDObject::taskLastUploadDate("42"), when);
    QVERIFY(!VRDObject::taskLastUploadDate("43").isValid());
    login.switchTo("123");
    QVERIFY(!VRDObject::taskLastUploadDate("42").isValid());
}

QTEST_GUILESS_MAIN(TestTaskHelper)
#include "tst_taskhelper.moc"
