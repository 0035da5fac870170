#pragma once

#include "VRDErrorInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QVariant>

// The client's only way to the service's REST interface. Every call runs synchronously on the
// calling thread and returns the reply as text (or as an envelope for the calls that only
// succeed or fail). It holds no state: create one per call. A call waits for the network:
// screens make it through VRDRequestRunner, never on the main thread. It ends when the peer is
// quiet for the request's time-out, or at the latest after twice that time; a reply larger than
// its kind's bound (ReplyLimit) ends as soon as it passes it, as a failure of the transfer.
class VRDInterface
{
public:
    // One request as the request layer builds it.
    struct Request
    {
        QNetworkRequest request;
        QByteArray method;
        QByteArray body;
    };
    // Form fields in the order they are sent.
    using FormFields = QList<QPair<QString, QString>>;

    // Web host.
    QString getBanner();

    // Authorization server.
    QString getAuthorize(const QString &user, const QString &password);
    QString getAuthorizeWithToken(const QString &refreshToken);
    // A null QString among the texts is sent as JSON null.
    QString thirdPartyLogin(qint64 type, const QString &openId, const QString &nickname, const QString &avatar,
                            qint64 gender);
    VRDErrorInfo userGetVerifyCode(qint32 type, const QString &account);
    VRDErrorInfo captchaVerify(const QString &recipient, const QString &code, qint32 type);
    VRDErrorInfo bindTelephone(const QString &phone, const QString &code, const QString &account);
    VRDErrorInfo accountRegister(const QString &account, const QString &password, const QString &email);
    VRDErrorInfo changeAccount(const QString &account, const QString &oldPassword, const QString &newPassword);
    VRDErrorInfo saveAvatar(const QString &account, const QByteArray &imageData);

    // API server. Query values are printed as text.
    // The configuration text, or "error" for any failure.
    QString getConfiguration();
    QString taskList(const QVariant &page, const QVariant &pageSize, const QVariant &type);
    QString taskInfo(const QString &taskId);
    // A null inviteCode sends no "inviteCode".
    QString taskSeriesNumber(const QString &taskId, const QString &inviteCode);
    QString taskClaim(const QString &taskId);
    QString metadataGet(const QString &taskId);
    QString personGet();
    VRDErrorInfo taskComplete(const QString &taskId);
    QString moneyGet();
    QString taskListMy(const QVariant &taskState);
    VRDErrorInfo savePersonCardInfo(const QString &alipayNumber, const QString &idCardNumber, const QString &realName);
    // A null QString is sent as JSON null.
    VRDErrorInfo savePersonInfo(const QString &nickName, const QString &location, const QString &gender);
    VRDErrorInfo withdrawMoney(float amount);
    VRDErrorInfo submitFeedback(const QString &contact, const QString &content);
    VRDErrorInfo saveClient(const QString &remark, qint32 activeType, const QDateTime &activeTime);

    // The multipart upload report, sent with the stored token of the file's owner. They block
    // the calling thread until the answer, so they refuse to run on the main one. Once the
    // application quits, a report under way still gets a few seconds for its answer.
    // The reply text, or "error" with the failure's text in *error; *answerUnknown tells a
    // report that may have reached the service without an answer (cut, timed out, quit);
    // *tokenRefused one the service refused for the token it went with (401).
    QString sourcePost2(const QString &descriptionJson, const QString &filePath, QString *error = nullptr,
                        bool *answerUnknown = nullptr, bool *tokenRefused = nullptr);
    QString sourcePostCloud(const QJsonObject &record, QString *error = nullptr, bool *answerUnknown = nullptr,
                            bool *tokenRefused = nullptr);

    // The request layer.
    static QString basicAuthorizationCode();
    QString requestGet(const QString &url);
    QString requestGetWithAccess(const QString &url);
    QString requestPost(const QString &url, const QJsonObject &data);
    QString requestFormPost(const QString &url, const QJsonObject &data);
    QString requestFormPostWithAccess(const QString &url, const QJsonObject &data);
    QString requestFormPostWithBasicAuth(const QString &url, const FormFields &data, bool checkStatusCode = true);
    // Runs the request on this thread: the body as text, a status text, or the transport
    // failure's text.
    QString responseForRequest(const Request &request, bool checkStatusCode = true);

private:
    QString multipartReport(const QByteArray &json, const QString &filePath, const QString &ownerFileName,
                            QString *error, bool *answerUnknown, bool *tokenRefused);
};
