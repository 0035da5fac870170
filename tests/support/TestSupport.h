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

namespace TestSupport {
QString fixture(const QString &name);
// Base URL of the storage emulator's blob service that ./test.sh started ("" when none).
QString azuriteBlobUrl();
QString azuriteQueueUrl();
} // namespace TestSupport
