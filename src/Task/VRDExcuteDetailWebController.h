#pragma once

#include "ViewController.h"

#include <QTimer>

#include <memory>

class QWebEngineView;
class TaskDetail;

// The server's view of the worker's progress in a task, given the client's own counts of
// captured and uploaded files. The page loads each time the screen appears; the refresh key
// reloads it.
class VRDExcuteDetailWebController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDExcuteDetailWebController(QWidget *parent = nullptr);

    std::shared_ptr<TaskDetail> taskDetail() const { return m_taskDetail; }
    void setTaskDetail(std::shared_ptr<TaskDetail> detail) { m_taskDetail = std::move(detail); }
    QWebEngineView *wkWebView() const { return m_wkWebView; }
    // A load not done by then is stopped and the worker told so (30 s).
    int timeoutMs() const { return m_timeout.interval(); }
    void setTimeoutMs(int ms) { m_timeout.setInterval(ms); }

    void refreshWebView();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::shared_ptr<TaskDetail> m_taskDetail;
    QWebEngineView *m_wkWebView = nullptr;
    QTimer m_timeout;
};
