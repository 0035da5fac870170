#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Each test case gets its own app home; the settings and user defaults follow it.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Logs an account in for the lifetime of the object, the way the login screen does: the
// account is stored and marked current, and the application holds its token reply.
// Construct it after the TestHome it lives in; it logs out again when it goes.
class TestLogin
{
public:
    explicit TestLogin(const QString &userId);
    ~TestLogin();
    // Another account takes over (the previous one stays stored).
    void switchTo(const QString &userId);
};

namespace TestSupport {
QString fixture(const QString &name);
// Base URL of the storage emulator's blob service that ./test.sh started ("" when none).
QString azuriteBlobUrl();
QString azuriteQueueUrl();
} // namespace TestSupport
