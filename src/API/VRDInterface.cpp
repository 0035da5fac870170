/*
 * Provides the client's calls to the remote service as blocking functions that return the reply
 * text. Each endpoint joins a configured host with a path and builds a VRDInterface::Request
 * through makeRequest, choosing the content type, time-out, cache policy and Bearer or Basic
 * authorization. responseForRequest runs the request through runSynchronously, which drives an
 * HttpTransfer under a SyncWait until it finishes, its deadline passes or the application quits.
 * The resulting Outcome becomes either the body text or a readable error text. Multipart reports
 * go through multipartReport, which refuses the main thread and gives a pending answer a short
 * grace period when the application quits.
 */
#include "VRDInterface.h"

#include "AppConfig.h"
#include "AppDelegate.h"
#include "Dispatch.h"
#include "HVJSONKit.h"
#include "HttpTransfer.h"
#include "PlatformTexts.h"
#include "ReplyLimit.h"
#include "SyncWait.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDUserManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>


namespace {

// Token and registration requests get a shorter idle time-out than ordinary calls. deadlineMs
// doubles either value for the overall limit.
const int basicAuthTimeoutMs = 5000;
const int requestTimeoutMs = 30000;
// Below the upload loop's own wait at quit.
const int reportGraceAtQuitMs = 3000;

QString hostUrl(const char *hostKey, const QString &path)
{
    return AppConfig::instance().value(QString::fromLatin1(hostKey)) + path;
}

// A query value: printed as text, then percent-encoded so that it cannot change the address.
QString queryValue(const QVariant &v)
{
    // Example: the task id "a&b=c" becomes "a%26b%3Dc", so it stays one value instead of adding a
    // parameter. A null QVariant prints as empty text.
    return QString::fromLatin1(QUrl::toPercentEncoding(v.toString()));
}

QJsonValue textOrNull(const QString &s)
{
    // A null QString is sent as JSON null and an empty non-null one as "", so the two stay
    // distinct in the body.
    return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

QNetworkRequest baseRequest(const QString &url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    // Redirects are not followed, so a 3xx reaches the caller as its status. Cookies are neither
    // sent nor stored.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

VRDInterface::Request makeRequest(const QString &url, const QByteArray &method, const QByteArray &contentType,
                                  int timeoutMs, bool revalidate)
{
    VRDInterface::Request r;
    r.request = baseRequest(url, timeoutMs);
    r.method = method;
    r.request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // revalidate skips any cached copy. transferRequest later turns this attribute into no-cache
    // headers.
    if (revalidate)
        r.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return r;
}

void setBearer(QNetworkRequest &request, const QString &token)
{
    // An empty token adds no Authorization header, so the request goes out without one.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
}

QString currentAccessToken()
{
    const auto info = AppDelegate::shared().authorizeInfo();
    // Without authorization info the token is empty.
    return info ? info->access_token : QString();
}

QByteArray formBody(const VRDInterface::FormFields &fields)
{
    QByteArrayList pairs;
    // Keys and values are percent-encoded separately and joined with '&' in list order. For
    // example, {("username","a b"),("grant_type","password")} gives
    // "username=a%20b&grant_type=password".
    for (const auto &f : fields)
        pairs.append(QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second));
    return pairs.join('&');
}

// The body decoded by the reply's declared character set, UTF-8 when it declares none.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    // For "text/html; charset=\"GBK\"" the loop takes the text after the 8 characters of
    // "charset=", strips the quotes and decodes with GBK. If several parameters are present, the
    // last one wins. A name the decoder does not know falls back to UTF-8.
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// The result of one transfer. A cancelled request keeps status 0, and a failed transport keeps an
// empty body.
struct Outcome
{
    int status = 0;
    bool transportFailed = false;
    QString errorText;
    QByteArray body;
    QByteArray contentType;
};

// A failure below HTTP (connection, time-out, a reply past its bounds), or one with no reply
// at all: nothing of the body is read.
Outcome outcomeOf(HttpTransfer &transfer)
{
    Outcome o;
    o.status = transfer.statusCode();
    o.transportFailed = transfer.error() != QNetworkReply::NoError;
    o.errorText = transfer.errorString();
    o.body = o.transportFailed ? QByteArray() : transfer.takeBody();
    o.contentType = transfer.rawHeader("Content-Type");
    return o;
}

// The request as the transfer sends it: the header fields set on it, and what Qt added for
// its attributes.
HttpTransfer::Request transferRequest(const QNetworkRequest &request, const QByteArray &method,
                                      const ReplyLimit::Bounds &bounds)
{
    HttpTransfer::Request t;
    t.url = request.url();
    t.method = method;
    for (const QByteArray &name : request.rawHeaderList())
        t.headers.append({name, request.rawHeader(name)});
    const auto load = request.attribute(QNetworkRequest::CacheLoadControlAttribute);
    if (load.isValid() && load.toInt() == QNetworkRequest::AlwaysNetwork && !request.hasRawHeader("Cache-Control")) {
        t.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
        t.headers.append(qMakePair(QByteArray("Pragma"), QByteArray("no-cache")));
    }
    t.bounds = bounds;
    // The request's transfer time-out becomes the transfer's idle limit.
    t.idleTimeoutMs = request.transferTimeout();
    return t;
}

// The time-out only catches a peer that goes quiet; one that keeps sending a byte now and then
// is cut off by this overall limit.
int deadlineMs(const QNetworkRequest &request)
{
    // Example: a 5000 ms request gets 10000 ms overall and a 30000 ms one gets 60000 ms. A request
    // with no time-out falls back to 30000, giving 60000.
    const int idle = request.transferTimeout() > 0 ? request.transferTimeout() : requestTimeoutMs;
    return 2 * idle;
}

Outcome cancelled(SyncWait::Result why)
{
    Outcome o;
    o.transportFailed = true;
    // A deadline gives the platform's time-out text. A quit gives Qt's own "Operation canceled",
    // translated in the QNetworkReply context.
    o.errorText = why == SyncWait::TimedOut ? PlatformTexts::timedOut()
                                            : QCoreApplication::translate("QNetworkReply", "Operation canceled");
    return o;
}

Outcome runSynchronously(const VRDInterface::Request &request)
{
    // A request still queued when the application quits goes nowhere.
    if (SyncWait::applicationQuitting())
        return cancelled(SyncWait::Quit);
    // Any method other than POST is sent as GET, only POST carries the body, and
    // ReplyLimit::apiJson bounds the reply.
    HttpTransfer::Request r = transferRequest(request.request, request.method == "POST" ? "POST" : "GET",
                                              ReplyLimit::apiJson());
    if (request.method == "POST")
        r.body = request.body;
    HttpTransfer transfer(std::move(r));
    // The slot holds its own reference, so the SyncWait outlives this local even though transfer,
    // declared earlier, is destroyed after it.
    auto finished = std::make_shared<SyncWait>();
    QObject::connect(&transfer, &HttpTransfer::finished, [finished] { finished->finish(); });
    transfer.start();
    // The deadline or the application's quit ends the wait: the request is then cancelled, a
    // failure below HTTP.
    const SyncWait::Result result = finished->wait(deadlineMs(request.request), QEventLoop::ExcludeUserInputEvents);
    if (result != SyncWait::Finished) {
        // The transfer is aborted before it is destroyed at the end of this scope.
        transfer.abort();
        return cancelled(result);
    }
    return outcomeOf(transfer);
}

QString loggableUrl(const QNetworkRequest &request)
{
    // User info and the query are dropped from logged addresses, so credentials and values such as
    // task ids or invite codes stay out of the log.
    return request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

QString statusText(int status)
{
    // The text is chosen by status class and the number is filled in, so 404 gives the
    // client-error text with 404. A 2xx status, or anything below 100 including 0, gives an empty
    // string.
    const char *format = nullptr;
    if (status >= 100 && status < 200)
        format = "服务器消息(%1)";
    else if (status >= 300 && status < 400)
        format = "请求重定向(%1)";
    else if (status >= 400 && status < 500)
        format = "请求发生错误(%1)";
    else if (status >= 500)
        format = "服务器错误(%1)";
    return format ? QCoreApplication::translate("VRDInterface", format).arg(status) : QString();
}

// The owner of a captured file is the user id before the first "_" of its name; a blob's
// address carries the name escaped.
QString ownerIdOf(const QString &fileName)
{
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const QString owner = last.section(QLatin1Char('_'), 0, 0);
    return fileName.contains(QLatin1String("://")) ? QUrl::fromPercentEncoding(owner.toUtf8()) : owner;
}

// The stored token of an account, not the current login's.
QString storedAccessToken(const QString &userId)
{
    // A person the user manager does not know yields an empty token, and setBearer then sends no
    // Authorization header.
    const auto user = VRDUserManager::sharedManager().personWithId(userId);
    return user ? user->accessToken : QString();
}

struct ClientFacts
{
    QString productVersion, channelNo, deviceSerial, deviceType, osVersion;
};

ClientFacts clientFacts()
{
    return {VRDHelper::releaseVersion(), VRDHelper::channelId(), VRDHelper::deviceUUID(), VRDHelper::deviceType(),
            VRDHelper::osVersion()};
}

// Every reply of the service is a JSON object or array. Anything else (a portal's sign-in page,
// a proxy's words) is no message of the service's for the worker.
bool startsAsJson(const QString &text)
{
    for (const QChar c : text) {
        // Whitespace and a byte-order mark before the first character are skipped. Empty or blank
        // text counts as not JSON.
        if (c.isSpace() || c == QChar(0xfeff))
            continue;
        return c == QLatin1Char('{') || c == QLatin1Char('[');
    }
    return false;
}

bool isJsonContentType(const QByteArray &contentType)
{
    // Only the media type before any ';' is compared, case-insensitively. "Application/JSON;
    // charset=utf-8" passes and "text/plain" does not. A missing header gives an empty type, which
    // fails.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type == "text/javascript";
}

} // namespace

// ---- request layer ----

QString VRDInterface::basicAuthorizationCode()
{
    const AppConfig &config = AppConfig::instance();
    const QString pair = config.value(QStringLiteral("secrets.client_id")) + QLatin1Char(':')
        + config.value(QStringLiteral("secrets.client_secret"));
    // Base64 of the UTF-8 text "client_id:client_secret", as HTTP Basic uses it. For example,
    // "app:s" becomes "YXBwOnM=".
    return QString::fromLatin1(pair.toUtf8().toBase64());
}

QString VRDInterface::requestGet(const QString &url)
{
    // An unauthenticated GET that always skips the cache. The form content type is sent even
    // though there is no body.
    return responseForRequest(makeRequest(url, "GET", "application/x-www-form-urlencoded", requestTimeoutMs, true));
}

QString VRDInterface::requestGetWithAccess(const QString &url)
{
    // Authenticated GETs keep Qt's default cache control because revalidate is false.
    Request r = makeRequest(url, "GET", "application/x-www-form-urlencoded", requestTimeoutMs, false);
    setBearer(r.request, currentAccessToken());
    return responseForRequest(r);
}

QString VRDInterface::requestPost(const QString &url, const QJsonObject &data)
{
    // The same as requestFormPost except that it skips the cache.
    Request r = makeRequest(url, "POST", "application/json", requestTimeoutMs, true);
    r.body = HVJSONKit::hv_JSONData(data);
    return responseForRequest(r);
}

QString VRDInterface::requestFormPost(const QString &url, const QJsonObject &data)
{
    // The body is JSON, as in requestPost; only the cache setting differs.
    Request r = makeRequest(url, "POST", "application/json", requestTimeoutMs, false);
    r.body = HVJSONKit::hv_JSONData(data);
    return responseForRequest(r);
}

QString VRDInterface::requestFormPostWithAccess(const QString &url, const QJsonObject &data)
{
    Request r = makeRequest(url, "POST", "application/json", requestTimeoutMs, false);
    setBearer(r.request, currentAccessToken());
    r.body = HVJSONKit::hv_JSONData(data);
    return responseForRequest(r);
}

QString VRDInterface::requestFormPostWithBasicAuth(const QString &url, const FormFields &data, bool checkStatusCode)
{
    // Uses the 5000 ms idle time-out, a URL-encoded form body and the client's Basic credentials.
    Request r = makeRequest(url, "POST", "application/x-www-form-urlencoded", basicAuthTimeoutMs, false);
    r.request.setRawHeader("Authorization", "Basic " + basicAuthorizationCode().toLatin1());
    r.body = formBody(data);
    return responseForRequest(r, checkStatusCode);
}

QString VRDInterface::responseForRequest(const Request &request, bool checkStatusCode)
{
    // The checks run in order: first a non-2xx status when checking is on (status 0 falls
    // through), then a transport failure, then whether the decoded text starts like JSON. Each
    // failure is logged and returns a readable text instead of JSON, so callers tell the two apart
    // by parsing.
    const Outcome o = runSynchronously(request);
    // Example: 503 gives the server-error text with 503, while a time-out has status 0 and reaches
    // the transport branch instead.
    if (checkStatusCode && (o.status < 200 || o.status >= 300) && o.status != 0) {
        VRDLogWarn(QStringLiteral("%1 %2: status %3")
                       .arg(QString::fromLatin1(request.method), loggableUrl(request.request))
                       .arg(o.status));
        return statusText(o.status);
    }
    if (o.transportFailed) {
        VRDLogWarn(QStringLiteral("%1 %2: %3")
                       .arg(QString::fromLatin1(request.method), loggableUrl(request.request), o.errorText));
        return o.errorText;
    }
    const QString text = decodeBody(o.body, o.contentType);
    // A 200 sign-in page from a portal or a proxy's message ends here and is logged with an
    // excerpt of its text.
    if (!startsAsJson(text)) {
        VRDLogWarn(QStringLiteral("%1 %2: status %3, a reply that is not JSON (%4): %5")
                       .arg(QString::fromLatin1(request.method), loggableUrl(request.request))
                       .arg(o.status)
                       .arg(QString::fromLatin1(o.contentType), ReplyLimit::excerpt(text)));
        return PlatformTexts::unrecognizedReply();
    }
    return text;
}

// ---- endpoints ----

QString VRDInterface::getBanner()
{
    return requestGet(hostUrl("hosts.web", QStringLiteral("banner.json")));
}

QString VRDInterface::getAuthorize(const QString &user, const QString &password)
{
    // Status check off: an OAuth refusal (400/401) reaches the login as its JSON body.
    return requestFormPostWithBasicAuth(hostUrl("hosts.auth", QStringLiteral("oauth/token")),
                                        {{QStringLiteral("username"), user},
                                         {QStringLiteral("password"), password},
                                         {QStringLiteral("grant_type"), QStringLiteral("password")}},
                                        false);
}

QString VRDInterface::getAuthorizeWithToken(const QString &refreshToken)
{
    const AppConfig &config = AppConfig::instance();
    // Unlike the password grant, this keeps the status check on, so a refused refresh token comes
    // back as a status text rather than the OAuth JSON. The client id and secret go both in the
    // Basic header and in the form.
    return requestFormPostWithBasicAuth(hostUrl("hosts.auth", QStringLiteral("oauth/token")),
                                        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                         {QStringLiteral("refresh_token"), refreshToken},
                                         {QStringLiteral("client_id"), config.value(QStringLiteral("secrets.client_id"))},
                                         {QStringLiteral("client_secret"),
                                          config.value(QStringLiteral("secrets.client_secret"))}});
}

QString VRDInterface::thirdPartyLogin(qint64 type, const QString &openId, const QString &nickname,
                                      const QString &avatar, qint64 gender)
{
    // A gender of 0 or 1 picks the first or second text, and any other value picks the third.
    const QString genderText = gender == 0 ? QStringLiteral("男")
                                           : (gender == 1 ? QStringLiteral("女") : QStringLiteral("未知"));
    // A JSON post without authorization that skips the cache.
    return requestPost(hostUrl("hosts.auth", QStringLiteral("api/account/login_by_thirdParty_account")),
                       QJsonObject{{"type", type},
                                   {"openId", textOrNull(openId)},
                                   {"nickname", textOrNull(nickname)},
                                   {"avatar", textOrNull(avatar)},
                                   {"gender", genderText}});
}

QString VRDInterface::getConfiguration()
{
    // Built without makeRequest, so it has no content type and the default cache control. It also
    // bypasses responseForRequest, so a transport failure or any status other than 200, including
    // other 2xx, gives the literal "error".
    QNetworkRequest request = baseRequest(hostUrl("hosts.api", QStringLiteral("api/configuration")), requestTimeoutMs);
    Request r;
    r.request = request;
    r.method = "GET";
    const Outcome o = runSynchronously(r);
    if (o.transportFailed || o.status != 200) {
        VRDLogError(QStringLiteral("configuration fetch failed: %1")
                        .arg(o.transportFailed ? o.errorText : QStringLiteral("status %1").arg(o.status)));
        return QStringLiteral("error");
    }
    // A captive portal answers 200 with a page of its own: that is no configuration either.
    if (HVJSONKit::hv_objectFromJSONData(o.body).isUndefined()) {
        VRDLogError(QStringLiteral("configuration fetch failed: the reply is not JSON"));
        return QStringLiteral("error");
    }
    // The body is decoded as UTF-8 whatever charset the reply declares.
    return QString::fromUtf8(o.body);
}

QString VRDInterface::taskList(const QVariant &page, const QVariant &pageSize, const QVariant &type)
{
    // Each value is percent-encoded before substitution. Because arg fills %1 to %3 in one pass, a
    // value containing "%2" is not substituted again.
    return requestGet(hostUrl("hosts.api", QStringLiteral("api/task/list?pageNumber=%1&pageSize=%2&type=%3")
                                               .arg(queryValue(page), queryValue(pageSize), queryValue(type))));
}

QString VRDInterface::taskInfo(const QString &taskId)
{
    return requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/task/get?id=") + queryValue(taskId)));
}

QString VRDInterface::taskSeriesNumber(const QString &taskId, const QString &inviteCode)
{
    QString path = QStringLiteral("api/task/seriesNumber?id=") + queryValue(taskId);
    // The invite code is left out only when it is null; an empty string still sends
    // "&inviteCode=".
    if (!inviteCode.isNull())
        path += QStringLiteral("&inviteCode=") + queryValue(inviteCode);
    return requestGetWithAccess(hostUrl("hosts.api", path));
}

QString VRDInterface::taskClaim(const QString &taskId)
{
    return requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/task/claim?id=") + queryValue(taskId)));
}

QString VRDInterface::metadataGet(const QString &taskId)
{
    return requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/metadata/get?id=") + queryValue(taskId)));
}

QString VRDInterface::personGet()
{
    return requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/person/get")));
}

VRDErrorInfo VRDInterface::taskComplete(const QString &taskId)
{
    // VRDErrorInfo receives whatever text came back, including the error texts from
    // responseForRequest.
    return VRDErrorInfo(
        requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/task/complete?id=") + queryValue(taskId))));
}

VRDErrorInfo VRDInterface::userGetVerifyCode(qint32 type, const QString &account)
{
    // The captcha sid comes from the app configuration, and the post carries no authorization.
    return VRDErrorInfo(requestFormPost(
        hostUrl("hosts.auth", QStringLiteral("api/captcha/send")),
        QJsonObject{{"type", type},
                    {"recipient", textOrNull(account)},
                    {"sid", AppConfig::instance().value(QStringLiteral("secrets.captcha_sid"))}}));
}

VRDErrorInfo VRDInterface::captchaVerify(const QString &recipient, const QString &code, qint32 type)
{
    return VRDErrorInfo(requestFormPost(
        hostUrl("hosts.auth", QStringLiteral("api/captcha/verify")),
        QJsonObject{{"type", type}, {"recipient", textOrNull(recipient)}, {"code", textOrNull(code)}}));
}

VRDErrorInfo VRDInterface::bindTelephone(const QString &phone, const QString &code, const QString &account)
{
    return VRDErrorInfo(requestFormPostWithAccess(
        hostUrl("hosts.auth", QStringLiteral("api/user/changePhone")),
        QJsonObject{{"account", textOrNull(account)}, {"phoneNumber", textOrNull(phone)}, {"code", textOrNull(code)}}));
}

VRDErrorInfo VRDInterface::accountRegister(const QString &account, const QString &password, const QString &email)
{
    // Goes through the Basic-auth form path with the status check on, and personfrom is always
    // "mobile".
    return VRDErrorInfo(requestFormPostWithBasicAuth(hostUrl("hosts.auth", QStringLiteral("api/account/register")),
                                                     {{QStringLiteral("account"), account},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("email"), email},
                                                      {QStringLiteral("personfrom"), QStringLiteral("mobile")}}));
}

VRDErrorInfo VRDInterface::changeAccount(const QString &account, const QString &oldPassword,
                                         const QString &newPassword)
{
    return VRDErrorInfo(requestFormPostWithAccess(hostUrl("hosts.auth", QStringLiteral("api/account/change")),
                                                  QJsonObject{{"account", textOrNull(account)},
                                                              {"oldPassword", textOrNull(oldPassword)},
                                                              {"newPassword", textOrNull(newPassword)}}));
}

QString VRDInterface::moneyGet()
{
    return requestGetWithAccess(hostUrl("hosts.api", QStringLiteral("api/money/get")));
}

QString VRDInterface::taskListMy(const QVariant &taskState)
{
    return requestGetWithAccess(
        hostUrl("hosts.api", QStringLiteral("api/task/list/my?taskState=") + queryValue(taskState)));
}

VRDErrorInfo VRDInterface::saveAvatar(const QString &account, const QByteArray &imageData)
{
    // The image bytes travel base64-encoded inside the JSON body.
    return VRDErrorInfo(requestFormPostWithAccess(
        hostUrl("hosts.auth", QStringLiteral("api/user/saveAvatar")),
        QJsonObject{{"account", textOrNull(account)}, {"avatar", QString::fromLatin1(imageData.toBase64())}}));
}

VRDErrorInfo VRDInterface::savePersonCardInfo(const QString &alipayNumber, const QString &idCardNumber,
                                              const QString &realName)
{
    return VRDErrorInfo(requestFormPostWithAccess(hostUrl("hosts.api", QStringLiteral("api/person/saveCardInfo")),
                                                  QJsonObject{{"alipayNumber", textOrNull(alipayNumber)},
                                                              {"idCardNumber", textOrNull(idCardNumber)},
                                                              {"realName", textOrNull(realName)}}));
}

VRDErrorInfo VRDInterface::savePersonInfo(const QString &nickName, const QString &location, const QString &gender)
{
    return VRDErrorInfo(requestFormPostWithAccess(
        hostUrl("hosts.api", QStringLiteral("api/person/savePerson")),
        QJsonObject{{"nickName", textOrNull(nickName)}, {"location", textOrNull(location)}, {"gender", textOrNull(gender)}}));
}

VRDErrorInfo VRDInterface::withdrawMoney(float amount)
{
    // At most three decimals: 12.3456 goes out as 12.346, 10 as 10.
    const double money = QString::asprintf("%.3f", double(amount)).toDouble();
    return VRDErrorInfo(requestFormPostWithAccess(hostUrl("hosts.api", QStringLiteral("api/money/withdrawals")),
                                                  QJsonObject{{"money", money}}));
}

VRDErrorInfo VRDInterface::submitFeedback(const QString &contact, const QString &content)
{
    return VRDErrorInfo(requestFormPost(hostUrl("hosts.api", QStringLiteral("api/utils/feedback")),
                                        QJsonObject{{"number", textOrNull(contact)}, {"content", textOrNull(content)}}));
}

VRDErrorInfo VRDInterface::saveClient(const QString &remark, qint32 activeType, const QDateTime &activeTime)
{
    const ClientFacts facts = clientFacts();
    // activeTime is written in its own time spec, to whole seconds.
    const QJsonObject report{
        {"productCode", QStringLiteral("云穗集_ios")},
        {"productVersion", facts.productVersion},
        {"channelNo", facts.channelNo},
        {"activeType", activeType},
        {"deviceSerial", facts.deviceSerial},
        {"deviceType", facts.deviceType},
        {"osVersion", facts.osVersion},
        {"activeTime", activeTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {"remark", textOrNull(remark)},
    };
    return VRDErrorInfo(requestFormPost(hostUrl("hosts.api", QStringLiteral("api/person/saveClient")), report));
}

// ---- multipart report ----

QString VRDInterface::sourcePost2(const QString &descriptionJson, const QString &filePath, QString *error,
                                  bool *answerUnknown, bool *tokenRefused)
{
    // The file path also serves as the name whose prefix picks the account token.
    return multipartReport(descriptionJson.toUtf8(), filePath, filePath, error, answerUnknown, tokenRefused);
}

QString VRDInterface::sourcePostCloud(const QJsonObject &record, QString *error, bool *answerUnknown,
                                      bool *tokenRefused)
{
    // Only the JSON part is sent, but the record's file_name still chooses whose stored token
    // authorizes the report.
    return multipartReport(HVJSONKit::hv_JSONData(record), QString(),
                           record.value(QStringLiteral("file_name")).toString(), error, answerUnknown, tokenRefused);
}

QString VRDInterface::multipartReport(const QByteArray &json, const QString &filePath, const QString &ownerFileName,
                                      QString *error, bool *answerUnknown, bool *tokenRefused)
{
    // Each out-parameter is optional, and any one given is reset, so a success leaves them
    // cleared.
    if (error)
        error->clear();
    if (answerUnknown)
        *answerUnknown = false;
    if (tokenRefused)
        *tokenRefused = false;
    // Each failure is logged, copied to *error when given, and returns the literal "error".
    const auto fail = [error](const QString &text) {
        VRDLogError(QStringLiteral("upload report failed: %1").arg(text));
        if (error)
            *error = text;
        return QStringLiteral("error");
    };
    // A call from the main thread is refused before anything is sent.
    if (Dispatch::isMainThread())
        return fail(QStringLiteral("the upload report must not be sent from the main thread"));
    if (SyncWait::applicationQuitting())
        return fail(QStringLiteral("not sent: the application is quitting"));

    // Sent and answered on this thread, so that the answer still comes while the main
    // thread is ending the application.
    QNetworkRequest request = baseRequest(hostUrl("hosts.api", QStringLiteral("api/source/post2")), requestTimeoutMs);
    // The token is the stored one of the file's owner, not the current login's, so a report goes
    // out under the account that captured it.
    setBearer(request, storedAccessToken(ownerIdOf(ownerFileName)));
    // ReplyLimit::report bounds the answer instead of apiJson.
    HttpTransfer::Request r = transferRequest(request, "POST", ReplyLimit::report());
    HttpTransfer::Part jsonPart;
    jsonPart.name = "json";
    jsonPart.hasFileName = true;
    jsonPart.contentType = "application/json";
    jsonPart.data = json;
    r.parts.append(jsonPart);
    if (!filePath.isEmpty()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        const QString name = QFileInfo(filePath).fileName();
        HttpTransfer::Part filePart;
        filePart.name = "file";
        filePart.fileName = name.toUtf8();
        filePart.hasFileName = true;
        // The MIME type comes from the extension alone, so ".png" gives image/png; the content is
        // not examined.
        filePart.contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toUtf8();
        // The transfer reads the file from this path itself, and the QFile opened above only
        // checks that it can be read.
        filePart.filePath = filePath;
        r.parts.append(filePart);
    }
    HttpTransfer transfer(std::move(r));
    auto done = std::make_shared<SyncWait>();
    QObject::connect(&transfer, &HttpTransfer::finished, [done] { done->finish(); });
    transfer.start();

    bool quitting = false;
    // The wait has no deadline, so anything other than Finished means the application began
    // quitting. isFinished is checked as well because the transfer may have ended at that very
    // moment.
    if (done->wait(-1, QEventLoop::ExcludeUserInputEvents) != SyncWait::Finished && !transfer.isFinished()) {
        // The service may hold the report already: its answer gets a short time before the
        // process ends, so that a report accepted meanwhile is not sent again.
        quitting = true;
        QEventLoop grace;
        QObject::connect(&transfer, &HttpTransfer::finished, &grace, &QEventLoop::quit);
        // The grace loop ends when the transfer finishes or after 3000 ms, whichever comes first.
        QTimer::singleShot(reportGraceAtQuitMs, &grace, &QEventLoop::quit);
        grace.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A transfer still running after the grace is aborted, and answerUnknown tells the caller the
    // service may or may not hold the report.
    if (!transfer.isFinished()) {
        transfer.abort();
        if (answerUnknown)
            *answerUnknown = true;
        return fail(QStringLiteral("no answer before the application quit"));
    }
    const Outcome o = outcomeOf(transfer);
    // A transport failure also leaves the outcome unknown, since the request may have reached the
    // service.
    if (o.transportFailed) {
        if (answerUnknown)
            *answerUnknown = true;
        return fail(quitting ? QStringLiteral("no answer before the application quit") : o.errorText);
    }
    // A 401 flags the refused token for the caller but then fails like any other non-2xx status.
    if (o.status == 401 && tokenRefused)
        *tokenRefused = true;
    if (o.status < 200 || o.status >= 300)
        return fail(QStringLiteral("Request failed: status %1").arg(o.status));
    // Unlike responseForRequest, a report's reply has to declare a JSON content type and parse as
    // JSON. Any charset in that type is then used to decode it.
    if (!isJsonContentType(o.contentType))
        return fail(QStringLiteral("Request failed: unacceptable content-type: %1").arg(QString::fromLatin1(o.contentType)));
    if (HVJSONKit::hv_objectFromJSONData(o.body).isUndefined())
        return fail(QStringLiteral("Request failed: the reply is not JSON"));
    return decodeBody(o.body, o.contentType);
}
