// The endpoints of the four hosts and the seeded demo data.
#include "DevServicePrivate.h"

#include "AppConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace DevUtil;

namespace {

// The description sent with every 401 that routeForAccount gives when the request carries no token
// the store knows.
const char *const unauthorizedText = "Full authentication is required to access this resource";

// Built on each call: status 401 with the OAuth error code invalid_token, the form an expired or
// unknown bearer token gets.
DevReply unauthorized()
{
    return DevReply::oauthError(401, QStringLiteral("invalid_token"), QString::fromLatin1(unauthorizedText));
}

// registeredSecret: the client secret the service knows; empty → the app's own setting.
bool basicClientMatches(const httplib::Request &req, const QString &registeredSecret)
{
    const AppConfig &config = AppConfig::instance();
    // An empty registeredSecret falls back to secrets.client_secret; a non-empty one replaces it.
    // The client id always comes from the settings, read again on every call, so changed settings
    // apply to the next request.
    const QString secret = registeredSecret.isEmpty() ? config.value(QStringLiteral("secrets.client_secret"))
                                                      : registeredSecret;
    // Example: client id "app" and secret "s" give "Basic " followed by base64 of "app:s", that is
    // "Basic YXBwOnM=".
    const QByteArray expected = "Basic "
        + (config.value(QStringLiteral("secrets.client_id")) + QLatin1Char(':') + secret).toUtf8().toBase64();
    // The comparison is byte for byte, so another spelling of "Basic" or extra spaces fail. A
    // missing header reads as an empty string, which never matches because the expected value
    // always starts with "Basic ".
    return QByteArray::fromStdString(req.get_header_value("Authorization")) == expected;
}

// Wraps body in a minimal UTF-8 page with a viewport tag. Only the title is escaped here; body
// goes in as given, so each caller escapes any text it puts into body.
DevReply htmlPage(const QString &title, const QString &body, int status = 200)
{
    DevReply r;
    r.status = status;
    r.contentType = "text/html;charset=utf-8";
    // arg with two strings fills %1 and %2 in one pass, so a "%2" inside the title is not replaced
    // again by the body.
    r.body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                            "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>"
                            "<body>%2</body></html>")
                 .arg(title.toHtmlEscaped(), body)
                 .toUtf8();
    return r;
}

// Local time to the second, with no zone, as stored in claims.time and withdrawals.time. Strings
// in this fixed-width form sort in time order, which the ORDER BY time DESC in api/task/list/my
// relies on.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Anchored at both ends: exactly eleven digits, the first being 1. For example, 13800138000
// matches, while +8613800138000 and the ten-digit 1380013800 do not.
bool isPhone(const QString &s)
{
    // Static, so the pattern is compiled once and then shared by every call.
    static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
    return re.match(s).hasMatch();
}

// The paging block that both task lists send; size is the page size, not the number of items on
// the page.
QJsonObject pageInfo(int size, int current, int total)
{
    return QJsonObject{{"size", size}, {"currentPage", current}, {"totalPages", total}};
}

// A task's row as a list element.
QJsonObject listItem(const QVariantMap &t, int memberCount, const QVariantMap &claim)
{
    // The caller supplies memberCount and claim. The public list passes the claim count and an
    // empty map, so participation is 0 and participationTime is empty. The account's own list
    // passes 1 and its claim row. money is the task's price, and projectStatus is always 1.
    return QJsonObject{{"title", t.value("title").toString()},
                       {"id", t.value("id").toLongLong()},
                       {"money", t.value("price").toDouble()},
                       {"integral", t.value("integral").toLongLong()},
                       {"memberCount", memberCount},
                       {"image", t.value("image").toString()},
                       {"status", t.value("status").toLongLong()},
                       {"projectStatus", 1},
                       {"intro", t.value("intro").toString()},
                       {"participation", claim.isEmpty() ? 0 : 1},
                       {"participationTime", claim.value("time").toString()}};
}

// One hand-written task for seed(). A null corpus or formJson leaves that column NULL, and
// formAsText chooses how formJson is stored.
struct SeedTask
{
    qint64 id;
    const char *title;
    // Stored as kind; api/task/get sends it as templateType and as templateId 100 + kind.
    int kind;
    // The column that api/task/list filters on through its type parameter.
    int category;
    double price;
    const char *intro;
    int cycleType;
    // Lines of number, tab and sentence. It is stored whole and served base64-encoded by
    // api/metadata/get.
    const char *corpus;
    const char *formJson;
    bool formAsText;
};

// The form settings shared by task 1001 and the eleven extra speech tasks. seed() parses it and
// stores it as the single element of a JSON array.
const char *const speechConfig =
    R"({"configuraion":{"voice_min_mute":1.5,"voice_max_mute":6,"voice_mute_treshold":800,)"
    R"("voice_max_vol":30000,"voice_min_vol":1500,"voice_max_ratio":0.95},"iminv":"","url":""})";

} // namespace

