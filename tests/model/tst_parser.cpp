/*
 * Feeds reply texts to the VRDParser parse functions, to ValueHelper and to VRDErrorInfo, then
 * compares the typed fields of each resulting model with expected values. Each *_data method
 * builds a table of rows, and QtTest runs the test slot of the same name once per row, where
 * QFETCH reads the columns by name and type. Replies that do not parse as JSON, mostly the shared
 * notJson text, are expected to come back as network errors with empty or null fields. JSON
 * refusals with hasError set still fill the error envelope. The rows pin how loose values are
 * coerced: numbers as text, booleans, truncated fractions, clamped overflows, nulls and absent
 * keys.
 */
#include "HVJSONKit.h"
#include "TestSupport.h"
#include "VRDErrorInfo.h"
#include "VRDParser.h"

#include <QFile>
#include <QtTest>

// Reply texts as the service sends them, with the holes and odd types it has been seen to send.
class tst_Parser : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name, so each *_data slot pairs with the test slot that has the
    // same name without the suffix, and the QFETCH names there must match the columns added here.
    void numberReader_data();
    void numberReader();
    void taskInfo_data();
    void taskInfo();
    void taskConfig_data();
    void taskConfig();
    void textThatIsNotJson_data();
    void textThatIsNotJson();
    void taskDetail();
    void taskDetailFixture();
    void taskList_data();
    void taskList();
    void taskListItem();
    void banner_data();
    void banner();
    void person_data();
    void person();
    void moneyGet_data();
    void moneyGet();
    void schedule_data();
    void schedule();
    void seriesNumber_data();
    void seriesNumber();
    void metadata();
    void scoreList();
    void profitAndExtractLists();
};

// An HTML page used by several tables as a reply that fails to parse as JSON, so every parser's
// network-error path is driven by the same input.
static const char notJson[] = "<html>502 Bad Gateway</html>";

void tst_Parser::numberReader_data()
{
    // The column names and types must match the QFETCH lines in numberReader; a type mismatch
    // fails the row at run time.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");

    QTest::newRow("integer") << R"({"v":12})" << "12";
    QTest::newRow("fraction") << R"({"v":0.5})" << "0.5";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold (it rounds to ...992), so the
    // expected text shows the integer digits are kept without a round trip through double.
    QTest::newRow("integer beyond double precision") << R"({"v":9007199254740993})" << "9007199254740993";
    QTest::newRow("negative 64-bit") << R"({"v":-9223372036854775807})" << "-9223372036854775807";
    // A whole-valued fraction is written without its decimal part, so 3.0 becomes "3".
    QTest::newRow("whole number written as fraction") << R"({"v":3.0})" << "3";
    // A boolean reads as 1, and the rows below show null, an absent key and an array all read as
    // "0", never as empty text.
    QTest::newRow("true") << R"({"v":true})" << "1";
    QTest::newRow("text unchanged") << R"({"v":"12abc"})" << "12abc";
    QTest::newRow("null") << R"({"v":null})" << "0";
    QTest::newRow("absent") << R"({})" << "0";
    QTest::newRow("array") << R"({"v":[1]})" << "0";
}

void tst_Parser::numberReader()
{
    QFETCH(QString, reply);
    QFETCH(QString, text);
    // toObject() gives an empty object when the parsed value is not an object, so the lookup below
    // always has a dictionary to search.
    const QJsonObject dict = HVJSONKit::hv_objectFromJSONString(reply).toObject();
    // The reader returns text, so the expected values are compared digit for digit as strings.
    QCOMPARE(ValueHelper::vrd_numberValueForKey(dict, QStringLiteral("v")), text);
}

