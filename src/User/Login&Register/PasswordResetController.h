#pragma once

#include "ViewController.h"

#include <QUrl>

class QWebEngineView;

// Shows the forgot-password page and closes itself when the page reports a reset
// (a navigation to "passwd:resetSuccess").
class PasswordResetController : public ViewController
{
    Q_OBJECT
public:
    explicit PasswordResetController(QWidget *parent = nullptr);

    QWebEngineView *webView() const { return m_webView; }

    // Asked before each load; false refuses it.
    bool shouldStartLoadWithRequest(const QUrl &url);
    void didResetPasswd();

signals:
    // The page reported a reset; the screen is on its way off the stack.
    void passwordReset();

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void setActivityShown(bool shown);

    QWebEngineView *m_webView = nullptr;
    bool m_activityShown = false;
};
