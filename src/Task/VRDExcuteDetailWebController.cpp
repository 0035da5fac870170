/*
 * Shows the service's execution-progress page for one task in a web view, loaded from the task's
 * own local counts. refreshWebView builds the address from the task detail, loads it with caching
 * turned off and starts a single-shot timer. The page's loadingChanged handler stops that timer
 * when a load ends and shows a toast for failures. If the timer fires first, the load is stopped
 * and a timeout toast is shown instead. viewDidLoad must run before refreshWebView does anything,
 * since it creates the view.
 */
#include "VRDExcuteDetailWebController.h"

#include "PlatformTexts.h"
#include "TaskDetail.h"
#include "UIKitVRDAddition.h"
#include "VRDLog.h"
#include "VRDTaskHelper.h"
#include "VRDTaskStart.h"
#include "WebPage.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
constexpr int kTimeoutMs = 30000;
}

VRDExcuteDetailWebController::VRDExcuteDetailWebController(QWidget *parent)
    : ViewController(parent)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    // A stopped load reports no failure of its own: the worker is told here.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_wkWebView)
            m_wkWebView->stop();
        VRDLogInfo(QStringLiteral("execution page timed out"));
        VRDAddition::showToastWithInformation(this, PlatformTexts::timedOut());
    });
}

void VRDExcuteDetailWebController::viewDidLoad()
{
    setTitle(QCoreApplication::translate("Localizable", "任务执行详情"));
    m_wkWebView = new QWebEngineView(this);
    m_wkWebView->setPage(new WebPage(m_wkWebView));
    // With the engine's own error page turned off, the toast from the loadingChanged handler below
    // is how the worker learns of a failed load.
    m_wkWebView->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wkWebView);
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &VRDExcuteDetailWebController::refreshWebView);
    connect(m_wkWebView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // A start must leave the timer running; only the end of a load (finished, stopped or
        // failed) stops it.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        // Stopping the timer here means a load that ends within the interval never reaches the
        // timeout toast.
        m_timeout.stop();
        // Only failures are reported; a successful or stopped load passes quietly.
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        VRDLogInfo(QStringLiteral("execution page failed: %1").arg(info.errorString()));
        VRDAddition::showToastWithInformation(this, info.errorString());
    });
}

void VRDExcuteDetailWebController::viewDidAppear(bool)
{
    refreshWebView();
}

void VRDExcuteDetailWebController::refreshWebView()
{
    // Nothing loads until a task detail is set and viewDidLoad has made the view, for example when
    // viewDidAppear comes before setTaskDetail.
    if (!m_taskDetail || !m_wkWebView)
        return;
    // A task with no implementation sends id 0.
    const qint64 personInProjectId = m_taskDetail->implementation() ? m_taskDetail->implementation()->personInProjectId() : 0;
    QWebEngineHttpRequest request(VRDTaskStart::excuteDetailUrl(personInProjectId,
                                                                VRDTaskHelper::excuteInfoOfTask(*m_taskDetail)));
    // The counts change with every upload: never the cached page.
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    m_wkWebView->load(request);
    // start() restarts a running timer, so a second refresh 20 s after the first gives the new
    // load the full interval again.
    m_timeout.start();
}
