#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <memory>
#include <optional>

// The stand-in for the service's four hosts (authorization, API, web, form) on one loopback
// port. Tests run it in-process; yunsuiji-devservice runs it for the demo.
//
// Paths below are given without the leading "/", as the client appends them to a base address
// ("oauth/token", "api/task/list").
class DevService
{
public:
    // The account every fresh state holds.
    static constexpr const char *demoAccount = "demo";
    static constexpr const char *demoPassword = "demo123";
    // Where a switched 3xx answer points.
    static constexpr const char *redirectTarget = "banner.json";

    // One request as it arrived.
    struct ReceivedRequest
    {
        QString method;
        QString path; // without the leading "/"
        QString query; // as sent, still percent-encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body; // empty for multipart bodies: see parts
        struct Part
        {
            QString name;
            QString fileName;
            QByteArray contentType;
            QByteArray content;
        };
        QList<Part> parts; // by name, not in the order sent
        // The part of that name; an empty one when there is none.
        Part part(const QString &name) const;

        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const;
        QUrlQuery queryItems() const { return QUrlQuery(query); }
    };

    // How one endpoint misbehaves. A zero/false field leaves that aspect normal.
    struct Switch
    {
        int status = 0; // answer with this status (the normal body stays)
        bool html = false; // answer with an HTML page as text/html
        bool notJson = false; // answer with a plain-text body that is not JSON
        int delayMs = 0; // wait this long before answering
        std::optional<QByteArray> body; // answer with this body (as JSON), an empty one too
        // A body that never ends, sent chunked: this many bytes at a time, a pause between
        // them, until the client goes away or the service stops.
        int endlessChunk = 0;
        int endlessPauseMs = 0;
    };

    // A multipart report received at "api/source/post2".
    struct Report
    {
        QByteArray authorization;
        QByteArray json;
        QByteArray jsonContentType;
        QString jsonFileName;
        bool hasFile = false;
        QString fileName;
        QByteArray file;
        QByteArray fileContentType;
    };

    // dataDir holds the service's SQLite state; empty means a temporary folder.
    explicit DevService(const QString &dataDir = QString());
    ~DevService();

    // Binds 127.0.0.1 on the given port (0: any free one) and serves on its own threads.
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    // What the service received, oldest first.
    QList<ReceivedRequest> requests() const;
    // The last request to a path; an empty method when there was none.
    ReceivedRequest lastRequest(const QString &path) const;
    void clearRequests();
    // How many requests reached a path.
    int requestCount(const QString &path) const;

    // Switches apply to unknown paths too (answered 404 otherwise), so any address can misbehave.
    void setSwitch(const QString &path, const Switch &s);
    void clearSwitches();

    // Endless bodies still being sent, and the bytes sent of them to a path so far.
    int endlessRepliesOpen() const;
    qint64 endlessBytesSent(const QString &path) const;

    // The code last sent to a recipient for a captcha type; "" when none.
    QString captchaCode(const QString &recipient, int type) const;
    QList<Report> reports() const;

    // Accounts and tokens for tests that need a state without going through the client.
    bool addAccount(const QString &account, const QString &password, const QString &phone = QString());
    // A fresh access token for an account; "" when there is no such account.
    QString issueToken(const QString &account);
    // A named column of an account ("phone", "avatar", "nickName", "balance", ...).
    QVariant accountValue(const QString &account, const QString &column) const;
    void setBalance(const QString &account, double balance);
    // A locked account is refused by the password grant with "access_denied".
    void setAccountLocked(const QString &account, bool locked);
    // Under maintenance the password grant answers "server_error".
    void setMaintenance(bool on);
    // The client secret the service expects; empty (the default) → the app's own setting.
    void setClientSecret(const QString &secret);

    // The cloud configuration's values.
    void setWithdrawalQuota(double quota);
    void setStorageAccount(const QString &name, const QString &base64Key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
