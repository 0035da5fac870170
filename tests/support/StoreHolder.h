// Another writer holding the captured-file store's turn, from a thread of its own, until it is
// released or a time limit passes: a long clear or a listing on a slow disk, as a capture screen
// meets it.
#pragma once

#include "VRDTaskFileManager.h"

#include <QJsonObject>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <thread>

class StoreHolder
{
public:
    explicit StoreHolder(const QString &userId, int mostMs = 5000)
    {
        m_thread = std::thread([this, userId, mostMs] {
            const QString name = userId + QStringLiteral("_t-holder_S01_p1.wav");
            const QString path = QStringLiteral("~/Documents/t-holder/") + name;
            auto item = std::make_shared<VRDTaskFileItem>(name, path, path + QStringLiteral(".uploaded"),
                                                          QJsonObject(), true);
            // Placing nothing, it is never queued.
            VRDTaskFileManager::sharedManager().addFileItem(
                item,
                [this, mostMs] {
                    m_holding = true;
                    m_release.tryAcquire(1, mostMs);
                    return false;
                },
                {});
        });
    }
    ~StoreHolder() { release(); }
    // Whether the turn is held yet, waiting for it a while.
    bool waitUntilHolding() { return QTest::qWaitFor([this] { return m_holding.load(); }, 10000); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.release();
        m_thread.join();
    }

private:
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
    std::thread m_thread;
};