void tst_Parser::taskInfo_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<quint64>("kind");
    QTest::addColumn<QString>("tid");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<qint64>("participants");

    // Kind 7 maps to 0. With the rows below, 0, 5, negative, word and null kinds also give 0,
    // while 3 and "4" are kept.
    QTest::newRow("kind 7 is none") << R"("templateType":7)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind as text") << R"("templateType":"4")" << quint64(4) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind absent") << R"("title":"x")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind 0") << R"("templateType":0)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind 5") << R"("templateType":5)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind negative") << R"("templateType":-2)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind not a number") << R"("templateType":"speech")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind null") << R"("templateType":null)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // A fraction truncates toward zero before the kind is checked: 2.9 becomes 2, which is kept.
    QTest::newRow("kind fraction") << R"("templateType":2.9)" << quint64(2) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("kind 3") << R"("templateType":3)" << quint64(3) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // The id is read as text: the number 1024 becomes "1024", text is kept as is, and null becomes
    // "0".
    QTest::newRow("id number") << R"("id":1024)" << quint64(0) << "1024" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("id text kept") << R"("id":"T-9")" << quint64(0) << "T-9" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("id null") << R"("id":null)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // Prices are single precision, widened.
    QTest::newRow("price") << R"("price":12.3)" << quint64(0) << "0" << double(12.3f) << false << qint64(0) << qint64(0);
    // Leading spaces are skipped and trailing letters dropped, so " 0.35yuan" reads as 0.35 in
    // single precision.
    QTest::newRow("price text") << R"("price":" 0.35yuan")" << quint64(0) << "0" << double(0.35f) << false << qint64(0) << qint64(0);
    // Text with an exponent parses as a number, "1e2" giving 100; an object price in the next row
    // gives 0.
    QTest::newRow("price exponent") << R"("price":"1e2")" << quint64(0) << "0" << 100.0 << false << qint64(0) << qint64(0);
    QTest::newRow("price dict") << R"("price":{"a":1})" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // True, 1 and "true" all count as claimed; "00", which is numerically zero, false and "no" do
    // not.
    QTest::newRow("claim true") << R"("isClaim":true)" << quint64(0) << "0" << 0.0 << true << qint64(0) << qint64(0);
    QTest::newRow("claim 1") << R"("isClaim":1)" << quint64(0) << "0" << 0.0 << true << qint64(0) << qint64(0);
    QTest::newRow("claim text true") << R"("isClaim":"true")" << quint64(0) << "0" << 0.0 << true << qint64(0) << qint64(0);
    QTest::newRow("claim text 0") << R"("isClaim":"00")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("claim false") << R"("isClaim":false)" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    QTest::newRow("claim no") << R"("isClaim":"no")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // The type accepts digits as text ("5" gives 5) or a number, and a word gives 0.
    QTest::newRow("type text") << R"("type":"5")" << quint64(0) << "0" << 0.0 << false << qint64(5) << qint64(0);
    QTest::newRow("type number") << R"("type":2)" << quint64(0) << "0" << 0.0 << false << qint64(2) << qint64(0);
    QTest::newRow("type word") << R"("type":"x")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(0);
    // A sign and leading spaces are accepted and the trailing words dropped, so " -12 people"
    // gives -12.
    QTest::newRow("count leading number") << R"("participants":" -12 people")" << quint64(0) << "0" << 0.0 << false << qint64(0) << qint64(-12);
    // Twenty digits overflow qint64, and the count clamps to its maximum, 9223372036854775807,
    // rather than wrapping or falling to 0.
    QTest::newRow("count too large") << R"("participants":"99999999999999999999")" << quint64(0) << "0" << 0.0 << false << qint64(0) << std::numeric_limits<qint64>::max();
}

void tst_Parser::taskInfo()
{
    QFETCH(QString, fields);
    QFETCH(quint64, kind);
    QFETCH(QString, tid);
    QFETCH(double, price);
    QFETCH(bool, claimed);
    QFETCH(qint64, type);
    QFETCH(qint64, participants);

    // Each row's fields are spliced into one taskInfo object, so a row names only the key it tests
    // and every other field keeps its default.
    const auto detail = VRDParser::parserTaskInfo(QStringLiteral(R"({"taskInfo":{%1}})").arg(fields));
    // A well-formed reply with no hasError key must not count as an error.
    QVERIFY(!detail->hasError());
    const auto info = detail->taskInfo();
    QVERIFY(info);
    QCOMPARE(info->taskKind(), kind);
    QCOMPARE(info->tid(), tid);
    // Exact equality rather than QCOMPARE's fuzzy compare, because a widened float differs from
    // the double literal: 12.3f widened is 12.300000190734863. The message prints 17 digits so a
    // mismatch shows.
    QVERIFY2(info->price() == price, qPrintable(QString::number(info->price(), 'g', 17)));
    QCOMPARE(info->isClaim(), claimed);
    QCOMPARE(info->type(), type);
    QCOMPARE(info->participants(), participants);
}

