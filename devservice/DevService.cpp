#include "DevServicePrivate.h"

#include "AppConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <algorithm>

// Serializes compactly with the given status; every other DevReply field keeps its default.
DevReply DevReply::json(const QJsonObject &object, int status)
{
    DevReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// Array replies take no status argument, so they always use the default status of DevReply.
DevReply DevReply::json(const QJsonArray &array)
{
    DevReply r;
    r.body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return r;
}

// A refusal goes out at the default status with hasError true, so the failure is told in the body,
// not by the HTTP status.
DevReply DevReply::refusal(const QString &description, int errorCode)
{
    return json(QJsonObject{{"hasError", true}, {"errorCode", errorCode}, {"description", description}});
}

// extra is taken by value so hasError can be added without touching the caller's object; an
// existing hasError key is overwritten with false.
DevReply DevReply::ok(QJsonObject extra)
{
    extra.insert(QStringLiteral("hasError"), false);
    return json(extra);
}

DevReply DevReply::oauthError(int status, const QString &error, const QString &description)
{
    return json(QJsonObject{{"error", error}, {"error_description", description}}, status);
}

namespace DevUtil {
// httplib gives an empty string for a missing parameter, so absent and empty cannot be told apart
// here.
QString param(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_param_value(name));
}

QJsonObject jsonBody(const httplib::Request &req)
{
    // A body that is empty, malformed or not a JSON object yields an empty object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Numbers become text, so a field sent as 42 or as "42" both read as "42"; booleans, nulls,
    // arrays and objects give an empty string.
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}
} // namespace DevUtil

// Header names compare case-insensitively, so "authorization" matches "Authorization".
bool DevService::ReceivedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first matching header wins; a missing header gives an empty array, so use hasHeader to tell
// missing from empty.
QByteArray DevService::ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// The name match is exact and case-sensitive; a default Part comes back when none matches.
DevService::ReceivedRequest::Part DevService::ReceivedRequest::part(const QString &name) const
{
    for (const Part &p : parts)
        if (p.name == name)
            return p;
    return Part();
}

DevService::DevService(const QString &dataDir)
    : d(std::make_unique<Private>())
{
    // With no directory given, Private owns a temporary one that is removed with it, so each such
    // instance starts from an empty store.
    if (dataDir.isEmpty()) {
        d->tempDir = std::make_unique<QTemporaryDir>();
        d->dataDir = d->tempDir->path();
    } else {
        d->dataDir = dataDir;
        QDir().mkpath(dataDir);
    }
    // The store must be open before seed writes to it and before any route handler can query it.
    d->store.open(d->dataDir + QStringLiteral("/devservice.sqlite"));
    d->seed();
    d->setUpRoutes();
}

DevService::~DevService()
{
    stop();
}

