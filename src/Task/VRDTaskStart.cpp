#include "VRDTaskStart.h"

#include "AppConfig.h"
#include "HVJSONKit.h"
#include "VRDAddition.h"
#include "VRDHelper.h"

#include <QDate>
#include <QJsonObject>

namespace VRDTaskStart {

namespace {

QUrl hostUrl(const char *key, const QString &path)
{
    QString base = AppConfig::instance().value(QString::fromLatin1(key));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + path);
}

QString component(const QString &text)
{
    // Percent-encodes everything but unreserved characters, so an id holding '&' or '=' cannot add
    // query parameters.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString originOf(const QUrl &url)
{
    // Relative or hostless addresses give an empty origin, which every caller skips or refuses.
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1://%2:%3").arg(url.scheme().toLower(), url.host().toLower()).arg(port);
}

// Splits at the borders between digits and anything else.
QStringList runs(const QString &text)
{
    QStringList parts;
    for (const QChar c : text) {
        // A character joins the last run when both are digits or both are not, so "1.10b" becomes
        // "1", ".", "10", "b".
        if (!parts.isEmpty() && parts.last().at(0).isDigit() == c.isDigit())
            parts.last() += c;
        else
            parts << QString(c);
    }
    return parts;
}

} // namespace

int compareNumeric(const QString &left, const QString &right)
{
    const QStringList a = runs(left);
    const QStringList b = runs(right);
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        const QString &x = a.at(i);
        const QString &y = b.at(i);
        int order;
        if (x.at(0).isDigit() && y.at(0).isDigit()) {
            // Without leading zeros the longer run is the larger number.
            QString u = x, v = y;
            while (u.size() > 1 && u.startsWith(QLatin1Char('0')))
                u.remove(0, 1);
            while (v.size() > 1 && v.startsWith(QLatin1Char('0')))
                v.remove(0, 1);
            // For example, "010" against "9" compares "10" with "9": the longer run wins, giving
            // 1. Equal lengths compare as text, so "12" is below "13".
            order = u.size() != v.size() ? (u.size() < v.size() ? -1 : 1) : u.compare(v);
        } else {
            // A non-digit run, or a digit run against a non-digit run, compares by character
            // codes, which is case-sensitive.
            order = x.compare(y);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // When all shared runs are equal, the text with more runs is larger, so "1.9" is below
    // "1.9.1".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool meetsMinVersion(const QString &build, const QString &minVersion)
{
    // Build "1.10" with minimum "1.9" gives compareNumeric("1.9", "1.10") = -1, so it passes.
    return minVersion.isEmpty() || compareNumeric(minVersion, build) <= 0;
}

std::optional<QStringList> corpusLines(const QString &base64)
{
    // Input that does not decode gives no lines.
    const std::optional<QString> text = VRDHelper::decodeByBase64StringWithString(base64);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // A text of only whitespace counts as no corpus.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.split(QLatin1Char('\n'));
}

QUrl taskInfoPageUrl(const QString &taskId)
{
    // The yyMMdd date makes the address differ from one day to the next.
    return hostUrl("hosts.web",
                   QStringLiteral("device/task_info.html?id=%1&os=2&version=%2&channel=%3&t=%4")
                       .arg(component(taskId), VRDHelper::buildVersion(),
                            VRDAddition::encodeUrlText(VRDHelper::channelId()),
                            QDate::currentDate().toString(QStringLiteral("yyMMdd"))));
}

QUrl defaultFormUrl(const QString &taskId, const QString &templateId)
{
    return hostUrl("hosts.form",
                   QStringLiteral("template/index?task=%1&template=%2&file=mobile-form.html&script=default")
                       .arg(component(taskId), component(templateId)));
}

QUrl excuteDetailUrl(qint64 personInProjectId, const QVariantMap &counts)
{
    // A missing count becomes a JSON null, since an invalid QVariant converts to Null.
    const QJsonObject desc{{"loca_uploaded", QJsonValue::fromVariant(counts.value(QStringLiteral("uploadedCount")))},
                           {"loca_data", QJsonValue::fromVariant(counts.value(QStringLiteral("completeCount")))}};
    // The JSON is encoded before it goes into the query, so its quotes and braces do not break the
    // address.
    return hostUrl("hosts.web", QStringLiteral("device/task_schedule.html?id=%1&desc=%2")
                                    .arg(personInProjectId)
                                    .arg(VRDAddition::encodeUrlText(HVJSONKit::hv_JSONString(desc))));
}

QStringList serviceOrigins(const QUrl &formUrl)
{
    QList<QUrl> pages;
    // The two configured hosts come first, then the task's form address when it is a web address.
    for (const char *key : {"hosts.web", "hosts.form"})
        pages << QUrl(AppConfig::instance().value(QString::fromLatin1(key)));
    // The task configuration may serve its form elsewhere.
    if (VRDHelper::isWebURL(formUrl))
        pages << formUrl;
    QStringList origins;
    for (const QUrl &page : pages) {
        const QString origin = originOf(page);
        // Duplicate origins and entries with no host are left out.
        if (!origin.isEmpty() && !origins.contains(origin))
            origins << origin;
    }
    return origins;
}

bool isServicePage(const QUrl &url, const QUrl &formUrl)
{
    const QString origin = originOf(url);
    // An address with no host is never a service page.
    return !origin.isEmpty() && serviceOrigins(formUrl).contains(origin);
}

} // namespace VRDTaskStart
