#pragma once

#include "WAAuthenticationCredential.h"
#include "WABlob.h"
#include "WABlobContainer.h"
#include "WACloudStorageClient.h"
#include "WAError.h"

#include <QString>

// Makes the asynchronous storage client usable from a plain thread: each call waits on the
// calling thread, running its event loop, until the operation's completion has run (on the
// main thread), or the application quits (an error). Without a storage credential every
// call fails at once. Make one per use.
class VRDCloudManager
{
public:
    VRDCloudManager() = default;
    VRDCloudManager(const VRDCloudManager &) = delete;
    VRDCloudManager &operator=(const VRDCloudManager &) = delete;

    // The application object's credential; may fetch the cloud configuration first.
    WAAuthenticationCredential::Ptr authenticationCredential() const;
    // Made on first use from the credential; nullptr without one.
    WACloudStorageClient::Ptr storageClient();
    void setStorageClient(const WACloudStorageClient::Ptr &client) { m_storageClient = client; }

    // Empty when the account or a name is empty.
    QString blobContainerUrl(const QString &containerName);
    QString blobUrl(const QString &blobName, const QString &containerName);

    // The container found or created, or nullptr (with the reason in *error when given).
    WABlobContainer::Ptr blobContrainer(const QString &containerName, WAError *error = nullptr);
    bool addBlob(const WABlob::Ptr &blob, const WABlobContainer::Ptr &container, WAError *error = nullptr);
    bool addMessage(const QString &message, const QString &queueName);

    // The service refused the request itself (a bad name): trying again will not help.
    static bool isLastingRefusal(const WAError &error);

private:
    WACloudStorageClient::Ptr m_storageClient;
};