bool DevService::start(int port)
{
    // Idle keep-alive connections hold stop() for this long.
    d->server.set_keep_alive_timeout(1);
    // Port 0 lets the system pick a free port; bind_to_any_port returns that port or -1.
    if (port == 0)
        d->port = d->server.bind_to_any_port("127.0.0.1");
    else
        d->port = d->server.bind_to_port("127.0.0.1", port) ? port : -1;
    // A failed bind returns false with no thread started, so a later stop() does nothing.
    if (d->port <= 0)
        return false;
    {
        // Cleared so that, after a restart, delays and endless streams do not end at once from an
        // earlier stop().
        std::lock_guard<std::mutex> lock(d->stopMutex);
        d->stopping = false;
    }
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits until the listen loop runs, so callers can send requests as soon as start returns.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void DevService::stop()
{
    // Returns early if never started or already joined, which lets the destructor call stop()
    // after an explicit stop().
    if (!d->thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(d->stopMutex);
        d->stopping = true;
    }
    // Wakes handlers paused in pauseUnlessStopped, so switch delays and endless streams do not
    // hold server.stop() and join().
    d->stopCondition.notify_all();
    d->server.stop();
    d->thread.join();
}

int DevService::port() const
{
    return d->port;
}

QString DevService::baseUrl() const
{
    // The trailing slash lets route paths, recorded without a leading slash, be appended directly.
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

QList<DevService::ReceivedRequest> DevService::requests() const
{
    // Returns a copy under the mutex because handlers append from the server thread.
    QMutexLocker lock(&d->mutex);
    return d->received;
}

DevService::ReceivedRequest DevService::lastRequest(const QString &path) const
{
    QMutexLocker lock(&d->mutex);
    // Searches newest first; path is compared without its leading slash, as record stores it.
    for (auto it = d->received.crbegin(); it != d->received.crend(); ++it)
        if (it->path == path)
            return *it;
    return ReceivedRequest();
}

int DevService::requestCount(const QString &path) const
{
    QMutexLocker lock(&d->mutex);
    return int(std::count_if(d->received.cbegin(), d->received.cend(),
                             [&path](const ReceivedRequest &r) { return r.path == path; }));
}

void DevService::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->received.clear();
}

void DevService::setSwitch(const QString &path, const Switch &s)
{
    QMutexLocker lock(&d->mutex);
    d->switches.insert(path, s);
}

void DevService::clearSwitches()
{
    QMutexLocker lock(&d->mutex);
    d->switches.clear();
}

QString DevService::captchaCode(const QString &recipient, int type) const
{
    const auto r = d->store.row(QStringLiteral("SELECT code FROM captchas WHERE recipient=? AND type=?"),
                                {recipient, type});
    // A null string means no captcha row exists for that recipient and type.
    return r ? r->value("code").toString() : QString();
}

QList<DevService::Report> DevService::reports() const
{
    QList<Report> list;
    const auto rows = d->store.query(QStringLiteral("SELECT * FROM reports ORDER BY id"));
    for (const QVariantMap &r : rows) {
        Report rep;
        rep.authorization = r.value("authorization").toByteArray();
        rep.json = r.value("json").toByteArray();
        rep.jsonContentType = r.value("jsonContentType").toByteArray();
        // hasFile follows whether fileName is NULL, not the file's size, so a named empty file
        // still counts.
        rep.hasFile = !r.value("fileName").isNull();
        rep.fileName = r.value("fileName").toString();
        rep.file = r.value("file").toByteArray();
        rep.fileContentType = r.value("fileContentType").toByteArray();
        list.append(rep);
    }
    return list;
}

bool DevService::addAccount(const QString &account, const QString &password, const QString &phone)
{
    // Only a SHA-256 of account and password is stored; an empty phone is stored as NULL, and the
    // result is true only if exec reports at least one affected row.
    return d->store.exec(QStringLiteral("INSERT INTO accounts(account, password_hash, phone, location, gender)"
                                        " VALUES(?, ?, ?, '', '')"),
                         {account, Private::passwordHash(account, password), phone.isEmpty() ? QVariant() : phone})
        > 0;
}

QString DevService::issueToken(const QString &account)
{
    const qint64 id = d->accountId(account);
    // An unknown account gives id 0 and an empty token; otherwise the stored access token is one
    // bearerAccount accepts.
    return id ? d->newToken(id, "access") : QString();
}

QVariant DevService::accountValue(const QString &account, const QString &column) const
{
    // The column is a name from the tests, never from a request; check it all the same.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_]+$"));
    // The column is spliced into the SQL text because it cannot be bound, so only letters and
    // underscores pass; anything else gives an invalid QVariant.
    if (!name.match(column).hasMatch())
        return QVariant();
    const auto r = d->store.row(QStringLiteral("SELECT %1 FROM accounts WHERE account=?").arg(column), {account});
    return r ? r->value(column) : QVariant();
}

void DevService::setBalance(const QString &account, double balance)
{
    d->store.exec(QStringLiteral("UPDATE accounts SET balance=? WHERE account=?"), {balance, account});
}

void DevService::setAccountLocked(const QString &account, bool locked)
{
    // Handlers on the server thread read these settings, hence the mutex in each setter.
    QMutexLocker lock(&d->mutex);
    if (locked)
        d->lockedAccounts.insert(account);
    else
        d->lockedAccounts.remove(account);
}

void DevService::setMaintenance(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->maintenance = on;
}

void DevService::setClientSecret(const QString &secret)
{
    QMutexLocker lock(&d->mutex);
    d->clientSecret = secret;
}

QString DevService::Private::registeredClientSecret() const
{
    QMutexLocker lock(&mutex);
    return clientSecret;
}

void DevService::setWithdrawalQuota(double quota)
{
    QMutexLocker lock(&d->mutex);
    d->withdrawalQuota = quota;
}

void DevService::setStorageAccount(const QString &name, const QString &base64Key)
{
    QMutexLocker lock(&d->mutex);
    d->storageName = name;
    d->storageKey = base64Key;
}

void DevService::Private::record(const httplib::Request &req)
{
    ReceivedRequest r;
    r.method = QString::fromStdString(req.method);
    // mid(1) drops the leading slash so recorded paths match route names, e.g. "/a/b" becomes
    // "a/b".
    r.path = QString::fromStdString(req.path).mid(1);
    const auto q = req.target.find('?');
    // The query is the raw text after the first '?', not decoded.
    if (q != std::string::npos)
        r.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto &h : req.headers)
        r.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
    r.body = QByteArray::fromStdString(req.body);
    for (const auto &f : req.files) {
        r.parts.append({QString::fromStdString(f.second.name), QString::fromStdString(f.second.filename),
                        QByteArray::fromStdString(f.second.content_type), QByteArray::fromStdString(f.second.content)});
    }
    // Only the append is locked, so copying the request happens outside the mutex.
    QMutexLocker lock(&mutex);
    received.append(r);
}

