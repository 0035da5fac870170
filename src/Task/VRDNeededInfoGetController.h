#pragma once

#include "VDRWebBridge.h"
#include "VRDWebViewController.h"

#include <QGeoCoordinate>
#include <QPointer>

class QWebChannel;
class VRDTaskNeededInfoDelegate;

// The task's web form. Its pages see the global "vrd" (getInfo, post); the posted answers,
// with the device model and a location fix when there is one, go to the delegate.
//
// The object exists before the page's own scripts run: a document-creation script carries
// getInfo's answer (pages call it synchronously) and sends post over the web channel. Only
// pages of the service's web and form hosts, and of the address the form was opened at (the
// task configuration's), get it, as getInfo holds the access token.
class VRDNeededInfoGetController : public VRDWebViewController
{
    Q_OBJECT
public:
    static constexpr int LocationTimeoutMs = 10000;

    explicit VRDNeededInfoGetController(QWidget *parent = nullptr);
    ~VRDNeededInfoGetController() override;

    VRDTaskNeededInfoDelegate *infoDelegate() const { return m_infoDelegate; }
    void setInfoDelegate(VRDTaskNeededInfoDelegate *delegate) { m_infoDelegate = delegate; }
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId) { m_taskId = taskId; }
    QGeoCoordinate coordinate() const { return m_coordinate; }
    bool locationAnswered() const { return m_locationAnswered; }
    VDRWebBridge *bridge() const { return m_bridge; }

    void userFinishInfo(const QString &text);

protected:
    void viewDidLoad() override;
    void webViewDidFinishLoad() override;

private:
    void installBridge();
    void locationAnswer(bool ok, const QGeoCoordinate &coordinate);

    VRDTaskNeededInfoDelegate *m_infoDelegate = nullptr;
    QString m_taskId;
    QGeoCoordinate m_coordinate;
    bool m_locationAnswered = false;
    QUrl m_formUrl;
    QWebChannel *m_channel = nullptr;
    QPointer<VDRWebBridge> m_bridge;
};
