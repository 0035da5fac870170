#include "AppDelegate.h"

#include "HVJSONKit.h"
#include "VRDCloudConfig.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "WAAuthenticationCredential.h"

#include <QMutexLocker>

std::shared_ptr<VRDCloudConfig> AppDelegate::cloudConfig()
{
    QMutexLocker lock(&m_cloudConfigMutex);
    if (m_cloudConfig)
        return m_cloudConfig;
    const QString text = VRDInterface().getConfiguration();
    if (text == QLatin1String("error"))
        return nullptr;
    // A reply that is not JSON (a portal's page, a cut body) is a failed fetch too: caching it
    // would leave the run without storage account.
    if (HVJSONKit::hv_objectFromJSONString(text).isUndefined()) {
        VRDLogError(QStringLiteral("cloud configuration reply is not JSON"));
        return nullptr;
    }
    m_cloudConfig = std::make_shared<VRDCloudConfig>(text);
    return m_cloudConfig;
}

void AppDelegate::setCloudConfig(std::shared_ptr<VRDCloudConfig> config)
{
    QMutexLocker lock(&m_cloudConfigMutex);
    m_cloudConfig = std::move(config);
}

std::shared_ptr<WAAuthenticationCredential> AppDelegate::authenticationCredential()
{
    QMutexLocker lock(&m_credentialMutex);
    if (m_authenticationCredential)
        return m_authenticationCredential;
    const auto config = cloudConfig();
    if (!config)
        return nullptr;
    const auto account = config->azureAccountName();
    const auto key = config->azureAccessKey();
    if (!account || !key || account->isEmpty() || key->isEmpty())
        return nullptr;
    m_authenticationCredential = WAAuthenticationCredential::credentialWithAzureServiceAccount(*account, *key);
    return m_authenticationCredential;
}

void AppDelegate::setAuthenticationCredential(std::shared_ptr<WAAuthenticationCredential> credential)
{
    QMutexLocker lock(&m_credentialMutex);
    m_authenticationCredential = std::move(credential);
}
