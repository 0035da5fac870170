/*
 * Turns the storage client's asynchronous calls into blocking ones. Each call makes a shared
 * Outcome, starts the client operation whose completion fills it and finishes its SyncWait, then
 * waits on that. The client is built from the application's credential and kept; without a
 * credential each call fails at once with a locally made error. A container is looked up by name
 * and, when not found, added as public.
 */
#include "VRDCloudManager.h"

#include "AppDelegate.h"
#include "VRDLog.h"

#include "SyncWait.h"

namespace {

// What one operation brought back.
struct Outcome
{
    // Finished exactly once by whichever completion branch runs, which ends the caller's wait.
    SyncWait completion;
    // Set only on success: the container found, or the one just added.
    WABlobContainer::Ptr container;
    WAError error;
};

// A 409 with this reason means the add hit a container that already exists, which blobContrainer
// takes as success.
bool isAlreadyThere(const WAError &error)
{
    return error.domain() == QLatin1String(WACloudStorageErrorDomain) && error.code() == 409
        && error.azureReasonCode() == QLatin1String("ContainerAlreadyExists");
}

WAError noCredentialError()
{
    // Code -1 marks a failure made here rather than one the service returned.
    return WAError(QString::fromLatin1(WACloudStorageErrorDomain), -1, QStringLiteral("no storage credential"));
}

// Waits for the operation's completion, which runs on the main thread. Once the application
// quits it never comes: the wait then ends with that reason in *error, and the outcome, which
// a late completion may still fill in, is not read.
bool awaited(Outcome &result, WAError *error)
{
    if (result.completion.wait() == SyncWait::Finished)
        return true;
    const WAError quitting(QString::fromLatin1(WACloudStorageErrorDomain), -1,
                           QStringLiteral("the application is quitting"));
    VRDLogInfo(QStringLiteral("storage call abandoned: %1").arg(quitting.localizedDescription()));
    // May be null: addMessage passes none and learns of the quit only from the false result.
    if (error)
        *error = quitting;
    return false;
}

} // namespace

WAAuthenticationCredential::Ptr VRDCloudManager::authenticationCredential() const
{
    return AppDelegate::shared().authenticationCredential();
}

WACloudStorageClient::Ptr VRDCloudManager::storageClient()
{
    // Built once and then kept, but while no credential exists each call tries again, so a
    // credential that arrives later is picked up.
    if (!m_storageClient) {
        if (const auto credential = authenticationCredential())
            m_storageClient = WACloudStorageClient::storageClientWithCredential(credential);
    }
    return m_storageClient;
}

QString VRDCloudManager::blobContainerUrl(const QString &containerName)
{
    const auto client = storageClient();
    // Empty when there is no client, account name or container name; blobUrl then returns empty
    // too.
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
    // Example: blob "a.mp4" in container "Task1" gives the address for "/task1" followed by
    // "/a.mp4"; only the container part is lower-cased.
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
    // Held by the completion as well, so a completion that arrives after an abandoned wait still
    // writes into live memory.
    auto result = std::make_shared<Outcome>();
    // Made before the lookup so the nested add can hand this same object back as the result.
    auto newContainer = std::make_shared<WABlobContainer>(containerName, blobContainerUrl(containerName));
    newContainer->setIsPublic(true);
    // The client is captured so it stays alive until the nested add has completed.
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
    if (!awaited(*result, error))
        return nullptr;
    // Copied even on success, so the caller's error is reset to the empty error then.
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
    // On a quit, *error already holds the quitting reason and the outcome is not read.
    if (!awaited(*result, error))
        return false;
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
    // No error out-parameter here: failures show only in the log and the false result.
    if (!awaited(*result, nullptr))
        return false;
    return !result->error;
}

bool VRDCloudManager::isLastingRefusal(const WAError &error)
{
    // Any storage 400 counts as lasting; other codes, such as 409 or the local -1 errors, do not.
    return error.domain() == QLatin1String(WACloudStorageErrorDomain) && error.code() == 400;
}