// Safe to run at every start: the demo account is added only if its name is missing, and tasks
// only while the tasks table is empty.
void DevService::Private::seed()
{
    if (!accountId(QString::fromLatin1(demoAccount))) {
        // The money and score columns get fixed literal values. The stored hash is passwordHash of
        // the account name and password, the same value the password grant compares against.
        store.exec(QStringLiteral("INSERT INTO accounts(account, password_hash, email, phone, nickName, location,"
                                  " gender, balance, waitPay, profit, withdrawn, reward, score)"
                                  " VALUES(?, ?, ?, ?, ?, ?, ?, 128.5, 12, 300, 159.5, 5, 80)"),
                   {QString::fromLatin1(demoAccount), passwordHash(QString::fromLatin1(demoAccount),
                                                                    QString::fromLatin1(demoPassword)),
                    QStringLiteral("demo@example.com"), QStringLiteral("13800138000"), QStringLiteral("演示用户"),
                    QStringLiteral("北京"), QStringLiteral("男")});
    }
    // Any task row at all stops seeding, including rows kept from an earlier run. Changes to the
    // list below therefore show only on an empty store.
    if (store.row(QStringLiteral("SELECT id FROM tasks LIMIT 1")))
        return;
    const SeedTask tasks[] = {
        {1001, "普通话朗读", 1, 1, 0.5, "用普通话朗读屏幕上的句子", 0,
         "0001\t今天天气很好。\n0002\t我们一起去公园散步吧。\n0003\t请把窗户打开。\n", speechConfig, false},
        {2001, "通话录音", 2, 0, 2, "录下一段日常对话", 0, nullptr,
         R"({"configuration":{"minDuration":30},"iminv":"","url":""})", false},
        {3001, "街景拍照", 3, 2, 1, "拍摄身边的街景", 1, nullptr,
         R"({"configuraion":{"taskType":1,"minImageNum":1,"maxImageNum":3,"once":true},"iminv":"","url":""})",
         false},
        {4001, "手写汉字", 4, 1, 0.8, "在屏幕上书写给出的汉字", 0, "0001\t山\n0002\t水\n0003\t云穗\n",
         R"({"configuraion":{"strokeWidth":3},"iminv":"100","url":""})", true},
        {5001, "问卷调查", 0, 0, 0.2, "回答几个关于出行的问题", 0, nullptr, nullptr, false},
    };
    for (const SeedTask &t : tasks) {
        QVariant formJson;
        // Either way formJson becomes a one-element JSON array, and api/task/get sends its first
        // element. With formAsText that element is the original text as a JSON string, so the
        // client receives a string; otherwise it receives the parsed object. A task with no
        // formJson stores NULL, and api/task/get then sends null.
        if (t.formJson) {
            const QJsonObject form = QJsonDocument::fromJson(t.formJson).object();
            // One task sends its form settings as a JSON text, as some server versions do.
            formJson = t.formAsText ? QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(t.formJson)})
                                                            .toJson(QJsonDocument::Compact))
                                    : QString::fromUtf8(QJsonDocument(QJsonArray{form}).toJson(QJsonDocument::Compact));
        }
        // integral is int(price * 10): 0.5 gives 5, 0.8 gives 8 and 0.2 gives 2. status is 1 for
        // every seeded task. corpusName is corpus_<id>.txt only when the task has a corpus.
        store.exec(QStringLiteral("INSERT INTO tasks(id, title, kind, category, price, integral, image, intro, status,"
                                  " cycleType, endTime, corpusName, corpus, formJson)"
                                  " VALUES(?, ?, ?, ?, ?, ?, '', ?, 1, ?, '2030-12-31', ?, ?, ?)"),
                   {t.id, QString::fromUtf8(t.title), t.kind, t.category, t.price, int(t.price * 10),
                    QString::fromUtf8(t.intro), t.cycleType,
                    t.corpus ? QVariant(QStringLiteral("corpus_%1.txt").arg(t.id)) : QVariant(),
                    t.corpus ? QVariant(QString::fromUtf8(t.corpus)) : QVariant(), formJson});
    }
    // Enough speech tasks for a second page of ten.
    for (int i = 1; i <= 11; ++i) {
        // Ids 1002 to 1012, all in category 1 like tasks 1001 and 4001, so category 1 holds 13
        // tasks. With the default page size of 10, api/task/list returns 10 tasks on page 1 and 3
        // on page 2.
        store.exec(QStringLiteral("INSERT INTO tasks(id, title, kind, category, price, integral, image, intro, status,"
                                  " cycleType, endTime, corpusName, corpus, formJson)"
                                  " VALUES(?, ?, 1, 1, 0.3, 3, '', ?, 1, 0, '2030-12-31', ?, ?, ?)"),
                   {1001 + i, QStringLiteral("方言朗读 %1").arg(i), QStringLiteral("朗读短句（第%1批）").arg(i),
                    QStringLiteral("corpus_%1.txt").arg(1001 + i),
                    QStringLiteral("0001\t第%1批第一句。\n0002\t第%1批第二句。\n").arg(i),
                    QString::fromUtf8(QJsonDocument(QJsonArray{QJsonDocument::fromJson(speechConfig).object()})
                                          .toJson(QJsonDocument::Compact))});
    }
}

// The handler is copied into the wrapper and runs only when bearerAccount yields a nonzero id.
// Zero means no known token: the reply is unauthorized() and the handler is never called.
void DevService::Private::routeForAccount(const char *method, const QString &path, AccountHandler handler)
{
    route(method, path, [this, handler](const httplib::Request &req) {
        const qint64 id = bearerAccount(req);
        return id ? handler(req, id) : unauthorized();
    });
}

