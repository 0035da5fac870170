#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The result envelope of a server reply. Reply text that is not JSON is the error message of a
// network failure: the text itself when it is a message (one short line without markup, as the
// client's status and network texts are), else "服务器的回复无法识别", the text going to the log.
class VRDErrorInfo
{
public:
    // What a text that is not JSON shows as its error message.
    static QString messageOfText(const QString &text);

    VRDErrorInfo() = default;
    virtual ~VRDErrorInfo() = default;
    explicit VRDErrorInfo(const QString &jsonStr) { initWithJSONStr(jsonStr); }

    void initWithJSONStr(const QString &text);
    // An absent (Undefined) or null object is a connection error with the given text.
    void initWithJSON(const QJsonValue &object, const QString &error);
    // The text as its message (messageOfText).
    void setConnectError(const QString &text);
    void setErrorInfoWithDict(const QJsonObject &dict);

    // The reply values as they came (a number stays a number).
    QJsonValue errorCodeValue() const { return m_errorCode; }
    QString errorCode() const;
    void setErrorCode(const QJsonValue &v) { m_errorCode = v; }
    QString errorDescription() const;
    QJsonValue errorDescriptionValue() const { return m_errorDescription; }
    void setErrorDescription(const QJsonValue &v) { m_errorDescription = v; }
    QString errorUri() const;
    void setErrorUri(const QJsonValue &v) { m_errorUri = v; }
    bool hasError() const { return m_hasError; }
    void setHasError(bool v) { m_hasError = v; }
    bool networkErr() const { return m_networkErr; }
    void setNetworkErr(bool v) { m_networkErr = v; }

private:
    QJsonValue m_errorCode = QJsonValue::Undefined;
    QJsonValue m_errorDescription = QJsonValue::Undefined;
    QJsonValue m_errorUri = QJsonValue::Undefined;
    bool m_hasError = false;
    bool m_networkErr = false;
};
