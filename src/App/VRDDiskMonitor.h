#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Warns once per low-space episode when little room is left for captured files.
class VRDDiskMonitor : public QObject
{
    Q_OBJECT
public:
    static VRDDiskMonitor &defaultMonitor();

    // The alert is shown by the UI; the core only says what to show.
    using AlertPresenter = std::function<void(const QString &title, const QString &message, const QString &button)>;
    void setAlertPresenter(AlertPresenter presenter) { m_presenter = std::move(presenter); }
    // Tests replace the free-space reading.
    void setFreeSpaceReader(std::function<quint64()> reader) { m_freeSpaceReader = std::move(reader); }

    void start();
    void stop();
    void check();
    // Usable bytes: free space of the Documents volume less a 200 MiB reserve (0 below it).
    quint64 getFreeDiskspace() const;

    QTimer *timer() const { return m_timer; }
    bool hasTip() const { return m_hasTip; }
    void setHasTip(bool v) { m_hasTip = v; }

private:
    VRDDiskMonitor() = default;
    ~VRDDiskMonitor() override { stop(); }
    QTimer *m_timer = nullptr;
    bool m_hasTip = false;
    AlertPresenter m_presenter;
    std::function<quint64()> m_freeSpaceReader;
};
