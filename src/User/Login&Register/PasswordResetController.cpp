#include "PasswordResetController.h"

#include "NavigationController.h"
#include "ProgressHUD.h"
#include "UserLoginViewController.h"
#include "WANetworkActivity.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Hands every navigation to the screen first.
class ResetPage : public QWebEnginePage
{
public:
    ResetPage(PasswordResetController *owner, QObject *parent)
        : QWebEnginePage(parent)
        , m_owner(owner)
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_owner->shouldStartLoadWithRequest(url);
    }

private:
    PasswordResetController *m_owner;
};

} // namespace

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
    m_webView->setPage(new ResetPage(this, m_webView));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    connect(m_webView->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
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
    ProgressHUD::show(tr("加载中"), ProgressHUD::MaskNone);
    const QStringList parts = url.toString().split(QLatin1Char(':'));
    if (parts.size() >= 2 && parts.at(0) == QLatin1String("passwd") && parts.at(1) == QLatin1String("resetSuccess")) {
        didResetPasswd();
        return false;
    }
    return true;
}

void PasswordResetController::didResetPasswd()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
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