void tst_Parser::taskConfig_data()
{
    QTest::addColumn<QString>("formJson");
    QTest::addColumn<bool>("hasConfig");
    QTest::addColumn<QString>("configuration"); // compact JSON, "" for nothing
    QTest::addColumn<QString>("minVersion");
    QTest::addColumn<QString>("url");

    // formJson given as an object: configuraion supplies the configuration, iminv the minimum
    // version and url the url.
    QTest::newRow("object") << R"({"configuraion":{"a":1},"iminv":"1.2","url":"f.html"})"
                            << true << R"({"a":1})" << "1.2" << "f.html";
    // formJson may be a JSON string whose content is itself an object; that content is parsed
    // again, and the absent url reads as empty.
    QTest::newRow("text holding an object")
        << R"("{\"configuraion\":{\"a\":1},\"iminv\":\"1.2\"}")" << true << R"({"a":1})" << "1.2" << "";
    // With both keys present, configuraion is the one read and configuration is ignored.
    QTest::newRow("misspelt key wins") << R"({"configuraion":{"a":1},"configuration":{"b":2}})"
                                       << true << R"({"a":1})" << "" << "";
    QTest::newRow("right key alone") << R"({"configuration":{"b":2}})" << true << R"({"b":2})" << "" << "";
    // A configuraion key holding null still stops configuration from being read, leaving no
    // configuration object.
    QTest::newRow("misspelt key null hides the right one")
        << R"({"configuraion":null,"configuration":{"b":2}})" << true << "" << "" << "";
    // A numeric iminv is read as text, 110 becoming "110".
    QTest::newRow("no configuration") << R"({"iminv":110})" << true << "" << "110" << "";
    // Unparsable text and a bare number still give a config object with empty fields; only null,
    // in the last row, gives none.
    QTest::newRow("text that does not parse") << R"("{oops")" << true << "" << "" << "";
    QTest::newRow("number") << "7" << true << "" << "" << "";
    QTest::newRow("null") << "null" << false << "" << "" << "";
}

void tst_Parser::taskConfig()
{
    QFETCH(QString, formJson);
    QFETCH(bool, hasConfig);
    QFETCH(QString, configuration);
    QFETCH(QString, minVersion);
    QFETCH(QString, url);

    // The value is spliced in raw, so rows can pass any JSON value: object, string, number or
    // null.
    const auto detail = VRDParser::parserTaskInfo(QStringLiteral(R"({"formJson":%1})").arg(formJson));
    const auto config = detail->taskConfig();
    QCOMPARE(bool(config), hasConfig);
    // Without a config there are no fields to check, and the rows give empty expectations anyway.
    if (!config)
        return;
    // configuration() may be null; it is printed as compact JSON and compared with the expected
    // text, with null standing for "".
    QCOMPARE(config->configuration() ? HVJSONKit::hv_JSONString(*config->configuration()) : QString(),
             configuration);
    QCOMPARE(config->minVersion(), minVersion);
    QCOMPARE(config->url(), url);
}

// A text that is not JSON is a network error. Its message is the text when that is one of the
// client's own (one short line: a status text, the network's failure), never a page or a body.
void tst_Parser::textThatIsNotJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The fallback message expected whenever the text is not a short one-line message of the
    // client's own.
    const QString unrecognized = QStringLiteral("服务器的回复无法识别");
    QTest::newRow("status text") << "服务器错误(500)" << "服务器错误(500)";
    QTest::newRow("network failure") << "连接被拒绝" << "连接被拒绝";
    // A long single line of plain text is still kept verbatim.
    QTest::newRow("network failure in curl's words")
        << "SSL handshake failed: SSL certificate problem: self-signed certificate"
        << "SSL handshake failed: SSL certificate problem: self-signed certificate";
    // Empty text gives an empty message, yet the checks below still require a network error.
    QTest::newRow("none") << "" << "";
    // A page with markup is replaced by the fallback message.
    QTest::newRow("portal page") << "<html><head><title>Portal</title></head><body><p>Please sign in.</p></body></html>"
                                 << unrecognized;
    // Markup after the start of the text is still enough to replace it.
    QTest::newRow("page without markup at its start") << "Bad Gateway <hr> nginx" << unrecognized;
    // A line break makes the text count as a body, not a message.
    QTest::newRow("lines") << "service\nunavailable" << unrecognized;
    // Text that begins like JSON but does not parse is replaced too, not shown.
    QTest::newRow("broken JSON") << R"({"hasError":true,"description":"x")" << unrecognized;
    // 2000 characters on one line is too long to pass as a message.
    QTest::newRow("long text") << QString(2000, QLatin1Char('x')) << unrecognized;
}

void tst_Parser::textThatIsNotJson()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The envelope is built straight from the text; the same message is then expected from the
    // list and detail parsers below.
    const VRDErrorInfo envelope(text);
    QVERIFY(envelope.hasError());
    QVERIFY(envelope.networkErr());
    QCOMPARE(envelope.errorDescription(), message);
    const auto list = VRDParser::parserTaskList(text);
    QVERIFY(list->networkErr());
    QCOMPARE(list->errorDescription(), message);
    const auto detail = VRDParser::parserTaskInfo(text);
    QVERIFY(detail->networkErr());
    QCOMPARE(detail->errorDescription(), message);
}

