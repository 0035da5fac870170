/*
 * Checks the parts of the storage client that need no network. These are the Shared Key string
 * each request kind signs and the URL it goes to, the date header, Base64 decoding, MD5 text, the
 * error and container parsers, and the XML reader's refusal of document types. stringToSign builds
 * a request through WAAuthenticationCredential, with environment variables choosing the host. It
 * then recomputes the HMAC-SHA256 of the expected string and compares it with the Authorization
 * header. Every XML test that gets a document from WAXMLHelper::parse frees it with xmlFreeDoc.
 */
#include "AppConfig.h"
#include "TestSupport.h"
#include "WAAuthenticationCredential.h"
#include "WACloudStorageClient.h"
#include "WAContainerParser.h"
#include "WASimpleBase64.h"
#include "WAXMLHelper.h"

#include <QMessageAuthenticationCode>
#include <QTest>

// Decoded from Base64 both by the credential and by the test's own HMAC, so the two signatures
// share one key.
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

class TestCloudSigning : public QObject
{
    Q_OBJECT
private slots:
    // Each request kind of the client, signed with the current date: the Authorization header
    // must be the HMAC of exactly the expected string.
    void stringToSign_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("dataSize"); // -1: no data
        QTest::addColumn<QString>("contentType");
        // Metadata is signed as a lower-cased x-ms-meta- header: Owner becomes x-ms-meta-owner.
        QTest::addColumn<QVariantMap>("metadata");
        // Header name and value pairs; stringToSign checks each pair as a header of the request.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // DATE stands for the request's x-ms-date
        QTest::addColumn<QString>("expectedUrl");

