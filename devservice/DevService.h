#pragma once

#include <QString>

#include <memory>

// The stand-in for the service's four hosts (authorization, API, web, form) on one loopback
// port. Tests run it in-process; yunsuiji-devservice runs it for the demo.
class DevService
{
public:
    // dataDir holds the service's SQLite state; empty means a temporary folder.
    explicit DevService(const QString &dataDir = QString());
    ~DevService();

    // Binds 127.0.0.1 on the given port (0: any free one) and serves on its own threads.
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
