/*
 * Fills the reply envelope from a parsed object, or marks a network failure when the text is not
 * JSON or the object is absent. Error fields keep their raw JSON values until they are read as
 * text.
 */
#include "VRDErrorInfo.h"

#include "HVJSONKit.h"
#include "PlatformTexts.h"
#include "ReplyLimit.h"
#include "VRDLog.h"

QString VRDErrorInfo::messageOfText(const QString &text)
{
    // The client's own texts (a status text, the network's failure) are one short line; a page
    // or a broken body is no message for the worker. It goes to the log.
    constexpr qsizetype kMaxMessage = 300;
    // A short one-line status text passes this test. A 2 KB HTML page fails on its length or on
    // '<', and a cut-off JSON body fails on its leading '{'.
    if (text.size() <= kMaxMessage && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('<'))) {
        const QString trimmed = text.trimmed();
        if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
            return text;
    }
    VRDLogWarn(QStringLiteral("a reply that is not JSON: %1").arg(ReplyLimit::excerpt(text)));
    return PlatformTexts::unrecognizedReply();
}

void VRDErrorInfo::initWithJSONStr(const QString &text)
{
    const QJsonValue parsed = HVJSONKit::hv_objectFromJSONString(text);
    // A JSON array or scalar becomes an empty object, so no error fields are set and hasError is
    // false.
    if (parsed.isUndefined())
        setConnectError(text);
    else
        setErrorInfoWithDict(parsed.toObject());
}

void VRDErrorInfo::initWithJSON(const QJsonValue &object, const QString &error)
{
    if (object.isUndefined() || object.isNull())
        setConnectError(error);
    else
        setErrorInfoWithDict(object.toObject());
}

void VRDErrorInfo::setConnectError(const QString &text)
{
    m_errorDescription = messageOfText(text);
    m_hasError = true;
    m_networkErr = true;
}

// Leaves m_networkErr as it was, so a record first marked as a connection error keeps that flag.
void VRDErrorInfo::setErrorInfoWithDict(const QJsonObject &dict)
{
    m_errorCode = dict.value(QStringLiteral("errorCode"));
    m_errorDescription = dict.value(QStringLiteral("description"));
    m_errorUri = dict.value(QStringLiteral("errorUri"));
    const QJsonValue has = dict.value(QStringLiteral("hasError"));
    // "hasError": 1 counts as true, but the text "true" counts as false, since only bools and
    // numbers are read.
    m_hasError = has.isBool() ? has.toBool() : (has.isDouble() ? has.toDouble() != 0 : false);
}

static QString textOf(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    return ValueHelper::descriptionOf(v);
}

QString VRDErrorInfo::errorCode() const { return textOf(m_errorCode); }
QString VRDErrorInfo::errorDescription() const { return textOf(m_errorDescription); }
QString VRDErrorInfo::errorUri() const { return textOf(m_errorUri); }