void tst_Parser::taskDetail()
{
    // Not JSON: a network error, nothing else.
    auto detail = VRDParser::parserTaskInfo(QString::fromLatin1(notJson));
    // A reply that is not JSON is both an error and a network error, and every part of the detail
    // stays null.
    QVERIFY(detail->hasError());
    QVERIFY(detail->networkErr());
    QVERIFY(!detail->taskInfo() && !detail->taskConfig() && !detail->implementation());

    // A refusal without taskInfo still fills the envelope.
    detail = VRDParser::parserTaskInfo(
        QStringLiteral(R"({"hasError":true,"errorCode":404,"description":"任务不存在","taskInfo":null,)"
                       R"("implementation":"none"})"));
    // A JSON refusal sets hasError but not networkErr.
    QVERIFY(detail->hasError());
    QVERIFY(!detail->networkErr());
    // The numeric errorCode 404 is read as the text "404".
    QCOMPARE(detail->errorCode(), QStringLiteral("404"));
    QCOMPARE(detail->errorDescription(), QStringLiteral("任务不存在"));
    // A null taskInfo and an implementation given as text both leave their parts null.
    QVERIFY(!detail->taskInfo());
    QVERIFY(!detail->implementation());
    QVERIFY(!detail->taskConfig());

    // Participation fields are read raw.
    detail = VRDParser::parserTaskInfo(QStringLiteral(
        R"({"implementation":{"personInProjectId":12345678901,"status":"2","complateCount":3.7,)"
        R"("qualifiedRate":true,"myInviteCode":null}})"));
    // The participation object is filled even without a taskInfo in the reply.
    const auto part = detail->implementation();
    QVERIFY(part);
    // 12345678901 is beyond 32 bits and must survive as qint64.
    QCOMPARE(part->personInProjectId(), qint64(12345678901));
    QCOMPARE(part->status(), qint64(2));
    // The text "2" gives status 2, complateCount 3.7 truncates to 3, and qualifiedRate true reads
    // as 1.
    QCOMPARE(part->complateCount(), qint64(3));
    QCOMPARE(part->qualifiedRate(), qint64(1));
    // A null invite code stays a null string, not empty text.
    QVERIFY(part->myInviteCode().isNull());
    // The implementation parser takes an optional value; an empty one gives no participation
    // object.
    QVERIFY(!VRDParser::parserImplementation(std::nullopt));
}

