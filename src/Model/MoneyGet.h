/*
 * Holds the earnings summary as plain fields. It does not derive from VRDErrorInfo, so it keeps
 * its own error, description and link fields next to the amounts.
 */
#pragma once

#include <QString>

// The earnings summary. It has no envelope: hasError is the server's value as text.
class MoneyGet
{
public:
    float balance() const { return m_balance; }
    void setBalance(float v) { m_balance = v; }
    float waitPay() const { return m_waitPay; }
    void setWaitPay(float v) { m_waitPay = v; }
    float profit() const { return m_profit; }
    void setProfit(float v) { m_profit = v; }
    float withdrawals() const { return m_withdrawals; }
    void setWithdrawals(float v) { m_withdrawals = v; }
    float reward() const { return m_reward; }
    void setReward(float v) { m_reward = v; }
    QString cardNumber() const { return m_cardNumber; }
    void setCardNumber(const QString &v) { m_cardNumber = v; }
    QString error() const { return m_error; }
    void setError(const QString &v) { m_error = v; }
    QString errorDescription() const { return m_errorDescription; }
    void setErrorDescription(const QString &v) { m_errorDescription = v; }
    QString errorUri() const { return m_errorUri; }
    void setErrorUri(const QString &v) { m_errorUri = v; }
    QString hasError() const { return m_hasError; }
    void setHasError(const QString &v) { m_hasError = v; }
    // The reply carried a balance and no refusal: the amounts are the account's, not blanks.
    bool loaded() const { return m_loaded; }
    void setLoaded(bool v) { m_loaded = v; }

private:
    // Every amount starts at 0, so an unset amount reads as zero; loaded is what tells a real zero
    // from a blank.
    float m_balance = 0;
    float m_waitPay = 0;
    float m_profit = 0;
    float m_withdrawals = 0;
    float m_reward = 0;
    QString m_cardNumber;
    QString m_error;
    QString m_errorDescription;
    QString m_errorUri;
    QString m_hasError;
    // Starts false, so a summary that was built but never filled counts as not loaded.
    bool m_loaded = false;
};
