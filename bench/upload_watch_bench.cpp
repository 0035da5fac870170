// What holding an upload's answer to its bounds costs: the file's 4 MiB blocks PUT one after
// another through the client's transfer, signed as the client signs them, once with the bounds
// and time-outs the client gives a block's answer and once with none, the two sides in turns
// (the side that starts alternating) for N rounds. Prints each side's median and how many
// rounds the bounded side was the slower one, with a two-sided sign test's p.
// Usage: ysj_upload_watch_bench <file> <container> <rounds> (storage.blob set).
// BENCH_SAME_SIDES=1 bounds both sides alike: what the turns alone make of no difference.
#include "BenchStats.h"
#include "HttpTransfer.h"
#include "URLEncode.h"
#include "WAAuthenticationCredential.h"
#include "WACloudURLRequest.h"
#include "WACloudStorageClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {
constexpr qint64 kBlock = 4 * 1024 * 1024;

// Seconds to send every block of the file; negative on a failure.
double sendBlocks(const WAAuthenticationCredential::Ptr &credential, const QString &container,
                  const QByteArray &data, bool bounded)
{
    QElapsedTimer clock;
    clock.start();
    const QString blob = QStringLiteral("/%1/watch/%2").arg(container, QUuid::createUuid().toString(QUuid::Id128));
    for (qint64 offset = 0; offset < data.size(); offset += kBlock) {
        const QByteArray block = data.mid(offset, kBlock);
        const QString id = QString::fromLatin1(("blockid" + QUuid::createUuid().toByteArray(QUuid::Id128)).toBase64());
        const auto signed_ = credential->authenticatedRequestWithEndpoint(
            blob + QStringLiteral("?comp=block&blockid=") + URLEncode::URLEncode(id),
            QStringLiteral("blob"), QStringLiteral("PUT"), block, QStringLiteral("application/octet-stream"),
            QStringList{QStringLiteral("x-ms-blob-type"), QStringLiteral("BlockBlob")});
        HttpTransfer::Request request;
        request.url = signed_->url();
        request.method = "PUT";
        request.headers = signed_->allHTTPHeaderFields();
        request.body = signed_->HTTPBody();
        const int timeoutMs = WACloudURLRequest::transferTimeoutMs();
        if (bounded) {
            request.bounds = ReplyLimit::storageXml(timeoutMs);
            request.idleTimeoutMs = timeoutMs;
        } else {
            request.bounds = {std::numeric_limits<qint64>::max(), 0};
        }
        HttpTransfer transfer(request);
        QEventLoop loop;
        QObject::connect(&transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
        transfer.start();
        loop.exec();
        if (transfer.error() != QNetworkReply::NoError || transfer.statusCode() != 201) {
            std::fprintf(stderr, "block refused: %d %s\n", transfer.statusCode(), qPrintable(transfer.errorString()));
            return -1;
        }
    }
    return clock.nsecsElapsed() / 1e9;
}

// Two-sided sign test: the chance of a split at least this uneven with no difference.
double signTestP(int slower, int rounds)
{
    const int k = std::min(slower, rounds - slower);
    double tail = 0;
    for (int i = 0; i <= k; ++i)
        tail += std::exp(std::lgamma(rounds + 1) - std::lgamma(i + 1) - std::lgamma(rounds - i + 1) - rounds * std::log(2.0));
    return std::min(1.0, 2 * tail);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <file> <container> <rounds>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray data = file.readAll();
    const QString container = QString::fromLocal8Bit(argv[2]);
    const int rounds = std::max(1, atoi(argv[3]));
    const bool same = qEnvironmentVariableIntValue("BENCH_SAME_SIDES") == 1;
    auto credential = WAAuthenticationCredential::credentialWithAzureServiceAccount(
        qEnvironmentVariable("BENCH_ACCOUNT"), qEnvironmentVariable("BENCH_KEY"));
    // The container, made once (or there already).
    auto client = WACloudStorageClient::storageClientWithCredential(credential);
    QEventLoop made;
    client->addBlobContainer(std::make_shared<WABlobContainer>(container), [&made](const WAError &) { made.quit(); });
    made.exec();

    // A round of each side first: the connection and the emulator warm up.
    sendBlocks(credential, container, data.left(kBlock), true);
    sendBlocks(credential, container, data.left(kBlock), false);
    std::vector<double> bounded, unbounded;
    int boundedSlower = 0;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = sendBlocks(credential, container, data, true);
            b = sendBlocks(credential, container, data, same);
        } else {
            b = sendBlocks(credential, container, data, same);
            a = sendBlocks(credential, container, data, true);
        }
        if (a < 0 || b < 0)
            return 1;
        bounded.push_back(a);
        unbounded.push_back(b);
        if (a > b)
            ++boundedSlower;
    }
    std::printf("bounded_median_seconds=%.3f\nunbounded_median_seconds=%.3f\nbounded_slower=%d/%d\nsign_test_p=%.3f\n",
                median(bounded), median(unbounded), boundedSlower, rounds,
                signTestP(boundedSlower, rounds));
    return 0;
}