void tst_Parser::taskDetailFixture()
{
    // The fixture path comes from TestSupport; a failed open stops the test before empty text can
    // be parsed.
    QFile file(TestSupport::fixture(QStringLiteral("model/taskDetail.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is decoded as UTF-8 so the Chinese title compares correctly.
    const auto detail = VRDParser::parserTaskInfo(QString::fromUtf8(file.readAll()));
    QVERIFY(!detail->hasError());
    const auto info = detail->taskInfo();
    QVERIFY(info);
    QVERIFY(info->tryEnable());
    QVERIFY(info->isClaim());
    QCOMPARE(info->tid(), QStringLiteral("1024"));
    QCOMPARE(info->templateId(), QStringLiteral("77"));
    QCOMPARE(info->title(), QStringLiteral("普通话朗读"));
    QCOMPARE(info->endTime(), QStringLiteral("2016-09-30T23:59:59"));
    // The price is single precision, widened, and compared against 0.35f rather than 0.35.
    QCOMPARE(info->price(), double(0.35f));
    QCOMPARE(info->taskIntegral(), qint64(20));
    // The kind is compared against the enum value VRDTaskKindSpeech instead of a bare number.
    QCOMPARE(info->taskKind(), quint64(VRDTaskKindSpeech));
    QCOMPARE(info->cycleType(), quint64(2));
    QCOMPARE(info->singleCount(), qint64(50));
    QCOMPARE(info->taskStatus(), quint64(1));
    QCOMPARE(detail->implementation()->myInviteCode(), QStringLiteral("K3F9"));
    QCOMPARE(detail->implementation()->complateCount(), qint64(12));
    const auto config = detail->taskConfig();
    QVERIFY(config && config->configuration());
    QCOMPARE(config->configuration()->value(QStringLiteral("sampleRate")).toInt(), 16000);
    QCOMPARE(config->minVersion(), QStringLiteral("1.10"));
    QCOMPARE(config->url(), QStringLiteral("form/speech.html"));
}

void tst_Parser::taskList_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<bool>("networkErr");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasPage");
    QTest::addColumn<int>("totalPage");

    // Paging is read from the key paginatin, and its totalPages field becomes totalPage.
    QTest::newRow("page") << R"({"list":[{"id":1},{"id":2}],"paginatin":{"size":10,"currentPage":1,"totalPages":4}})"
                          << false << false << 2 << true << 4;
    // totalPages given as text still parses as a number.
    QTest::newRow("total pages as text") << R"({"list":[],"paginatin":{"totalPages":"3"}})"
                                         << false << false << 0 << true << 3;
    // totalPage under that name is not read: the paging object exists but its total stays 0.
    QTest::newRow("singular key is not read") << R"({"paginatin":{"totalPage":3}})" << false << false << 0 << true << 0;
    // A null paginatin gives no paging object, while the empty element {} in the list still counts
    // as an item.
    QTest::newRow("paging null") << R"({"list":[{}],"paginatin":null})" << false << false << 1 << false << 0;
    // The key pagination is not read, so no paging object appears.
    QTest::newRow("correctly spelt paging is not read") << R"({"pagination":{"totalPages":3}})"
                                                        << false << false << 0 << false << 0;
    QTest::newRow("no list") << R"({"hasError":false})" << false << false << 0 << false << 0;
    // A list given as an object yields no items.
    QTest::newRow("list is an object") << R"({"list":{"id":1}})" << false << false << 0 << false << 0;
    // Only object elements become items; null and 3 are skipped.
    QTest::newRow("null and scalar elements skipped") << R"({"list":[null,{"id":1},3]})" << false << false << 1 << false << 0;
    // hasError 1 counts as an error, yet the list and the paging are still filled.
    QTest::newRow("refusal keeps its list") << R"({"hasError":1,"description":"x","list":[{}],"paginatin":{"totalPages":2}})"
                                            << true << false << 1 << true << 2;
    // Both text that is not JSON and empty text are network errors with nothing listed.
    QTest::newRow("not JSON") << notJson << true << true << 0 << false << 0;
    QTest::newRow("empty text") << "" << true << true << 0 << false << 0;
    // 99999999999 does not fit the 32-bit totalPage and clamps to 2147483647.
    QTest::newRow("total pages beyond 32 bits") << R"({"paginatin":{"totalPages":99999999999}})"
                                                << false << false << 0 << true << std::numeric_limits<qint32>::max();
}

void tst_Parser::taskList()
{
    QFETCH(QString, reply);
    QFETCH(bool, hasError);
    QFETCH(bool, networkErr);
    QFETCH(int, count);
    QFETCH(bool, hasPage);
    QFETCH(int, totalPage);

    const auto list = VRDParser::parserTaskList(reply);
    QCOMPARE(list->hasError(), hasError);
    QCOMPARE(list->networkErr(), networkErr);
    QCOMPARE(list->list().size(), count);
    QCOMPARE(bool(list->pageInfo()), hasPage);
    // pageInfo() is dereferenced only when the row says it exists.
    if (hasPage)
        QCOMPARE(list->pageInfo()->totalPage, totalPage);
}

void tst_Parser::taskListItem()
{
    // The first item sets every field using mixed types; the empty second object checks the
    // defaults.
    const auto list = VRDParser::parserTaskList(QStringLiteral(
        R"({"list":[{"title":"朗读","id":88,"money":12.3,"integral":"15","memberCount":"7人","image":null,)"
        R"("status":true,"projectStatus":"2","intro":"说明","participation":4.9,"participationTime":20160101},)"
        R"({}]})"));
    QCOMPARE(list->list().size(), 2);
    const TaskListItem &item = list->list().at(0);
    QCOMPARE(item.task_name(), QStringLiteral("朗读"));
    QCOMPARE(item.task_id(), QStringLiteral("88"));
    // Money is single precision, so exact equality is checked against 12.3f.
    QVERIFY(item.task_money() == double(12.3f));
    // "15" gives 15, and "7人" gives 7 from its leading digits.
    QCOMPARE(item.task_integral(), qint64(15));
    QCOMPARE(item.task_memberCount(), qint64(7));
    QVERIFY(item.task_img().isNull());
    // status true gives taskStatus 1, and projectStatus "2" gives 2.
    QCOMPARE(item.taskStatus(), quint64(1));
    QCOMPARE(item.projectStatus(), quint64(2));
    // An absent single count stays a null string.
    QVERIFY(item.SingleCount().isNull());
    QCOMPARE(item.task_intro(), QStringLiteral("说明"));
    // participation 4.9 truncates to 4, and the numeric participationTime is read as text.
    QCOMPARE(item.task_participation(), qint64(4));
    QCOMPARE(item.participationTime(), QStringLiteral("20160101"));

    const TaskListItem &empty = list->list().at(1);
    QVERIFY(empty.task_name().isNull());
    // In an empty object the name stays null, the id defaults to "0", money to 0 and
    // participationTime to empty text.
    QCOMPARE(empty.task_id(), QStringLiteral("0"));
    QCOMPARE(empty.task_money(), 0.0);
    QCOMPARE(empty.participationTime(), QString(QLatin1String("")));
}

void tst_Parser::banner_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("count"); // -1: nothing

    // Plain text, text that is not JSON, an empty array, an object and an array holding only null
    // all give no list at all, never an empty one.
    QTest::newRow("error") << "error" << -1;
    QTest::newRow("not JSON") << notJson << -1;
    QTest::newRow("empty array") << "[]" << -1;
    QTest::newRow("object") << R"({"type":1})" << -1;
    // The second banner's type is given as text ("2"), its url as a number, and its img is absent.
    QTest::newRow("two banners") << R"([{"type":1,"url":"http://a","img":"a.png"},{"type":"2","url":123}])" << 2;
    QTest::newRow("only nulls") << "[null]" << -1;
}

void tst_Parser::banner()
{
    QFETCH(QString, reply);
    QFETCH(int, count);

    const auto banners = VRDParser::parserBannerInfo(reply);
    // A missing list maps to -1 so that "nothing" can be told apart from a list of size 0.
    QCOMPARE(banners ? int(banners->size()) : -1, count);
    if (count != 2)
        return;
    QCOMPARE(banners->at(0).itemType(), quint64(1));
    QCOMPARE(banners->at(0).url(), QStringLiteral("http://a"));
    QCOMPARE(banners->at(0).img(), QStringLiteral("a.png"));
    // Type "2" reads as 2, url 123 becomes "123", and the absent img becomes empty text.
    QCOMPARE(banners->at(1).itemType(), quint64(2));
    QCOMPARE(banners->at(1).url(), QStringLiteral("123"));
    QCOMPARE(banners->at(1).img(), QString(QLatin1String("")));
}

void tst_Parser::person_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("networkErr");

    QTest::newRow("location kept") << R"({"location":"上海"})" << "上海" << false;
    // Empty, null and absent locations all fall back to the default text, as does a reply that is
    // not JSON.
    QTest::newRow("location empty") << R"({"location":""})" << "未知地区" << false;
    QTest::newRow("location null") << R"({"location":null})" << "未知地区" << false;
    QTest::newRow("location absent") << R"({})" << "未知地区" << false;
    QTest::newRow("not JSON") << notJson << "未知地区" << true;
}