void DevService::Private::answer(const QString &path, const DevReply &reply, httplib::Response &res)
{
    // A path with no switch gets a default Switch, whose zero status leaves the handler's status
    // in force.
    Switch sw;
    {
        QMutexLocker lock(&mutex);
        // The switch is copied under the lock so the delay below runs without holding the mutex.
        sw = switches.value(path);
    }
    if (sw.delayMs > 0)
        pauseUnlessStopped(sw.delayMs);
    res.status = sw.status ? sw.status : reply.status;
    // A redirect points somewhere real, so a client that follows it is seen doing so.
    if (res.status >= 300 && res.status < 400)
        res.set_header("Location", std::string("/") + redirectTarget);
    // The order below sets precedence: endless stream, HTML, plain text, fixed body, then the
    // handler's body; the switch status applies to all of them.
    if (sw.endlessChunk > 0) {
        answerEndlessly(path, sw, res);
    } else if (sw.html) {
        res.set_content("<html><head><title>Portal</title></head><body><p>Please sign in.</p></body></html>",
                        "text/html;charset=utf-8");
    } else if (sw.notJson) {
        res.set_content("service temporarily unavailable", "text/plain;charset=utf-8");
    } else if (sw.body) {
        res.set_content(sw.body->toStdString(), "application/json;charset=utf-8");
    } else {
        res.set_content(reply.body.toStdString(), reply.contentType);
    }
}

// True when woken by stop(), false once the full ms have elapsed.
bool DevService::Private::pauseUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(stopMutex);
    return stopCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void DevService::Private::answerEndlessly(const QString &path, const Switch &sw, httplib::Response &res)
{
    {
        QMutexLocker lock(&mutex);
        ++endlessOpen;
    }
    // A JSON array whose elements never end.
    std::string pattern;
    // Repeats "0," then cuts to endlessChunk bytes, e.g. 5 gives "0,0,0"; the shared pointer lets
    // copies of the provider share one buffer.
    while (pattern.size() < size_t(sw.endlessChunk))
        pattern += "0,";
    const auto chunk = std::make_shared<const std::string>(pattern.substr(0, size_t(sw.endlessChunk)));
    const int pauseMs = sw.endlessPauseMs;
    res.set_chunked_content_provider(
        sw.html ? "text/html;charset=utf-8" : "application/json;charset=utf-8",
        [this, path, chunk, pauseMs](size_t offset, httplib::DataSink &sink) {
            // There is no pause before the first chunk; a stop() during a later pause returns
            // false, which ends the stream.
            if (offset > 0 && pauseMs > 0 && pauseUnlessStopped(pauseMs))
                return false;
            // The opening bracket goes out only at offset 0; a failed write, as when the client
            // has gone, ends the stream.
            if ((offset == 0 && !sink.write("[", 1)) || !sink.write(chunk->data(), chunk->size()))
                return false;
            QMutexLocker lock(&mutex);
            // Counts include the bracket once: with a 5-byte chunk the count is 6 after the first
            // call and 11 after the second.
            endlessSent[path] += qint64(chunk->size()) + (offset == 0 ? 1 : 0);
            return true;
        },
        [this](bool) {
            QMutexLocker lock(&mutex);
            --endlessOpen;
        });
}

