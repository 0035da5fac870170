#pragma once

#include "HVNetworkTipView.h"
#include "RefreshHeader.h"
#include "ViewController.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>


class QWebEngineHttpRequest;
class QWebEngineView;

// A web page of the service inside the client. The caller sets url before the screen loads
// and pushes it. The document's title becomes the screen's title unless one was set; a thin
// bar shows the loading progress; "返回" and "关闭" appear once the page navigated within
// itself; without network a failed load shows the network overlay with a retry.
//
// With allowWebkit (the default) the bar follows the engine's real progress and a failed load
// reloads while the network is up, a few times at most. Without it the screen behaves like
// the classic web view: a simulated progress and no reload of its own.
class VRDWebViewController : public ViewController
{
    Q_OBJECT
public:
    // Reloads of a failing page while the network is up, before the overlay takes over.
    static constexpr int MaxAutoReloads = 3;

    explicit VRDWebViewController(QWidget *parent = nullptr);
    ~VRDWebViewController() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    // The bar's title while the document gives none: before the first load, and when the page
    // fails to load. A title the caller set stays; a document's title replaces this one.
    void setDefaultTitle(const QString &title);
    bool allowWebkit() const { return m_allowWebkit; }
    void setAllowWebkit(bool allow) { m_allowWebkit = allow; }
    bool useWKWebView() const { return m_useWKWebView; }

    QWebEngineView *webView() const { return m_webView; }
    // Gone after the screen first disappears.
    QProgressBar *webProgress() const { return m_webProgress; }
    // The bar's level, 0 to 1.
    double progress() const { return m_progress; }
    float randomNum() const { return m_randomNum; }
    HVNetworkTipView *networkTipView() const { return m_tipView; }
    RefreshHeader *refreshHeader() const { return m_refreshHeader; }
    int autoReloadCount() const { return m_autoReloads; }

    // Loads url: ignoring cached data with a 60 s time-out while the network is up, else from
    // the cache where possible with a 30 s time-out. Also the overlay's retry.
    void reloadURLRequest();
    void loadRequest(const QWebEngineHttpRequest &request, int timeoutSeconds);
    void updateNavigationItem(bool canGoBack);
    // One tick of the classic view's simulated progress.
    void changeProgress();

signals:
    // A page finished loading (after the title and the navigation buttons were updated).
    void pageFinished(bool ok);

protected:
    void loadView();
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // The classic view's notifications; the task form page extends the finish.
    virtual void webViewDidStartLoad();
    virtual void webViewDidFinishLoad();
    virtual void webViewDidFailLoad();
    // The modern view's.
    virtual void didFinishNavigation();
    virtual void didFailProvisionalNavigation();

private:
    void loadStarted();
    void loadFinished(bool ok);
    void estimatedProgressChanged(int percent);
    void setProgress(double value);
    void finishPage();
    // The bar shows no title of the caller's or the document's: none, or the default one.
    bool awaitsTitle() const;
    // No text: the "no network" tip.
    void showNetworkTip(const QString &message = {});
    void didFailWithHttpStatus(int status);
    void stopTimer();

    QUrl m_url;
    QString m_defaultTitle;
    bool m_allowWebkit = true;
    bool m_useWKWebView = false;
    QWebEngineView *m_webView = nullptr;
    QPointer<QProgressBar> m_webProgress;
    QPointer<QTimer> m_myTimer;
    QTimer m_timeout;
    bool m_isLoading = false;
    float m_randomNum = 0;
    double m_progress = 0;
    int m_autoReloads = 0;
    int m_httpErrorStatus = 0; // of the load under way, 0 while none came
    QPointer<HVNetworkTipView> m_tipView;
    QPointer<RefreshHeader> m_refreshHeader;
};