void tst_Parser::person()
{
    QFETCH(QString, reply);
    QFETCH(QString, location);
    QFETCH(bool, networkErr);

    const auto person = VRDParser::parserPerson(reply);
    QCOMPARE(person->location(), location);
    QCOMPARE(person->networkErr(), networkErr);
    // In these rows hasError matches networkErr: a JSON reply without hasError is not an error.
    QCOMPARE(person->hasError(), networkErr);
    // level, cardInfo and authInfo are never in these replies, so all stay null.
    QVERIFY(!person->level() && !person->cardInfo() && !person->authInfo());
    // Texts are "" from a JSON reply, nothing from one that is not JSON.
    QCOMPARE(person->nickName().isNull(), networkErr);
    QCOMPARE(person->phone().isNull(), networkErr);
}

void tst_Parser::moneyGet_data()
{
    // hasError is a text column here because the money model reports it as text.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<float>("balance");
    QTest::addColumn<QString>("cardNumber");
    QTest::addColumn<QString>("hasError");
    QTest::addColumn<bool>("loaded");

    // The numeric cardNumber is read as text.
    QTest::newRow("amounts") << R"({"balance":12.5,"cardNumber":6222020,"hasError":false})" << 12.5f << "6222020" << "0"
                             << true;
    // 0.1 must equal 0.1f exactly, since the balance is single precision.
    QTest::newRow("single precision") << R"({"balance":0.1})" << 0.1f << "0" << "0" << true;
    QTest::newRow("amount as text") << R"({"balance":"88.88"})" << 88.88f << "0" << "0" << true;
    // A zero balance still counts as loaded.
    QTest::newRow("empty account") << R"({"balance":0,"profit":0})" << 0.0f << "0" << "0" << true;
    // A refusal reports hasError "1" and is not loaded.
    QTest::newRow("refusal") << R"({"hasError":true,"errorDescription":"未登录"})" << 0.0f << "0" << "1" << false;
    // A refusal still reads the balance, but it is not loaded.
    QTest::newRow("refusal with amounts") << R"({"hasError":1,"balance":3})" << 3.0f << "0" << "1" << false;
    // An error key leaves hasError "0", yet the reply is not loaded, though its balance of 3 is
    // read.
    QTest::newRow("token error") << R"({"error":"invalid_token","balance":3})" << 3.0f << "0" << "0" << false;
    // A hasError value that is not a boolean is kept as given.
    QTest::newRow("server text") << R"({"hasError":"maybe","balance":null})" << 0.0f << "0" << "maybe" << false;
    // loaded needs a balance that reads as a number: an absent one or "abc" leaves it false.
    QTest::newRow("no balance") << R"({"profit":3})" << 0.0f << "0" << "0" << false;
    QTest::newRow("balance not a number") << R"({"balance":"abc"})" << 0.0f << "0" << "0" << false;
    // For text that is not JSON, cardNumber and hasError are empty instead of "0".
    QTest::newRow("not JSON") << notJson << 0.0f << "" << "" << false;
}

