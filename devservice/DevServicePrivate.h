#pragma once

#include "DevService.h"
#include "DevStore.h"

#include <httplib.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QMutex>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// What an endpoint answers before the switches apply.
struct DevReply
{
    int status = 200;
    QByteArray body;
    std::string contentType = "application/json;charset=utf-8";

    static DevReply json(const QJsonObject &object, int status = 200);
    static DevReply json(const QJsonArray &array);
    // The service's way to say no: 200 with "hasError" true.
    static DevReply refusal(const QString &description, int errorCode = 1);
    static DevReply ok(QJsonObject extra = QJsonObject());
    // OAuth errors and missing tokens: a real status with {"error": …}.
    static DevReply oauthError(int status, const QString &error, const QString &description);
};

struct DevService::Private
{
    using Handler = std::function<DevReply(const httplib::Request &)>;

    httplib::Server server;
    std::thread thread;
    int port = 0;
    QString dataDir;
    std::unique_ptr<QTemporaryDir> tempDir;
    DevStore store;

    mutable QMutex mutex; // guards the fields below
    QList<ReceivedRequest> received;
    QHash<QString, Switch> switches;
    QHash<QString, qint64> endlessSent;
    int endlessOpen = 0;
    double withdrawalQuota = 10;
    QSet<QString> lockedAccounts;
    bool maintenance = false;
    QString clientSecret; // empty: the app's setting
    QString storageName = QStringLiteral("devstoreaccount1");
    QString storageKey = QStringLiteral(
        "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==");

    // Lets delayed answers end early when the service stops.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    bool stopping = false;

    // Registers an endpoint: the request is recorded, the endpoint's switches applied.
    void route(const char *method, const QString &path, Handler handler);
    // An endpoint for a logged-in user: 401 without a valid Bearer token.
    using AccountHandler = std::function<DevReply(const httplib::Request &, qint64 accountId)>;
    void routeForAccount(const char *method, const QString &path, AccountHandler handler);
    void record(const httplib::Request &req);
    void answer(const QString &path, const DevReply &reply, httplib::Response &res);
    void answerEndlessly(const QString &path, const Switch &sw, httplib::Response &res);
    // Waits the time unless the service stops first; true when it stops.
    bool pauseUnlessStopped(int ms);

    void setUpRoutes();
    void seed();

    // The account id behind the request's Bearer token, 0 when none.
    qint64 bearerAccount(const httplib::Request &req);
    qint64 accountId(const QString &account);
    QString newToken(qint64 accountId, const char *kind);
    QJsonObject tokenReply(qint64 accountId);
    QString configurationAzureKey() const;
    QString registeredClientSecret() const;
    static QString passwordHash(const QString &account, const QString &password);
};

namespace DevUtil {
QString param(const httplib::Request &req, const char *name);
// The JSON object of the body; an empty object when the body is not one.
QJsonObject jsonBody(const httplib::Request &req);
QString text(const QJsonObject &o, const char *key);
} // namespace DevUtil