int DevService::endlessRepliesOpen() const
{
    QMutexLocker lock(&d->mutex);
    return d->endlessOpen;
}

qint64 DevService::endlessBytesSent(const QString &path) const
{
    QMutexLocker lock(&d->mutex);
    return d->endlessSent.value(path);
}

void DevService::Private::route(const char *method, const QString &path, Handler handler)
{
    // Escaping makes httplib's regex match the path literally; the leading slash matches the
    // request path.
    const std::string pattern = "/" + QRegularExpression::escape(path).toStdString();
    auto fn = [this, path, handler](const httplib::Request &req, httplib::Response &res) {
        record(req);
        answer(path, handler(req), res);
    };
    // Only "GET" registers a GET route; any other method string registers POST.
    if (qstrcmp(method, "GET") == 0)
        server.Get(pattern, fn);
    else
        server.Post(pattern, fn);
}

qint64 DevService::Private::bearerAccount(const httplib::Request &req)
{
    const std::string auth = req.get_header_value("Authorization");
    // Needs the exact, case-sensitive "Bearer " prefix; the token is everything after those 7
    // characters, and 0 means no valid access token.
    if (auth.rfind("Bearer ", 0) != 0)
        return 0;
    const auto r = store.row(QStringLiteral("SELECT account_id FROM tokens WHERE token=? AND kind='access'"),
                             {QString::fromStdString(auth.substr(7))});
    return r ? r->value("account_id").toLongLong() : 0;
}

qint64 DevService::Private::accountId(const QString &account)
{
    const auto r = store.row(QStringLiteral("SELECT id FROM accounts WHERE account=?"), {account});
    return r ? r->value("id").toLongLong() : 0;
}

QString DevService::Private::newToken(qint64 id, const char *kind)
{
    quint32 words[4];
    // 128 bits from the system generator, which become 32 hex characters.
    QRandomGenerator::system()->fillRange(words);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    store.exec(QStringLiteral("INSERT INTO tokens(token, account_id, kind) VALUES(?, ?, ?)"),
               {token, id, QString::fromLatin1(kind)});
    return token;
}

QJsonObject DevService::Private::tokenReply(qint64 id)
{
    // Each call issues and stores a new access and refresh token pair; userId is sent as a string.
    return QJsonObject{{"access_token", newToken(id, "access")},
                       {"token_type", "bearer"},
                       {"refresh_token", newToken(id, "refresh")},
                       {"expires_in", 7199},
                       {"userId", QString::number(id)}};
}

QString DevService::Private::passwordHash(const QString &account, const QString &password)
{
    // Hashes "account:password", so one password under two accounts gives two different hashes.
    return QString::fromLatin1(
        QCryptographicHash::hash((account + QLatin1Char(':') + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// "<account>|<key>" enciphered with AES-128-ECB (PKCS#7) under the configuration key, in Base64.
QString DevService::Private::configurationAzureKey() const
{
    QByteArray plain;
    {
        QMutexLocker lock(&mutex);
        plain = (storageName + QLatin1Char('|') + storageKey).toUtf8();
    }
    // Uses the first 16 bytes of the configured value; a shorter or missing value gives an empty
    // string.
    const QByteArray key = AppConfig::instance().value(QStringLiteral("secrets.config_key")).toUtf8().left(16);
    if (key.size() != 16)
        return QString();
    // PKCS#7 adds 1 to 16 padding bytes, so one extra block suffices, e.g. 20 plain bytes encrypt
    // to 32.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0;
    int tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The chain stops at the first failing call, and the context is freed either way.
    const bool good = EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                         reinterpret_cast<const unsigned char *>(key.constData()), nullptr) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!good)
        return QString();
    // Trims the buffer to the bytes actually written by the update and final steps.
    out.truncate(len + tail);
    return QString::fromLatin1(out.toBase64());
}