void tst_Parser::moneyGet()
{
    QFETCH(QString, reply);
    QFETCH(float, balance);
    QFETCH(QString, cardNumber);
    QFETCH(QString, hasError);
    QFETCH(bool, loaded);

    const auto money = VRDParser::parserMoneyGet(reply);
    QVERIFY(money->balance() == balance);
    // waitPay is 0 in every row here, since no reply carries one.
    QCOMPARE(money->waitPay(), 0.0f);
    QCOMPARE(money->cardNumber(), cardNumber);
    QCOMPARE(money->hasError(), hasError);
    QCOMPARE(money->loaded(), loaded);
}

void tst_Parser::schedule_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("dataCount");

    // 0.875 is 87.5 percent and rounds to 88%, and dataCount 40 reads as "40".
    QTest::newRow("rounded") << R"({"qualifiedPercent":0.875,"dataCount":40})" << "88%" << "40";
    // 0.125 is 12.5 percent, an exact half, and rounds to the even 12%.
    QTest::newRow("exact half to even") << R"({"qualifiedPercent":0.125})" << "12%" << "0";
    QTest::newRow("text") << R"({"qualifiedPercent":"0.5"})" << "50%" << "0";
    // Absent values give "0%" and "0".
    QTest::newRow("absent") << R"({})" << "0%" << "0";
    // A refusal reads neither field, leaving both empty, as does text that is not JSON.
    QTest::newRow("refusal reads nothing") << R"({"hasError":true,"qualifiedPercent":1,"dataCount":4})" << "" << "";
    QTest::newRow("not JSON") << notJson << "" << "";
}

void tst_Parser::schedule()
{
    QFETCH(QString, reply);
    QFETCH(QString, percent);
    QFETCH(QString, dataCount);

    const auto schedule = VRDParser::parserSchedule(reply);
    QCOMPARE(schedule->qualifiedPercent(), percent);
    QCOMPARE(schedule->dataCount(), dataCount);
}

void tst_Parser::seriesNumber_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("networkErr");

    // The key is "Number"; the lower-case key "number" is not read and gives "0".
    QTest::newRow("number") << R"({"Number":12})" << "12" << false;
    QTest::newRow("text") << R"({"Number":"A0012"})" << "A0012" << false;
    QTest::newRow("lower-case key is not read") << R"({"number":12})" << "0" << false;
    // A refusal without a number still gives "0" and is not a network error.
    QTest::newRow("absent") << R"({"hasError":true})" << "0" << false;
    // For text that is not JSON, the number is a null string.
    QTest::newRow("not JSON") << notJson << QString() << true;
}

void tst_Parser::seriesNumber()
{
    QFETCH(QString, reply);
    QFETCH(QString, number);
    QFETCH(bool, networkErr);

    const auto model = VRDParser::parserSeriesNumberModel(reply);
    QCOMPARE(model->number(), number);
    // QString equality treats a null string and an empty one alike, so null-ness is checked
    // separately.
    QCOMPARE(model->number().isNull(), number.isNull());
    QCOMPARE(model->networkErr(), networkErr);
}

