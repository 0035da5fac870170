/*
 * Holds one page of the score history: the records, the paging, and error fields of its own rather
 * than VRDErrorInfo's. The error code, description and link stay QJsonValue, so a number, text or
 * null is kept as it was given.
 */
#pragma once

#include "PageInfo.h"
#include "Seniority.h"

#include <QJsonValue>
#include <QList>

#include <memory>

// The score history. It carries error fields of its own, as the server sent them.
class PersonScoreList
{
public:
    bool hasError() const { return m_hasError; }
    void setHasError(bool v) { m_hasError = v; }
    std::shared_ptr<PageInfo> pageInfo() const { return m_pageInfo; }
    void setPageInfo(const std::shared_ptr<PageInfo> &v) { m_pageInfo = v; }
    QList<Seniority> seniorityArr() const { return m_seniorityArr; }
    void setSeniorityArr(const QList<Seniority> &v) { m_seniorityArr = v; }
    QJsonValue errorCode() const { return m_errorCode; }
    void setErrorCode(const QJsonValue &v) { m_errorCode = v; }
    QJsonValue errorDescription() const { return m_errorDescription; }
    void setErrorDescription(const QJsonValue &v) { m_errorDescription = v; }
    QJsonValue errorUri() const { return m_errorUri; }
    void setErrorUri(const QJsonValue &v) { m_errorUri = v; }

private:
    bool m_hasError = false;
    // Null until set, and shared rather than copied between copies of the list.
    std::shared_ptr<PageInfo> m_pageInfo;
    QList<Seniority> m_seniorityArr;
    QJsonValue m_errorCode;
    QJsonValue m_errorDescription;
    QJsonValue m_errorUri;
};
