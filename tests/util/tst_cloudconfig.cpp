/*
 * Checks how VRDCloudConfig reads a JSON configuration reply. The withdrawal quota is taken
 * leniently from text, numbers or booleans, and falls back to 5 when the value or the whole reply
 * is unusable. The "azure_key" field is Base64-decoded, deciphered with the configuration key and
 * split on bars into an account name and an access key. The helpers azureKey and reply build such
 * replies the same way. The tests also cover setting the configuration key through the
 * environment, the caching of the parsed parts and the one-line description.
 */
#include "AppConfig.h"
#include "TestSupport.h"
#include "VRDCloudConfig.h"
#include "VRDHelper.h"

#include <QJsonObject>
#include <QTest>

// The "azure_key" of a configuration reply: the text enciphered with the configuration key.
static QString azureKey(const QString &plain, const QString &configKey = "quorbelindaspe59")
{
    // The key must be one that encryptContent accepts, since value() takes its result unchecked.
    // The crypto tests show that a key as short as "short" makes it return nothing. Every key used
    // in this file has 16 characters.
    return VRDHelper::encodeByBase64StringWithData(
        VRDHelper::encryptContent(plain.toUtf8(), configKey.toUtf8()).value());
}

// The quota is fixed at "10", which is what description() is expected to print. %1 is inserted
// raw, so a row can pass text that is not Base64 at all.
static QString reply(const QString &azure)
{
    return QStringLiteral(R"({"withdrawalQuota":"10","azure_key":"%1"})").arg(azure);
}