void tst_Parser::metadata()
{
    auto model = VRDParser::parserMetadata(
        QStringLiteral(R"({"hasError":true,"description":"d","fileName":"c.txt","bytes":"MQlh"})"));
    QVERIFY(model->hasError());
    QCOMPARE(model->fileName(), QStringLiteral("c.txt"));
    QCOMPARE(model->bytes(), QStringLiteral("MQlh"));

    // A null fileName becomes empty text, while the absent bytes stay null.
    model = VRDParser::parserMetadata(QStringLiteral(R"({"fileName":null})"));
    QCOMPARE(model->fileName(), QString(QLatin1String("")));
    QVERIFY(model->bytes().isNull());

    // For text that is not JSON, both texts stay null.
    model = VRDParser::parserMetadata(QString::fromLatin1(notJson));
    QVERIFY(model->networkErr());
    QVERIFY(model->fileName().isNull() && model->bytes().isNull());
}

void tst_Parser::scoreList()
{
    // hasError given as the text "true" still counts as an error.
    auto list = VRDParser::parserPersonScoreList(QStringLiteral(
        R"({"hasError":"true","errorCode":7,"description":"d","paginatin":{"currentPage":2},)"
        R"("list":[{"score":5,"name":"n","time":"2016-05-01T10:00:00","taskId":9,"reason":"r"},null]})"));
    QVERIFY(list->hasError());
    // errorCode and description stay raw JSON values, and an absent errorUri is undefined.
    QCOMPARE(list->errorCode(), QJsonValue(7));
    QCOMPARE(list->errorDescription(), QJsonValue(QStringLiteral("d")));
    QVERIFY(list->errorUri().isUndefined());
    QVERIFY(list->pageInfo());
    QCOMPARE(list->pageInfo()->currentPage, 2);
    // The trailing null element is dropped, leaving one entry.
    QCOMPARE(list->seniorityArr().size(), 1);
    const Seniority &s = list->seniorityArr().at(0);
    // Numeric score and taskId become text, and the T in the time becomes a space.
    QCOMPARE(s.score(), QStringLiteral("5"));
    QCOMPARE(s.time(), QStringLiteral("2016-05-01 10:00:00"));
    QCOMPARE(s.taskId(), QStringLiteral("9"));
    QCOMPARE(s.reason(), QStringLiteral("r"));

    // Unlike the other models, text that is not JSON gives no error flag, no paging and an empty
    // list here.
    list = VRDParser::parserPersonScoreList(QString::fromLatin1(notJson));
    QVERIFY(!list->hasError());
    QVERIFY(!list->pageInfo());
    QVERIFY(list->seniorityArr().isEmpty());

    // A null or undefined value gives no entry.
    QVERIFY(!VRDParser::parserSeniority(QJsonValue::Null));
    QVERIFY(!VRDParser::parserSeniority(QJsonValue::Undefined));
}

void tst_Parser::profitAndExtractLists()
{
    // One reply goes to both the profit parser and the extract parser, and each takes its own
    // fields from the same element.
    const QString good = QStringLiteral(
        R"({"hasError":false,"list":[{"money":"3.25","personInProjectId":55,"time":"t","projectName":"p",)"
        R"("status":"2","createTime":"c","id":901},null]})");
    const auto profit = VRDParser::parserProfitListModel(good);
    QCOMPARE(profit->profitItemArr().size(), 1);
    // The text "3.25" gives 3.25, which a float holds exactly, and the numeric personInProjectId
    // becomes "55".
    QCOMPARE(profit->profitItemArr().at(0).money(), 3.25f);
    QCOMPARE(profit->profitItemArr().at(0).personInProjectId(), QStringLiteral("55"));
    QCOMPARE(profit->profitItemArr().at(0).projectName(), QStringLiteral("p"));
    const auto extract = VRDParser::parserExtractListModel(good);
    QCOMPARE(extract->extractItemArr().size(), 1);
    // status "2" gives 2, and recordId is read from the element's id, 901.
    QCOMPARE(extract->extractItemArr().at(0).status(), quint64(2));
    QCOMPARE(extract->extractItemArr().at(0).recordId(), QStringLiteral("901"));
    QCOMPARE(extract->extractItemArr().at(0).createTime(), QStringLiteral("c"));

    // A refusal or a failed call lists nothing.
    const QString refused = QStringLiteral(R"({"hasError":true,"list":[{"money":1}]})");
    // A refusal leaves both lists empty even though the reply carries one.
    QVERIFY(VRDParser::parserProfitListModel(refused)->profitItemArr().isEmpty());
    QVERIFY(VRDParser::parserExtractListModel(refused)->extractItemArr().isEmpty());
    const auto failed = VRDParser::parserExtractListModel(QString::fromLatin1(notJson));
    // Text that is not JSON is a network error with an empty list.
    QVERIFY(failed->networkErr());
    QVERIFY(failed->extractItemArr().isEmpty());
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_Parser)
#include "tst_parser.moc"
