#include "VRDCloudManager.h"

#include "AppDelegate.h"
#include "VRDLog.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace {

// One operation's completion flag. The completion may run on any thread; the waiting thread
// keeps its event loop running so that completions meant for it can arrive as well.
class Completion
{
public:
    void finish()
    {
        QMutexLocker lock(&m_mutex);
        m_done = true;
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }

    // Runs the calling thread's event loop until finished, in slices of sliceMs (0: one run
    // without limit).
    void wait(int sliceMs)
    {
        QEventLoop loop;
        {
            QMutexLocker lock(&m_mutex);
            if (m_done)
                return;
            m_loop = &loop;
        }
        for (;;) {
            if (sliceMs > 0)
                QTimer::singleShot(sliceMs, &loop, &QEventLoop::quit);
            loop.exec();
            QMutexLocker lock(&m_mutex);
            if (m_done) {
                m_loop = nullptr;
                return;
            }
        }
    }

private:
    QMutex m_mutex;
    bool m_done = false;
    QEventLoop *m_loop = nullptr;
};

// What one operation brought back.
struct Outcome
{
    Completion completion;
    WABlobContainer::Ptr container;
    WAError error;
};

constexpr int kSliceMs = 3000;

bool isAlreadyThere(const WAError &error)
{
    return error.domain() == QLatin1String(WACloudStorageErrorDomain) && error.code() == 409
        && error.azureReasonCode() == QLatin1String("ContainerAlreadyExists");
}

WAError noCredentialError()
{
    return WAError(QString::fromLatin1(WACloudStorageErrorDomain), -1, QStringLiteral("no storage credential"));
}

} // namespace

WAAuthenticationCredential::Ptr VRDCloudManager::authenticationCredential() const
{
    return AppDelegate::shared().authenticationCredential();
}

WACloudStorageClient::Ptr VRDCloudManager::storageClient()
{
    if (!m_storageClient) {
        if (const auto credential = authenticationCredential())
            m_storageClient = WACloudStorageClient::storageClientWithCredential(credential);
    }
    return m_storageClient;
}

QString VRDCloudManager::blobContainerUrl(const QString &containerName)
{
    const auto client = storageClient();
    if (!client || client->credential()->accountName().isEmpty() || containerName.isEmpty())
        return QString();
    // Requests use the name lower-cased; so must the address.
    return client->credential()->URLforEndpoint(QLatin1Char('/') + containerName.toLower(), QStringLiteral("blob"))
        .toString();
}

QString VRDCloudManager::blobUrl(const QString &blobName, const QString &containerName)
{
    const QString container = blobContainerUrl(containerName);
    if (container.isEmpty() || blobName.isEmpty())
        return QString();
    return container + QLatin1Char('/') + blobName;
}

WABlobContainer::Ptr VRDCloudManager::blobContrainer(const QString &containerName, WAError *error)
{
    const auto client = storageClient();
    if (!client) {
        VRDLogInfo(QStringLiteral("容器%1获取失败:%2").arg(containerName, noCredentialError().localizedDescription()));
        if (error)
            *error = noCredentialError();
        return nullptr;
    }
    auto result = std::make_shared<Outcome>();
    auto newContainer = std::make_shared<WABlobContainer>(containerName, blobContainerUrl(containerName));
    newContainer->setIsPublic(true);
    client->fetchBlobContainerNamed(containerName, [client, result, containerName, newContainer](
                                                       const WABlobContainer::Ptr &found, const WAError &fetchError) {
        if (fetchError) {
            VRDLogInfo(QStringLiteral("容器%1获取失败:%2").arg(containerName, fetchError.localizedDescription()));
            result->error = fetchError;
            result->completion.finish();
            return;
        }
        if (found) {
            result->container = found;
            result->completion.finish();
            return;
        }
        client->addBlobContainer(newContainer, [result, containerName, newContainer](const WAError &addError) {
            // The lookup reads one listing page only; a container past it is still there.
            if (addError && !isAlreadyThere(addError)) {
                VRDLogInfo(QStringLiteral("容器%1创建失败:%2").arg(containerName, addError.localizedDescription()));
                result->error = addError;
            } else {
                result->container = newContainer;
            }
            result->completion.finish();
        });
    });
    result->completion.wait(kSliceMs);
    if (error)
        *error = result->error;
    return result->container;
}

bool VRDCloudManager::addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container, WAError *error)
{
    const auto client = storageClient();
    if (!client || !blob || !container) {
        const WAError failure = client ? WAError(QString::fromLatin1(WACloudStorageErrorDomain), -1,
                                                 QStringLiteral("no blob or container"))
                                       : noCredentialError();
        VRDLogInfo(QStringLiteral("文件%1上传失败:%2").arg(blob ? blob->name() : QString(), failure.localizedDescription()));
        if (error)
            *error = failure;
        return false;
    }
    auto result = std::make_shared<Outcome>();
    const QString name = blob->name();
    client->addBlob(blob, container, [result, name](const WAError &addError) {
        if (addError)
            VRDLogInfo(QStringLiteral("文件%1上传失败:%2").arg(name, addError.localizedDescription()));
        result->error = addError;
        result->completion.finish();
    });
    result->completion.wait(0);
    if (error)
        *error = result->error;
    return !result->error;
}

bool VRDCloudManager::addMessage(const QString &message, const QString &queueName)
{
    const auto client = storageClient();
    if (!client) {
        VRDLogInfo(QStringLiteral("添加到队列%1失败:%2").arg(queueName, noCredentialError().localizedDescription()));
        return false;
    }
    auto result = std::make_shared<Outcome>();
    client->addMessageToQueue(message, queueName, [result, queueName](const WAError &addError) {
        if (addError)
            VRDLogInfo(QStringLiteral("添加到队列%1失败:%2").arg(queueName, addError.localizedDescription()));
        result->error = addError;
        result->completion.finish();
    });
    result->completion.wait(kSliceMs);
    return !result->error;
}

bool VRDCloudManager::isLastingRefusal(const WAError &error)
{
    return error.domain() == QLatin1String(WACloudStorageErrorDomain) && error.code() == 400;
}