class TestCloudConfig : public QObject
{
    Q_OBJECT
private slots:
    // Text is read as a leading number: a leading space and trailing letters are ignored, so "
    // 20yuan" gives 20, and text with no digits gives 0. Booleans count as 1 and 0. Null, arrays,
    // objects, a missing key and a reply that is not a JSON object all give the fallback 5.
    void withdrawalQuota_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("quota");
        QTest::newRow("text 12.5") << R"({"withdrawalQuota":"12.5"})" << 12.5;
        QTest::newRow("text with tail") << R"({"withdrawalQuota":" 20yuan"})" << 20.0;
        QTest::newRow("letters") << R"({"withdrawalQuota":"abc"})" << 0.0;
        QTest::newRow("number") << R"({"withdrawalQuota":8})" << 8.0;
        // The quota passes through single precision. 3.3 becomes 3.2999999523… as a float, so the
        // expected value is double(3.3f), and a plain 3.3 would not compare equal.
        QTest::newRow("single precision") << R"({"withdrawalQuota":3.3})" << double(3.3f);
        QTest::newRow("single precision text") << R"({"withdrawalQuota":"3.3"})" << double(3.3f);
        QTest::newRow("true") << R"({"withdrawalQuota":true})" << 1.0;
        QTest::newRow("false") << R"({"withdrawalQuota":false})" << 0.0;
        QTest::newRow("null") << R"({"withdrawalQuota":null})" << 5.0;
        QTest::newRow("array") << R"({"withdrawalQuota":[1]})" << 5.0;
        QTest::newRow("object") << R"({"withdrawalQuota":{}})" << 5.0;
        QTest::newRow("absent") << R"({})" << 5.0;
        QTest::newRow("not JSON") << "<html>portal</html>" << 5.0;
        QTest::newRow("top-level array") << "[1,2]" << 5.0;
    }
    void withdrawalQuota()
    {
        QFETCH(QString, json);
        QFETCH(double, quota);
        QCOMPARE(VRDCloudConfig(json).withdrawalQuota(), quota);
    }

    void azureInfo_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("info"); // empty: nothing
        QTest::addColumn<QString>("account");  // null: nothing
        QTest::addColumn<QString>("key");
        QTest::newRow("three parts") << reply(azureKey("devstoreaccount1|Eby8vdM0==|x"))
                                     << QStringList{"devstoreaccount1", "Eby8vdM0==", "x"}
                                     << "devstoreaccount1" << "Eby8vdM0==";
        QTest::newRow("two parts") << reply(azureKey("acc|key")) << QStringList{"acc", "key"} << "acc" << "key";
        // A single part still yields azureInfo, but no account name or key: those need at least
        // two parts.
        QTest::newRow("no bar") << reply(azureKey("account-only")) << QStringList{"account-only"} << QString()
                                << QString();
        QTest::newRow("not Base64") << reply("%%%not base64") << QStringList() << QString() << QString();
        // Deciphering with the wrong key fails instead of giving garbled text, so azureInfo stays
        // empty.
        QTest::newRow("other key") << reply(azureKey("acc|key", "another-key-1234")) << QStringList() << QString()
                                   << QString();
        // Plain Base64 of "acc|key" decodes to 7 bytes. That is no multiple of 16, so deciphering
        // fails.
        QTest::newRow("not enciphered") << reply(VRDHelper::encodeByBase64StringWithString("acc|key"))
                                        << QStringList() << QString() << QString();
        QTest::newRow("number") << R"({"azure_key":5})" << QStringList() << QString() << QString();
        QTest::newRow("empty object") << "{}" << QStringList() << QString() << QString();
        QTest::newRow("not JSON") << "error page" << QStringList() << QString() << QString();
    }
    void azureInfo()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, info);
        QFETCH(QString, account);
        QFETCH(QString, key);
        TestHome home;
        VRDCloudConfig config(json);
        const auto parts = config.azureInfo();
        // azureInfo must hold a value exactly when the row lists parts.
        QCOMPARE(parts.has_value(), !info.isEmpty());
        if (parts)
            QCOMPARE(*parts, info);
        QCOMPARE(config.azureAccountName().has_value(), !account.isNull());
        // value_or turns a missing name into a null QString, which matches the null account column
        // of the rows that expect nothing.
        QCOMPARE(config.azureAccountName().value_or(QString()), account);
        QCOMPARE(config.azureAccessKey().value_or(QString()), key);
    }

    void configKeyIsASetting()
    {
        TestHome home;
        const QString json = reply(azureKey("acc|key", "0123456789abcdef"));
        // With the default configuration key, this reply cannot be read.
        QVERIFY(!VRDCloudConfig(json).azureInfo());
        qputenv("YSJ_SECRETS_CONFIG_KEY", "0123456789abcdef");
        // A new VRDCloudConfig is built after qputenv, so the check does not depend on when an
        // existing object reads the key.
        QCOMPARE(VRDCloudConfig(json).azureAccountName().value_or(QString()), QString("acc"));
        // The variable is removed so later tests see the default key again.
        qunsetenv("YSJ_SECRETS_CONFIG_KEY");
    }

    void azureInfoIsKeptOnceRead()
    {
        TestHome home;
        VRDCloudConfig config(reply(azureKey("acc|key")));
        QVERIFY(config.azureInfo());
        // Emptying the dictionary after the first read shows that the parts are cached and not
        // parsed again. setAzureInfo then replaces the cache directly.
        config.setDict(QJsonObject());
        QCOMPARE(config.azureAccessKey().value_or(QString()), QString("key"));
        config.setAzureInfo(QStringList{"a2", "k2"});
        QCOMPARE(config.azureAccountName().value_or(QString()), QString("a2"));
    }

    void description()
    {
        TestHome home;
        // The account, the access key and the quota are joined with single spaces.
        QCOMPARE(VRDCloudConfig(reply(azureKey("acc|key"))).description(), QString("acc key 10"));
        // Missing parts print as "(null)", and the quota shows its fallback of 5.
        QCOMPARE(VRDCloudConfig("{}").description(), QString("(null) (null) 5"));
    }
};

QTEST_GUILESS_MAIN(TestCloudConfig)
#include "tst_cloudconfig.moc"
