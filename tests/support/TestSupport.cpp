#include "TestSupport.h"

#include "AppConfig.h"
#include "UserDefaults.h"

TestHome::TestHome()
{
    m_previous = qgetenv("YSJ_HOME");
    qputenv("YSJ_HOME", m_dir.path().toUtf8());
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

TestHome::~TestHome()
{
    if (m_previous.isEmpty())
        qunsetenv("YSJ_HOME");
    else
        qputenv("YSJ_HOME", m_previous);
    AppConfig::instance().reload();
    UserDefaults::resetAll();
}

namespace TestSupport {

QString fixture(const QString &name)
{
    return QStringLiteral(YSJ_FIXTURES) + name;
}

QString azuriteBlobUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_BLOB");
}

QString azuriteQueueUrl()
{
    return qEnvironmentVariable("YSJ_TEST_AZURITE_QUEUE");
}

} // namespace TestSupport
