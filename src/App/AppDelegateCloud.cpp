#include "AppDelegate.h"

#include "HVJSONKit.h"
#include "SyncWait.h"
#include "VRDCloudConfig.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "WAAuthenticationCredential.h"

#include <QMutexLocker>
#include <QThread>

// One fetch of the configuration; threads that ask meanwhile wait for its result.
struct AppDelegate::CloudConfigFetch
{
    QThread *thread = QThread::currentThread();
    SyncWait done;
    std::shared_ptr<VRDCloudConfig> result; // set before done
};

namespace {

std::shared_ptr<VRDCloudConfig> fetchCloudConfig()
{
    const QString text = VRDInterface().getConfiguration();
    if (text == QLatin1String("error"))
        return nullptr;
    // A reply that is not JSON (a portal's page, a cut body) is a failed fetch too: caching it
    // would leave the run without storage account.
    if (HVJSONKit::hv_objectFromJSONString(text).isUndefined()) {
        VRDLogError(QStringLiteral("cloud configuration reply is not JSON"));
        return nullptr;
    }
    return std::make_shared<VRDCloudConfig>(text);
}

} // namespace

std::shared_ptr<VRDCloudConfig> AppDelegate::cloudConfig()
{
    std::shared_ptr<CloudConfigFetch> fetch;
    bool shared = false;
    {
        QMutexLocker lock(&m_cloudConfigMutex);
        if (m_cloudConfig)
            return m_cloudConfig;
        // The thread running the fetch can only get here again through its own event loop: it
        // cannot wait for a fetch lower on its own stack, so it fetches once more.
        shared = m_cloudConfigFetch && m_cloudConfigFetch->thread != QThread::currentThread();
        if (shared) {
            fetch = m_cloudConfigFetch;
        } else {
            fetch = std::make_shared<CloudConfigFetch>();
            if (!m_cloudConfigFetch)
                m_cloudConfigFetch = fetch;
        }
    }
    if (shared)
        return fetch->done.wait() == SyncWait::Finished ? fetch->result : nullptr;

    auto config = fetchCloudConfig();
    {
        QMutexLocker lock(&m_cloudConfigMutex);
        if (config && !m_cloudConfig)
            m_cloudConfig = config;
        if (m_cloudConfig)
            config = m_cloudConfig;
        if (m_cloudConfigFetch == fetch)
            m_cloudConfigFetch.reset();
    }
    fetch->result = config;
    fetch->done.finish();
    return config;
}

void AppDelegate::setCloudConfig(std::shared_ptr<VRDCloudConfig> config)
{
    QMutexLocker lock(&m_cloudConfigMutex);
    m_cloudConfig = std::move(config);
}

std::shared_ptr<WAAuthenticationCredential> AppDelegate::authenticationCredential()
{
    {
        QMutexLocker lock(&m_credentialMutex);
        if (m_authenticationCredential)
            return m_authenticationCredential;
    }
    const auto config = cloudConfig();
    if (!config)
        return nullptr;
    const auto account = config->azureAccountName();
    const auto key = config->azureAccessKey();
    if (!account || !key || account->isEmpty() || key->isEmpty())
        return nullptr;
    const auto credential = WAAuthenticationCredential::credentialWithAzureServiceAccount(*account, *key);
    QMutexLocker lock(&m_credentialMutex);
    // Threads that built one at once all hand out the first.
    if (!m_authenticationCredential)
        m_authenticationCredential = credential;
    return m_authenticationCredential;
}

void AppDelegate::setAuthenticationCredential(std::shared_ptr<WAAuthenticationCredential> credential)
{
    QMutexLocker lock(&m_credentialMutex);
    m_authenticationCredential = std::move(credential);
}
