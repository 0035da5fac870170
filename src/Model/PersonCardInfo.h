/*
 * Holds the withdrawal identity (payment account, ID card number and real name) as plain text. The
 * fields start empty and nothing validates them.
 */
#pragma once

#include <QString>

// The identity used for withdrawals.
class PersonCardInfo
{
public:
    QString alipayNumber() const { return m_alipayNumber; }
    void setAlipayNumber(const QString &v) { m_alipayNumber = v; }
    QString idCardNumber() const { return m_idCardNumber; }
    void setIdCardNumber(const QString &v) { m_idCardNumber = v; }
    QString realName() const { return m_realName; }
    void setRealName(const QString &v) { m_realName = v; }

private:
    QString m_alipayNumber;
    QString m_idCardNumber;
    QString m_realName;
};