        // With an empty base, the host is built from the account, the service type and
        // YSJ_STORAGE_DOMAIN: acct, blob, core.example.
        const QString host = "http://acct.blob.core.example/";
        const QString blobType = "x-ms-blob-type";
        // Without data, every standard header field is empty. The x-ms- headers follow sorted by
        // name, then the resource, then each query part as name:value on a line of its own.
        QTest::newRow("list containers") << "" << "?comp=list&include=metadata" << "blob" << "GET" << -1 << ""
            << QVariantMap() << QStringList{blobType, "BlockBlob"}
            << "GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:DATE\nx-ms-version:2011-08-18\n"
               "/acct/\ncomp:list\ninclude:metadata"
            << host + "?comp=list&include=metadata";
        // An empty PUT signs a content length of 0 where a GET signs nothing.
        QTest::newRow("create public container, empty PUT signs 0") << "" << "/photos?restype=container" << "blob"
            << "PUT" << 0 << "" << QVariantMap{{"Owner", "me"}}
            << QStringList{"x-ms-blob-public-access", "blob"}
            << "PUT\n\n\n0\n\n\n\n\n\n\n\n\nx-ms-blob-public-access:blob\nx-ms-date:DATE\nx-ms-meta-owner:me\n"
               "x-ms-version:2011-08-18\n/acct/photos\nrestype:container"
            << "http://acct.blob.core.example/photos?restype=container";
        // Length 5 and type audio/wav sit in their fixed fields among the empty ones.
        QTest::newRow("put blob") << "" << "/c/12_34/a.wav" << "blob" << "PUT" << 5 << "audio/wav" << QVariantMap()
            << QStringList{blobType, "BlockBlob"}
            << "PUT\n\n\n5\n\naudio/wav\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:DATE\n"
               "x-ms-version:2011-08-18\n/acct/c/12_34/a.wav"
            << "http://acct.blob.core.example/c/12_34/a.wav";
        // The signature lists blockid before comp, by name, while the URL keeps the order the
        // parts were given in.
        QTest::newRow("put block, query parts sorted") << "" << "/c/b.wav?comp=block&blockid=YmxvY2tpZA" << "blob"
            << "PUT" << 4194304 << "audio/wav" << QVariantMap() << QStringList{blobType, "BlockBlob"}
            << "PUT\n\n\n4194304\n\naudio/wav\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:DATE\n"
               "x-ms-version:2011-08-18\n/acct/c/b.wav\nblockid:YmxvY2tpZA\ncomp:block"
            << "http://acct.blob.core.example/c/b.wav?comp=block&blockid=YmxvY2tpZA";
        QTest::newRow("block list") << "" << "/c/b.wav?comp=blocklist" << "blob" << "PUT" << 60 << "" << QVariantMap()
            << QStringList()
            << "PUT\n\n\n60\n\n\n\n\n\n\n\n\nx-ms-date:DATE\nx-ms-version:2011-08-18\n/acct/c/b.wav\ncomp:blocklist"
            << "http://acct.blob.core.example/c/b.wav?comp=blocklist";
        // The service signs the path as it receives it, escapes and all.
        QTest::newRow("escaped name signs the path as sent") << "" << "/c/it%27s%20a%2Bb%23%3F%25.wav" << "blob"
            << "PUT" << 1 << "" << QVariantMap() << QStringList()
            << "PUT\n\n\n1\n\n\n\n\n\n\n\n\nx-ms-date:DATE\nx-ms-version:2011-08-18\n"
               "/acct/c/it%27s%20a%2Bb%23%3F%25.wav"
            << "http://acct.blob.core.example/c/it%27s%20a%2Bb%23%3F%25.wav";
        // ...and the query by parameter name, values decoded.
        QTest::newRow("query values signed decoded, by name") << ""
            << "/c?restype=container&comp=list&prefix=a%2Bb%26c%20%C3%A9%3D&marker=x%2Fy&maxresults=2" << "blob"
            << "GET" << -1 << "" << QVariantMap() << QStringList()
            << QString::fromUtf8("GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:DATE\nx-ms-version:2011-08-18\n/acct/c\n"
                                 "comp:list\nmarker:x/y\nmaxresults:2\nprefix:a+b&c é=\nrestype:container")
            << "http://acct.blob.core.example/c?restype=container&comp=list&prefix=a%2Bb%26c%20%C3%A9%3D&marker=x%2Fy"
               "&maxresults=2";
        QTest::newRow("queue message") << "" << "/jobs/messages" << "queue" << "POST" << 3 << "text/xml"
            << QVariantMap() << QStringList()
            << "POST\n\n\n3\n\ntext/xml\n\n\n\n\n\n\nx-ms-date:DATE\nx-ms-version:2011-08-18\n/acct/jobs/messages"
            << "http://acct.queue.core.example/jobs/messages";
        // Table requests sign a shorter form: the verb, two empty fields, the date, then the
        // resource with only its comp part. $top stays in the URL but not in the signature.
        QTest::newRow("table, comp part only") << "" << "Tables?$top=2&comp=list" << "table" << "GET" << -1 << ""
            << QVariantMap() << QStringList() << "GET\n\n\nDATE\n/acct/Tables?comp=list"
            << "http://acct.table.core.example/Tables?$top=2&comp=list";
        // With a base URL the account stays in the path, so the signed resource names it twice:
        // /acct/ for the account, then /acct/c/b.wav from the path.
        QTest::newRow("path style keeps the account in the path")
            << "http://127.0.0.1:10000/acct/" << "/c/b.wav" << "blob" << "PUT" << 2 << "" << QVariantMap()
            << QStringList{blobType, "BlockBlob"}
            << "PUT\n\n\n2\n\n\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:DATE\nx-ms-version:2011-08-18\n"
               "/acct/acct/c/b.wav"
            << "http://127.0.0.1:10000/acct/c/b.wav";
    }

    void stringToSign()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QFETCH(QString, type);
        QFETCH(QString, method);
        QFETCH(int, dataSize);
        QFETCH(QString, contentType);
        QFETCH(QVariantMap, metadata);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QFETCH(QString, expectedUrl);

        TestHome home;
        // Both variables are set for this row only: the base is unset when empty, so an earlier
        // row cannot leak into this one, and both are unset before any check can return early.
        qputenv("YSJ_STORAGE_DOMAIN", "core.example");
        if (base.isEmpty())
            qunsetenv("YSJ_STORAGE_BLOB");
        else
            qputenv("YSJ_STORAGE_BLOB", base.toUtf8());
        auto credential = WAAuthenticationCredential::credentialWithAzureServiceAccount("acct", kKey);
        // dataSize -1 means no body at all, which is not the same as an empty one.
        const std::optional<QByteArray> data =
            dataSize < 0 ? std::nullopt : std::optional<QByteArray>(QByteArray(dataSize, 'x'));
        auto request = credential->authenticatedRequestWithEndpoint(endpoint, type, method, data, contentType,
                                                                    metadata, args);
        qunsetenv("YSJ_STORAGE_DOMAIN");
        qunsetenv("YSJ_STORAGE_BLOB");
        QVERIFY(request);
        QCOMPARE(request->url().toString(QUrl::FullyEncoded), expectedUrl);
        // The date the client stamped replaces DATE in the expected string, so the check does not
        // depend on the clock.
        const QString date = QString::fromLatin1(request->valueForHTTPHeaderField("x-ms-date"));
        QVERIFY(date.endsWith(" GMT"));
        const QString toSign = expected.replace("DATE", date);
        // HMAC-SHA256 of the UTF-8 string under the decoded key, Base64-encoded, is what must
        // follow "SharedKey acct:".
        const QByteArray signature = QMessageAuthenticationCode::hash(
            toSign.toUtf8(), QByteArray::fromBase64(kKey), QCryptographicHash::Sha256).toBase64();
        QCOMPARE(request->valueForHTTPHeaderField("Authorization"), "SharedKey acct:" + signature);
        QCOMPARE(request->HTTPBody().size(), qMax(0, dataSize)); // an empty PUT sends no body
        // Only table requests go without an x-ms-version header.
        QCOMPARE(request->valueForHTTPHeaderField("x-ms-version").isEmpty(), type == "table");
        QCOMPARE(QString::fromUtf8(request->valueForHTTPHeaderField("Content-Type")), contentType);
        // Walks args in pairs; a trailing name without a value would be skipped.
        for (qsizetype i = 0; i + 1 < args.size(); i += 2)
            QCOMPARE(QString::fromUtf8(request->valueForHTTPHeaderField(args[i].toUtf8())), args[i + 1]);
        // Table requests with data must also carry a content-md5 header.
        if (type == "table" && data)
            QVERIFY(!request->valueForHTTPHeaderField("content-md5").isEmpty());
    }

    void stringToSignIsPure()
    {
        // The date is formatted in English whatever the locale.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // Day, hour, minute and second below 10 show that each field is zero-padded to two digits.
        const QDateTime when(QDate(2014, 3, 7), QTime(8, 5, 9), Qt::UTC);
        QCOMPARE(WAAuthenticationCredential::dateHeaderValue(when), QString("Fri, 07 Mar 2014 08:05:09 GMT"));
        // setDefault affects the whole process, so the C locale is put back for the tests that
        // follow.
        QLocale::setDefault(QLocale::c());
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        // Empty text is valid and decodes to no bytes.
        QTest::newRow("empty") << "" << true << QByteArray();
        // Five characters is no multiple of four, so the text is refused.
        QTest::newRow("five characters") << "QUJDR" << false << QByteArray();
        QTest::newRow("one pad gives two bytes") << "QUI=" << true << QByteArray("AB");
        QTest::newRow("two pads give one byte") << "QQ==" << true << QByteArray("A");
        // é is not ASCII.
        QTest::newRow("not ASCII") << "QUJ\u00e9" << false << QByteArray();
        QTest::newRow("outside the alphabet") << "QUJ*" << false << QByteArray();
        // A blank is refused, not read as "+".
        QTest::newRow("a blank is no plus") << "+/8 " << false << QByteArray();
        QTest::newRow("plus and slash") << "+/8=" << true << QByteArray("\xfb\xff");
        // Padding is taken only at the end: "QQ==" followed by more text is refused, though each
        // four-character group is valid alone.
        QTest::newRow("padding inside") << "QQ==QUI=" << false << QByteArray();
    }

    void base64()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        // An empty optional means refused, so has_value() is the validity.
        const auto decoded = WASimpleBase64::dataWithBase64DecodedString(text);
        QCOMPARE(decoded.has_value(), valid);
        if (valid)
            QCOMPARE(*decoded, bytes);
    }

    void md5Text()
    {
        // The digest is 32 lower-case hex characters, for empty input too.
        QCOMPARE(WACloudStorageClient::md5Content({}), QString("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(WACloudStorageClient::md5Content("abc"), QString("900150983cd24fb0d6963f7d28e17f72"));
    }

    void xmlErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("azureCode");
        // Code, Message and AuthenticationErrorDetail become the reason code, the description and
        // the failure reason.
        QTest::newRow("Error") << QByteArray("<?xml version=\"1.0\"?><Error><Code>AuthenticationFailed</Code>"
                                             "<Message>Denied</Message><AuthenticationErrorDetail>bad mac"
                                             "</AuthenticationErrorDetail></Error>")
                               << true << "Denied" << "bad mac" << "AuthenticationFailed";
        // Lower-case element names under a default namespace are read as well.
        QTest::newRow("error") << QByteArray("<error xmlns=\"http://x\"><code>Nope</code><message>m</message></error>")
                               << true << "m" << "" << "Nope";
        // An Error root is an error even without a Message, but then description, reason and
        // reason code are all empty, despite the Code X.
        QTest::newRow("no message") << QByteArray("<Error><Code>X</Code></Error>") << true << "" << "" << "";
        // Any other root is no error.
        QTest::newRow("other root") << QByteArray("<EnumerationResults/>") << false << "" << "" << "";
    }

    void xmlErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isError);
        QFETCH(QString, description);
        QFETCH(QString, reason);
        QFETCH(QString, azureCode);
        xmlDocPtr doc = WAXMLHelper::parse(body);
        QVERIFY(doc);
        // The status passed in, 403, becomes the error's code.
        const WAError error = WAXMLHelper::checkForError(doc, 403);
        xmlFreeDoc(doc);
        QCOMPARE(error.isError(), isError);
        if (isError) {
            QCOMPARE(error.code(), 403);
            QCOMPARE(error.localizedDescription(), description);
            QCOMPARE(error.localizedFailureReason(), reason);
            QCOMPARE(error.azureReasonCode(), azureCode);
        }
    }

    // Storage replies never carry a document type: one that does is refused before any of its
    // declarations is read, so no entity grows a text.
    void documentTypesRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        // 500 uses of 4096 bytes would expand to 2,048,000 characters of message text.
        const QByteArray big = QByteArray(4096, 'x');
        QByteArray uses;
        for (int i = 0; i < 500; ++i)
            uses += "&big;";
        QTest::newRow("one entity used often") << "<?xml version=\"1.0\"?><!DOCTYPE Error [<!ENTITY big \"" + big
                + "\">]><Error><Code>X</Code><Message>" + uses + "</Message></Error>";
        // Ten a's, ten of those per b, ten b's per c, and c twice: 2000 characters from a few
        // short declarations.
        QTest::newRow("nested entities")
            << QByteArray("<!DOCTYPE Error [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><Error><Message>&c;&c;</Message></Error>");
        QTest::newRow("external document type")
            << QByteArray("<!DOCTYPE Error SYSTEM \"http://127.0.0.1:1/error.dtd\">"
                          "<Error><Message>m</Message></Error>");
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE Error [<!ENTITY file SYSTEM \"file:///etc/hostname\">]>"
                          "<Error><Message>&file;</Message></Error>");
        // Even an empty document type, with nothing to expand, is refused.
        QTest::newRow("empty document type") << QByteArray("<!DOCTYPE EnumerationResults><EnumerationResults/>");
    }

    void documentTypesRefused()
    {
        QFETCH(QByteArray, body);
        xmlDocPtr doc = WAXMLHelper::parse(body);
        // A refused body gives a null document, so there is nothing to free.
        QVERIFY(!doc);
        // A reply without one is read as before.
        doc = WAXMLHelper::parse("<Error><Message>m</Message></Error>");
        QVERIFY(doc);
        QCOMPARE(WAXMLHelper::checkForError(doc, 403).localizedDescription(), QString("m"));
        xmlFreeDoc(doc);
    }

    void containerListing()
    {
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><EnumerationResults AccountName=\"http://a/\">"
            "<Containers><Container><Name>one</Name><Url>http://a/one</Url><Properties><Last-Modified>Mon"
            "</Last-Modified><Etag>0x1</Etag></Properties><Metadata><owner>me</owner></Metadata></Container>"
            "<Container><Name>two</Name><Url>http://a/two</Url></Container></Containers>"
            "<NextMarker>two-next</NextMarker></EnumerationResults>";
        xmlDocPtr doc = WAXMLHelper::parse(body);
        // Properties and Metadata each become a map keyed by element name; a container without
        // them is still listed.
        const auto containers = WAContainerParser::loadContainers(doc);
        const QString marker = WAContainerParser::retrieveMarker(doc);
        xmlFreeDoc(doc);
        QCOMPARE(containers.size(), 2);
        QCOMPARE(containers[0]->name(), QString("one"));
        QCOMPARE(containers[0]->URL(), QUrl("http://a/one"));
        QCOMPARE(containers[0]->properties().value("Etag").toString(), QString("0x1"));
        QCOMPARE(containers[0]->properties().value("Last-Modified").toString(), QString("Mon"));
        QCOMPARE(containers[0]->metadata(), (QVariantMap{{"owner", "me"}}));
        QCOMPARE(containers[1]->name(), QString("two"));
        QCOMPARE(marker, QString("two-next"));
        // A null document gives an empty list.
        QVERIFY(WAContainerParser::loadContainers(nullptr).isEmpty());
    }

    void defaultNamespaceXPath()
    {
        xmlDocPtr doc = WAXMLHelper::parse("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>1</id></entry>"
                                           "<entry><id>2</id></entry></feed>");
        QStringList ids;
        // Elements in the Atom default namespace are reached through the _default prefix; the
        // callback runs once per match in document order, giving 1 then 2.
        WAXMLHelper::performXPath("/_default:feed/_default:entry", doc,
                                  [&ids](xmlNodePtr entry) { ids << WAXMLHelper::getElementValue(entry, "id"); });
        xmlFreeDoc(doc);
        QCOMPARE(ids, (QStringList{"1", "2"}));
    }
};

QTEST_GUILESS_MAIN(TestCloudSigning)
#include "tst_cloudsigning.moc"
