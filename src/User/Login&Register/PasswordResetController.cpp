#include "PasswordResetController.h"

#include "NavigationController.h"
#include "ProgressHUD.h"
#include "UserLoginViewController.h"
#include "WANetworkActivity.h"
#include "WebPage.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>

PasswordResetController::PasswordResetController(QWidget *parent)
    : ViewController(parent)
{}

void PasswordResetController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setTitle(tr("找回密码"));

    m_webView = new QWebEngineView(this);
    // Every navigation goes to the screen first.
    m_webView->setPage(new WebPage(m_webView, [this](const QUrl &url, bool) { return !shouldStartLoadWithRequest(url); }));
    // The page signals a reset from its script too, after an answer that may come long after
    // the worker's click: "passwd:" must reach the screen without a gesture. The page itself
    // refuses every other address off the web, so nothing goes to the desktop's handlers.
    m_webView->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    connect(m_webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // An address the page refused ends as no load: nothing failed.
        if (!WebPage::isWebNavigation(info.url()))
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            setActivityShown(true);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            ProgressHUD::hide();
            setActivityShown(false);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            setActivityShown(false);
            ProgressHUD::showError(info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            setActivityShown(false);
            break;
        }
    });
    m_webView->load(UserLoginViewController::forgotPasswordUrl());
}

bool PasswordResetController::shouldStartLoadWithRequest(const QUrl &url)
{
    const QStringList parts = url.toString().split(QLatin1Char(':'));
    const bool resetDone
        = parts.size() >= 2 && parts.at(0) == QLatin1String("passwd") && parts.at(1) == QLatin1String("resetSuccess");
    // Besides the page's own "passwd:" address, only web pages.
    if (!resetDone && !WebPage::isWebNavigation(url))
        return false;
    ProgressHUD::show(tr("加载中"), ProgressHUD::MaskNone);
    if (resetDone) {
        didResetPasswd();
        return false;
    }
    return true;
}

void PasswordResetController::didResetPasswd()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
    emit passwordReset();
}

void PasswordResetController::viewWillDisappear(bool)
{
    ProgressHUD::hide();
    setActivityShown(false);
}

void PasswordResetController::setActivityShown(bool shown)
{
    if (shown == m_activityShown)
        return;
    m_activityShown = shown;
    if (shown)
        WANetworkActivity::wa_pushNetworkActivity();
    else
        WANetworkActivity::wa_popNetworkActivity();
}