void DevService::Private::setUpRoutes()
{
    // ---- authorization server ----
    route("POST", QStringLiteral("oauth/token"), [this](const httplib::Request &req) {
        // The secret checked is registeredClientSecret(); when that is empty, basicClientMatches
        // uses the app's own setting.
        if (!basicClientMatches(req, registeredClientSecret()))
            return DevReply::oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Bad client credentials"));
        const QString grant = param(req, "grant_type");
        if (grant == QLatin1String("password")) {
            const QString account = param(req, "username");
            bool locked = false;
            {
                // maintenance and lockedAccounts are read under mutex. The inner block releases
                // the lock before the store is queried.
                QMutexLocker lock(&mutex);
                if (maintenance)
                    return DevReply::oauthError(500, QStringLiteral("server_error"), QStringLiteral("Service under maintenance"));
                // The lock state is only noted here and applied after the password check. A wrong
                // password on a locked account therefore gets validate_failure (400), not
                // access_denied (403).
                locked = lockedAccounts.contains(account);
            }
            const auto r = store.row(QStringLiteral("SELECT id FROM accounts WHERE account=? AND password_hash=?"),
                                     {account, passwordHash(account, param(req, "password"))});
            // The service's own code for a wrong name or password.
            if (!r)
                return DevReply::oauthError(400, QStringLiteral("validate_failure"), QStringLiteral("Bad credentials"));
            if (locked)
                return DevReply::oauthError(403, QStringLiteral("access_denied"), QStringLiteral("User account is locked"));
            return DevReply::json(tokenReply(r->value("id").toLongLong()));
        }
        if (grant == QLatin1String("refresh_token")) {
            // Only rows of kind 'refresh' count, so an access token sent as refresh_token gets
            // invalid_grant.
            const auto r = store.row(QStringLiteral("SELECT account_id FROM tokens WHERE token=? AND kind='refresh'"),
                                     {param(req, "refresh_token")});
            if (!r)
                return DevReply::oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid refresh token"));
            return DevReply::json(tokenReply(r->value("account_id").toLongLong()));
        }
        // Any other grant, including a missing one, is echoed back as the error description.
        return DevReply::oauthError(400, QStringLiteral("unsupported_grant_type"), grant);
    });

    route("POST", QStringLiteral("api/account/login_by_thirdParty_account"), [this](const httplib::Request &req) {
        const QJsonObject o = jsonBody(req);
        const QString openId = text(o, "openId");
        if (openId.isEmpty())
            return DevReply::oauthError(400, QStringLiteral("invalid_request"), QStringLiteral("openId missing"));
        // The account name joins type and openId, so type "wx" with openId "abc" gives "tpwx_abc".
        // The same pair always maps to the same account.
        const QString account = QStringLiteral("tp%1_%2").arg(text(o, "type"), openId);
        qint64 id = accountId(account);
        // Only the first login creates the account. Later logins reuse it and do not update the
        // nickname or avatar.
        if (!id) {
            // The id in the token is the one store.exec returns for the insert. The row has no
            // password_hash, and SQL equality never matches NULL, so this account cannot use the
            // password grant.
            id = store.exec(QStringLiteral("INSERT INTO accounts(account, nickName, avatar, gender, location)"
                                           " VALUES(?, ?, ?, ?, '')"),
                            {account, text(o, "nickname"), text(o, "avatar"), text(o, "gender")});
        }
        return DevReply::json(tokenReply(id));
    });

    route("POST", QStringLiteral("api/captcha/send"), [this](const httplib::Request &req) {
        const QJsonObject o = jsonBody(req);
        const QString recipient = text(o, "recipient");
        const int type = o.value("type").toInt();
        // The request must carry a sid equal to secrets.captcha_sid, or it is refused before any
        // other check.
        if (text(o, "sid") != AppConfig::instance().value(QStringLiteral("secrets.captcha_sid")))
            return DevReply::refusal(QStringLiteral("非法请求"));
        if (!isPhone(recipient))
            return DevReply::refusal(QStringLiteral("手机号格式不正确"));
        // Type 1 refuses a number that is already some account's phone or account name.
        if (type == 1 && store.row(QStringLiteral("SELECT id FROM accounts WHERE phone=? OR account=?"),
                                   {recipient, recipient}))
            return DevReply::refusal(QStringLiteral("该手机号已注册"));
        // bounded(1000000) gives 0 to 999999, padded to six digits, so 4217 becomes "004217". The
        // code is only stored; the reply does not contain it.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // OR REPLACE lets a repeated request overwrite a conflicting row instead of failing.
        store.exec(QStringLiteral("INSERT OR REPLACE INTO captchas(recipient, type, code) VALUES(?, ?, ?)"),
                   {recipient, type, code});
        return DevReply::ok();
    });

    route("POST", QStringLiteral("api/captcha/verify"), [this](const httplib::Request &req) {
        const QJsonObject o = jsonBody(req);
        const auto r = store.row(QStringLiteral("SELECT code FROM captchas WHERE recipient=? AND type=?"),
                                 {text(o, "recipient"), o.value("type").toInt()});
        // An empty code is refused even if it matches. A successful check leaves the stored code
        // in place, so it can be verified again.
        if (!r || r->value("code").toString() != text(o, "code") || text(o, "code").isEmpty())
            return DevReply::refusal(QStringLiteral("验证码错误"));
        return DevReply::ok();
    });

    route("POST", QStringLiteral("api/account/register"), [this](const httplib::Request &req) {
        if (!basicClientMatches(req, registeredClientSecret()))
            return DevReply::oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("Bad client credentials"));
        const QString account = param(req, "account");
        const QString password = param(req, "password");
        if (account.isEmpty() || password.isEmpty())
            return DevReply::refusal(QStringLiteral("账号和密码不能为空"));
        if (accountId(account))
            return DevReply::refusal(QStringLiteral("该账号已注册"));
        // A phone-shaped account name is also stored as the phone, so captcha/send with type 1
        // then refuses that number.
        store.exec(QStringLiteral("INSERT INTO accounts(account, password_hash, email, phone, location, gender)"
                                  " VALUES(?, ?, ?, ?, '', '')"),
                   {account, passwordHash(account, password), param(req, "email"),
                    isPhone(account) ? QVariant(account) : QVariant()});
        return DevReply::ok();
    });

    routeForAccount("POST", QStringLiteral("api/account/change"), [this](const httplib::Request &req, qint64 id) {
        const QJsonObject o = jsonBody(req);
        const QString account = text(o, "account");
        // The account named in the body must resolve to the token's own account. The old password
        // is then hashed with that name and must match the stored hash.
        if (accountId(account) != id)
            return DevReply::refusal(QStringLiteral("账号不匹配"));
        if (!store.row(QStringLiteral("SELECT id FROM accounts WHERE id=? AND password_hash=?"),
                       {id, passwordHash(account, text(o, "oldPassword"))}))
            return DevReply::refusal(QStringLiteral("原密码错误"));
        // This check comes after the old-password check, so a wrong old password is reported
        // first.
        if (text(o, "newPassword").isEmpty())
            return DevReply::refusal(QStringLiteral("新密码不能为空"));
        store.exec(QStringLiteral("UPDATE accounts SET password_hash=? WHERE id=?"),
                   {passwordHash(account, text(o, "newPassword")), id});
        return DevReply::ok();
    });

    routeForAccount("POST", QStringLiteral("api/user/changePhone"), [this](const httplib::Request &req, qint64 id) {
        const QJsonObject o = jsonBody(req);
        const QString phone = text(o, "phoneNumber");
        // Only a type 2 code for this exact number counts.
        const auto code = store.row(QStringLiteral("SELECT code FROM captchas WHERE recipient=? AND type=2"), {phone});
        if (!code || code->value("code").toString() != text(o, "code"))
            return DevReply::refusal(QStringLiteral("验证码错误"));
        // A number bound to any other account is refused. Keeping your own current number passes.
        if (store.row(QStringLiteral("SELECT id FROM accounts WHERE phone=? AND id<>?"), {phone, id}))
            return DevReply::refusal(QStringLiteral("该手机号已被绑定"));
        store.exec(QStringLiteral("UPDATE accounts SET phone=? WHERE id=?"), {phone, id});
        // The code is deleted once used, so it cannot change the phone a second time.
        store.exec(QStringLiteral("DELETE FROM captchas WHERE recipient=? AND type=2"), {phone});
        return DevReply::ok();
    });

    routeForAccount("POST", QStringLiteral("api/user/saveAvatar"), [this](const httplib::Request &req, qint64 id) {
        // With AbortOnBase64DecodingErrors, any character outside base64 fails the whole decode.
        // toLatin1 turns non-Latin-1 characters into '?', which then fails as well.
        const auto decoded = QByteArray::fromBase64Encoding(text(jsonBody(req), "avatar").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray image = decoded ? *decoded : QByteArray();
        if (image.isEmpty())
            return DevReply::refusal(QStringLiteral("头像数据无效"));
        // Called on every upload, so the folder is created again if it was removed.
        QDir().mkpath(dataDir + QStringLiteral("/avatars"));
        // Named by account id, so a new avatar overwrites the old file.
        QFile file(dataDir + QStringLiteral("/avatars/%1.jpg").arg(id));
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            return DevReply::refusal(QStringLiteral("头像保存失败"));
        // The stored URL points at this service's own /avatars route on its current port.
        store.exec(QStringLiteral("UPDATE accounts SET avatar=? WHERE id=?"),
                   {QStringLiteral("http://127.0.0.1:%1/avatars/%2.jpg").arg(port).arg(id), id});
        return DevReply::ok();
    });

    // Registered on the server directly rather than through route(), so no switch applies, though
    // record still logs the request. The pattern admits only digits, so the file read is always
    // <digits>.jpg in the avatars folder.
    server.Get(R"(/avatars/(\d+)\.jpg)", [this](const httplib::Request &req, httplib::Response &res) {
        record(req);
        QFile file(dataDir + QStringLiteral("/avatars/%1.jpg").arg(QString::fromStdString(req.matches[1])));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content(file.readAll().toStdString(), "image/jpeg");
    });

    // ---- API server ----
    route("GET", QStringLiteral("api/configuration"), [this](const httplib::Request &) {
        double quota;
        {
            QMutexLocker lock(&mutex);
            // Copied under mutex, so the reply uses one consistent value even if another thread
            // changes the quota.
            quota = withdrawalQuota;
        }
        return DevReply::json(QJsonObject{{"withdrawalQuota", quota}, {"azure_key", configurationAzureKey()}});
    });

    route("GET", QStringLiteral("api/task/list"), [this](const httplib::Request &req) {
        // A missing, non-numeric or smaller pageNumber becomes 1.
        const int page = qMax(1, param(req, "pageNumber").toInt());
        // A missing or zero pageSize becomes 10, and the result is clamped to 1 through 100: 500
        // gives 100 and -5 gives 1.
        const int size = qBound(1, param(req, "pageSize").toInt() ? param(req, "pageSize").toInt() : 10, 100);
        const QString type = param(req, "type");
        // The whole category is loaded and sliced in memory. A non-numeric type reads as category
        // 0.
        const QList<QVariantMap> all = store.query(
            QStringLiteral("SELECT * FROM tasks WHERE category=? ORDER BY id"), {type.toInt()});
        QJsonArray list;
        // Takes rows from (page - 1) * size up to page * size: page 2 at size 10 over 13 rows
        // gives rows 10 to 12. A page past the end gives an empty list.
        for (int i = (page - 1) * size; i < qMin(int(all.size()), page * size); ++i) {
            const QVariantMap &t = all.at(i);
            // COUNT(*) always yields a row, so the result is dereferenced directly.
            const int members = store.row(QStringLiteral("SELECT COUNT(*) AS n FROM claims WHERE task_id=?"),
                                          {t.value("id")})->value("n").toInt();
            list.append(listItem(t, members, QVariantMap()));
        }
        // Ceiling division: 13 rows at size 10 give 2 pages, and 0 rows give 0.
        const int total = (int(all.size()) + size - 1) / size;
        return DevReply::ok(QJsonObject{{"list", list}, {"paginatin", pageInfo(size, page, total)}});
    });

    routeForAccount("GET", QStringLiteral("api/task/list/my"), [this](const httplib::Request &req, qint64 id) {
        // A missing taskState reads as 0. Claims start in state 1, and api/task/complete moves
        // them to 3.
        const QList<QVariantMap> claims = store.query(
            QStringLiteral("SELECT * FROM claims WHERE account_id=? AND state=? ORDER BY time DESC"),
            {id, param(req, "taskState").toInt()});
        QJsonArray list;
        for (const QVariantMap &c : claims) {
            const auto t = store.row(QStringLiteral("SELECT * FROM tasks WHERE id=?"), {c.value("task_id")});
            // A claim whose task row is gone is skipped.
            if (t)
                list.append(listItem(*t, 1, c));
        }
        // Everything comes back as one page whose size is the item count.
        return DevReply::ok(QJsonObject{{"list", list}, {"paginatin", pageInfo(int(list.size()), 1, 1)}});
    });

    route("GET", QStringLiteral("api/task/get"), [this](const httplib::Request &req) {
        const auto t = store.row(QStringLiteral("SELECT * FROM tasks WHERE id=?"), {param(req, "id")});
        if (!t)
            return DevReply::refusal(QStringLiteral("任务不存在"), 404);
        // No login is needed here. With no token, bearerAccount gives 0, the claim lookup uses
        // account 0, and the task shows as unclaimed.
        const qint64 id = bearerAccount(req);
        // The claim's rowid is what the reply sends as personInProjectId.
        const auto claim = store.row(QStringLiteral("SELECT rowid AS pid, * FROM claims WHERE account_id=? AND task_id=?"),
                                     {id, t->value("id")});
        const int members = store.row(QStringLiteral("SELECT COUNT(*) AS n FROM claims WHERE task_id=?"),
                                      {t->value("id")})->value("n").toInt();
        QJsonObject info{{"tryEnable", 0},
                         {"isClaim", claim ? 1 : 0},
                         {"id", t->value("id").toLongLong()},
                         {"templateId", 100 + t->value("kind").toInt()},
                         {"title", t->value("title").toString()},
                         {"endTime", t->value("endTime").toString()},
                         {"image", t->value("image").toString()},
                         {"price", t->value("price").toDouble()},
                         {"participants", members},
                         {"taskIntegral", t->value("integral").toLongLong()},
                         {"type", QString::number(t->value("category").toInt())},
                         {"templateType", t->value("kind").toInt()},
                         {"cycleType", t->value("cycleType").toInt()},
                         {"singleCount", 1},
                         {"status", t->value("status").toInt()}};
        QJsonObject reply{{"taskInfo", info}};
        // formJson is stored as a one-element array, and its first element, object or string, is
        // sent. NULL or unparsable text gives null.
        const QJsonArray form = QJsonDocument::fromJson(t->value("formJson").toByteArray()).array();
        reply.insert(QStringLiteral("formJson"), form.isEmpty() ? QJsonValue() : form.first());
        if (claim) {
            reply.insert(QStringLiteral("implementation"),
                         QJsonObject{{"personInProjectId", claim->value("pid").toLongLong()},
                                     {"status", claim->value("state").toInt()},
                                     {"complateCount", 0},
                                     {"qualifiedRate", 0},
                                     {"myInviteCode", QStringLiteral("I%1T%2").arg(id).arg(t->value("id").toLongLong())}});
        } else {
            reply.insert(QStringLiteral("implementation"), QJsonValue());
        }
        return DevReply::ok(reply);
    });

    routeForAccount("GET", QStringLiteral("api/task/claim"), [this](const httplib::Request &req, qint64 id) {
        const auto t = store.row(QStringLiteral("SELECT id FROM tasks WHERE id=?"), {param(req, "id")});
        if (!t)
            return DevReply::refusal(QStringLiteral("任务不存在"), 404);
        // OR IGNORE turns a conflicting insert into no change instead of an error, and the reply
        // is ok either way.
        store.exec(QStringLiteral("INSERT OR IGNORE INTO claims(account_id, task_id, state, time) VALUES(?, ?, 1, ?)"),
                   {id, t->value("id"), now()});
        return DevReply::ok();
    });

    routeForAccount("GET", QStringLiteral("api/task/seriesNumber"), [this](const httplib::Request &req, qint64 id) {
        const auto claim = store.row(QStringLiteral("SELECT task_id FROM claims WHERE account_id=? AND task_id=?"),
                                     {id, param(req, "id")});
        if (!claim)
            return DevReply::refusal(QStringLiteral("请先申请该任务"));
        // Every call inserts a new serials row and returns its id as Number, so repeated calls get
        // growing numbers. inviteCode is NULL when the parameter is absent and empty text when it
        // is present but empty.
        const qint64 number = store.exec(
            QStringLiteral("INSERT INTO serials(account_id, task_id, inviteCode) VALUES(?, ?, ?)"),
            {id, claim->value("task_id"), req.has_param("inviteCode") ? QVariant(param(req, "inviteCode")) : QVariant()});
        return DevReply::ok(QJsonObject{{"Number", number}});
    });

    routeForAccount("GET", QStringLiteral("api/metadata/get"), [this](const httplib::Request &req, qint64) {
        const auto t = store.row(QStringLiteral("SELECT corpusName, corpus FROM tasks WHERE id=?"), {param(req, "id")});
        // Tasks without a corpus, such as 2001, 3001 and 5001, are refused here.
        if (!t || t->value("corpus").isNull())
            return DevReply::refusal(QStringLiteral("该任务没有语料"));
        // The stored text is encoded as UTF-8 and then as base64, so the client decodes both
        // layers to get the lines back.
        return DevReply::ok(QJsonObject{{"fileName", t->value("corpusName").toString()},
                                        {"bytes", QString::fromLatin1(t->value("corpus").toString().toUtf8().toBase64())}});
    });

    routeForAccount("GET", QStringLiteral("api/task/complete"), [this](const httplib::Request &req, qint64 id) {
        const auto claim = store.row(QStringLiteral("SELECT task_id FROM claims WHERE account_id=? AND task_id=?"),
                                     {id, param(req, "id")});
        if (!claim)
            return DevReply::refusal(QStringLiteral("未申请该任务"));
        store.exec(QStringLiteral("UPDATE claims SET state=3 WHERE account_id=? AND task_id=?"), {id, claim->value("task_id")});
        return DevReply::ok();
    });

    routeForAccount("GET", QStringLiteral("api/person/get"), [this](const httplib::Request &, qint64 id) {
        const QVariantMap a = *store.row(QStringLiteral("SELECT * FROM accounts WHERE id=?"), {id});
        // Levels are hundreds of score. For score 80: levelName 1, "LV1", next "LV2",
        // next_nextLevelScore 100. For score 250: 3, "LV3", "LV4", 300.
        const int score = a.value("score").toInt();
        QJsonObject reply{{"nickName", a.value("nickName").toString()},
                          {"location", a.value("location").toString()},
                          {"gender", a.value("gender").toString()},
                          {"personId", QString::number(id)},
                          {"userName", a.value("account").toString()},
                          {"qq", a.value("qq").toString()},
                          {"intro", a.value("intro").toString()},
                          {"level", QJsonObject{{"score", score},
                                                {"levelName", score / 100 + 1},
                                                {"next_levelName", QStringLiteral("LV%1").arg(score / 100 + 2)},
                                                {"next_nextLevelScore", (score / 100 + 1) * 100}}},
                          {"levelName", QStringLiteral("LV%1").arg(score / 100 + 1)},
                          {"email", a.value("email").toString()},
                          {"phone", a.value("phone").toString()},
                          {"avatar", a.value("avatar").toString()}};
        // cardInfo is an object only once an alipayNumber is saved; otherwise it is null.
        if (!a.value("alipayNumber").toString().isEmpty()) {
            reply.insert(QStringLiteral("cardInfo"), QJsonObject{{"alipayNumber", a.value("alipayNumber").toString()},
                                                                 {"idCardNumber", a.value("idCardNumber").toString()},
                                                                 {"realName", a.value("realName").toString()}});
        } else {
            reply.insert(QStringLiteral("cardInfo"), QJsonValue());
        }
        return DevReply::ok(reply);
    });

    routeForAccount("POST", QStringLiteral("api/person/savePerson"), [this](const httplib::Request &req, qint64 id) {
        const QJsonObject o = jsonBody(req);
        // Only these three columns can change, and only keys sent as strings are applied. The
        // column name comes from this fixed list, never from the request.
        for (const char *key : {"nickName", "location", "gender"}) {
            if (o.value(QLatin1String(key)).isString())
                store.exec(QStringLiteral("UPDATE accounts SET %1=? WHERE id=?").arg(QLatin1String(key)),
                           {text(o, key), id});
        }
        return DevReply::ok();
    });

    routeForAccount("POST", QStringLiteral("api/person/saveCardInfo"), [this](const httplib::Request &req, qint64 id) {
        const QJsonObject o = jsonBody(req);
        // All three fields are required together, so a partial update is refused and nothing is
        // written.
        if (text(o, "alipayNumber").isEmpty() || text(o, "idCardNumber").isEmpty() || text(o, "realName").isEmpty())
            return DevReply::refusal(QStringLiteral("请填写完整的支付宝信息"));
        store.exec(QStringLiteral("UPDATE accounts SET alipayNumber=?, idCardNumber=?, realName=? WHERE id=?"),
                   {text(o, "alipayNumber"), text(o, "idCardNumber"), text(o, "realName"), id});
        return DevReply::ok();
    });

    routeForAccount("GET", QStringLiteral("api/money/get"), [this](const httplib::Request &, qint64 id) {
        const QVariantMap a = *store.row(QStringLiteral("SELECT * FROM accounts WHERE id=?"), {id});
        // withdrawals reports the withdrawn column, and cardNumber reports alipayNumber.
        return DevReply::ok(QJsonObject{{"balance", a.value("balance").toDouble()},
                                        {"waitPay", a.value("waitPay").toDouble()},
                                        {"profit", a.value("profit").toDouble()},
                                        {"withdrawals", a.value("withdrawn").toDouble()},
                                        {"reward", a.value("reward").toDouble()},
                                        {"cardNumber", a.value("alipayNumber").toString()}});
    });

    routeForAccount("POST", QStringLiteral("api/money/withdrawals"), [this](const httplib::Request &req, qint64 id) {
        const QJsonValue moneyValue = jsonBody(req).value("money");
        // money must be a JSON number above 0, so a string such as "10" is refused.
        if (!moneyValue.isDouble() || moneyValue.toDouble() <= 0)
            return DevReply::refusal(QStringLiteral("提现金额无效"));
        const double money = moneyValue.toDouble();
        const QVariantMap a = *store.row(QStringLiteral("SELECT * FROM accounts WHERE id=?"), {id});
        double quota;
        {
            QMutexLocker lock(&mutex);
            quota = withdrawalQuota;
        }
        // Checks run in order: card bound, then quota, then balance. With a quota of 100 and the
        // demo balance of 128.5, 50 fails on the quota, 150 fails on the balance, and 120
        // succeeds.
        if (a.value("alipayNumber").toString().isEmpty())
            return DevReply::refusal(QStringLiteral("请先绑定支付宝账号"));
        if (money < quota)
            return DevReply::refusal(QStringLiteral("提现金额不能低于%1元").arg(quota));
        if (money > a.value("balance").toDouble())
            return DevReply::refusal(QStringLiteral("余额不足"));
        // On success the balance drops and withdrawn rises by the same amount. The demo's 120
        // leaves 8.5 in the balance and 279.5 withdrawn.
        store.exec(QStringLiteral("UPDATE accounts SET balance=balance-?, withdrawn=withdrawn+? WHERE id=?"),
                   {money, money, id});
        store.exec(QStringLiteral("INSERT INTO withdrawals(account_id, money, time) VALUES(?, ?, ?)"), {id, money, now()});
        return DevReply::ok();
    });

    route("POST", QStringLiteral("api/utils/feedback"), [this](const httplib::Request &req) {
        const QJsonObject o = jsonBody(req);
        // Only whitespace counts as empty; the content is stored untrimmed. No login is needed.
        if (text(o, "content").trimmed().isEmpty())
            return DevReply::refusal(QStringLiteral("反馈内容不能为空"));
        store.exec(QStringLiteral("INSERT INTO feedback(number, content) VALUES(?, ?)"),
                   {text(o, "number"), text(o, "content")});
        return DevReply::ok();
    });

    route("POST", QStringLiteral("api/person/saveClient"), [this](const httplib::Request &req) {
        const QJsonObject o = jsonBody(req);
        if (text(o, "productCode").isEmpty() || text(o, "deviceSerial").isEmpty())
            return DevReply::refusal(QStringLiteral("客户端信息不完整"));
        // The request body is stored as received, with all its fields, once the two required
        // fields are present.
        store.exec(QStringLiteral("INSERT INTO clients(json) VALUES(?)"), {QString::fromStdString(req.body)});
        return DevReply::ok();
    });

    routeForAccount("POST", QStringLiteral("api/source/post2"), [this](const httplib::Request &req, qint64) {
        if (!req.has_file("json"))
            return DevReply::refusal(QStringLiteral("缺少数据描述"));
        // The json part is required and the file part optional. When there is no file, its three
        // columns are NULL. The Authorization header is stored as sent.
        const httplib::MultipartFormData json = req.get_file_value("json");
        const bool hasFile = req.has_file("file");
        const httplib::MultipartFormData file = hasFile ? req.get_file_value("file") : httplib::MultipartFormData();
        store.exec(QStringLiteral("INSERT INTO reports(authorization, json, jsonContentType, fileName, file,"
                                  " fileContentType) VALUES(?, ?, ?, ?, ?, ?)"),
                   {QString::fromStdString(req.get_header_value("Authorization")), QByteArray::fromStdString(json.content),
                    QString::fromStdString(json.content_type),
                    hasFile ? QVariant(QString::fromStdString(file.filename)) : QVariant(),
                    hasFile ? QVariant(QByteArray::fromStdString(file.content)) : QVariant(),
                    hasFile ? QVariant(QString::fromStdString(file.content_type)) : QVariant()});
        return DevReply::json(QJsonObject{{"hasError", false}, {"Ret", 0}});
    });

    // ---- web host ----
    route("GET", QStringLiteral("banner.json"), [this](const httplib::Request &) {
        // The first entry points at task 1001 by id; the second links to a help page on this
        // service's own port.
        return DevReply::json(QJsonArray{
            QJsonObject{{"type", 2}, {"url", "1001"}, {"img", ""}},
            QJsonObject{{"type", 1}, {"url", QStringLiteral("http://127.0.0.1:%1/device/help.html").arg(port)}, {"img", ""}},
        });
    });

    route("GET", QStringLiteral("device/task_info.html"), [this](const httplib::Request &req) {
        const auto t = store.row(QStringLiteral("SELECT title, intro FROM tasks WHERE id=?"), {param(req, "id")});
        if (!t)
            return htmlPage(QStringLiteral("任务不存在"), QStringLiteral("<p>任务不存在</p>"), 404);
        // The title goes through htmlPage's own escaping, and the heading text is escaped here
        // because htmlPage inserts body as given.
        return htmlPage(t->value("title").toString(),
                        QStringLiteral("<h3>%1</h3><p>%2</p>")
                            .arg(t->value("title").toString().toHtmlEscaped(), t->value("intro").toString().toHtmlEscaped()));
    });

    route("GET", QStringLiteral("device/task_schedule.html"), [](const httplib::Request &req) {
        // Nothing is looked up; both parameters are escaped and echoed into the page.
        return htmlPage(QStringLiteral("任务执行详情"),
                        QStringLiteral("<p>参与编号 %1</p><p id=\"desc\">%2</p>")
                            .arg(param(req, "id").toHtmlEscaped(), param(req, "desc").toHtmlEscaped()));
    });

    // ---- form host: the task form talks to the client through the page global "vrd" ----
    route("GET", QStringLiteral("template/index"), [](const httplib::Request &req) {
        return htmlPage(QStringLiteral("任务表单"), QStringLiteral(R"(<p id="who"></p>
<form id="form">
  <p><label>年龄 <input name="age" value="30"></label></p>
  <p><label>性别 <select name="gender"><option>男</option><option>女</option></select></label></p>
  <p><label>方言 <input name="dialect" value="普通话"></label></p>
  <p><button type="submit">提交</button></p>
</form>
<script>
  var info = window.vrd ? JSON.parse(vrd.getInfo()) : null;
  document.getElementById('who').textContent = info ? info.userName + ' · 任务 ' + info.taskId : '请在客户端中打开';
  document.getElementById('form').onsubmit = function(event) {
    event.preventDefault();
    var answers = {};
    new FormData(this).forEach(function(value, key) { answers[key] = value; });
    answers.template = %1;
    if (window.vrd)
      vrd.post(JSON.stringify(answers));
  };
</script>)").arg(QString::fromUtf8(QJsonDocument(QJsonArray{param(req, "template")}).toJson(QJsonDocument::Compact)).mid(1).chopped(1).replace(QLatin1String("<"), QLatin1String("\\u003c"))));
    });

    // The forgot-password page; a finished reset tells the app through "passwd:resetSuccess".
    route("GET", QStringLiteral("mobile/zh-cn/password/forget"), [](const httplib::Request &) {
        DevReply page;
        page.contentType = "text/html;charset=utf-8";
        // A fixed page. Submitting sends nothing to the service and only navigates to
        // passwd:resetSuccess.
        page.body = QByteArrayLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>找回密码</title></head><body>"
            "<form id=\"reset\" onsubmit=\"location.href='passwd:resetSuccess'; return false;\">"
            "<p><input name=\"phone\" placeholder=\"手机号\" required></p>"
            "<p><input name=\"code\" placeholder=\"验证码\" required></p>"
            "<p><input name=\"password\" type=\"password\" placeholder=\"新密码\" required></p>"
            "<p><button type=\"submit\">重置密码</button></p>"
            "</form></body></html>");
        return page;
    });

    // ---- switches for the demo: POST /_admin/switch?path=api/task/list&status=500&html=1&notJson=1&delay=6000
    // (&endless=65536&pause=10: a body that never ends, in chunks of that size)
    server.Post("/_admin/switch", [this](const httplib::Request &req, httplib::Response &res) {
        // Missing parameters read as 0 or false, and a switch with every field zero is stored too.
        Switch s;
        s.status = param(req, "status").toInt();
        s.html = param(req, "html") == QLatin1String("1");
        s.notJson = param(req, "notJson") == QLatin1String("1");
        s.delayMs = param(req, "delay").toInt();
        s.endlessChunk = param(req, "endless").toInt();
        s.endlessPauseMs = param(req, "pause").toInt();
        QMutexLocker lock(&mutex);
        // Keyed by the path without its leading slash, the same form notFound passes to answer. A
        // later switch for the same path replaces the earlier one.
        switches.insert(param(req, "path"), s);
        res.set_content("{}", "application/json");
    });
    server.Post("/_admin/reset", [this](const httplib::Request &, httplib::Response &res) {
        QMutexLocker lock(&mutex);
        // Clears every switch at once; there is no removal for a single path.
        switches.clear();
        res.set_content("{}", "application/json");
    });

    // Anything else is recorded too, then refused as the servers' framework does, unless a
    // switch says otherwise.
    const auto notFound = [this](const httplib::Request &req, httplib::Response &res) {
        record(req);
        DevReply reply;
        reply.status = 404;
        reply.body = R"({"error":"not_found"})";
        reply.contentType = "application/json";
        // mid(1) drops the leading slash. answer applies any switch for that path before sending
        // the 404 body.
        answer(QString::fromStdString(req.path).mid(1), reply, res);
    };
    // Registered last because httplib tries handlers in the order they were registered. These
    // patterns catch everything, so any route added after them would never run.
    server.Get(".*", notFound);
    server.Post(".*", notFound);
}
