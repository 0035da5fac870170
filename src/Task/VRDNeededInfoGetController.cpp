/*
 * Hosts the task's web form and gives its pages the "vrd" object. viewDidLoad keeps the form
 * address, lets the base class build the view with an empty address, then asks for a location,
 * registers a VDRWebBridge on a web channel, installs the bridge script and loads the form. Each
 * finished load reinstalls the script, so the next document gets a fresh getInfo snapshot. A post
 * from the page reaches userFinishInfo only while the current page is a service page. The answers,
 * with the coordinate known at that moment, then go to the delegate.
 */
#include "VRDNeededInfoGetController.h"

#include "HVNetworkTipView.h"
#include "LocationService.h"
#include "UserDefaults.h"
#include "VDRWebBridge.h"
#include "VRDLog.h"
#include "VRDTaskNeededInfoDelegate.h"
#include "VRDTaskStart.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

const QString kScriptName = QStringLiteral("vrd");

// A JSON text as a script literal of the same value.
QString scriptLiteral(const QJsonValue &value)
{
    // Wrapping the value in an array lets QJsonDocument serialise strings and numbers too; mid
    // drops the brackets, so "ab" becomes ["ab"] and then "ab".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString channelScript()
{
    // Qt's built-in web channel client; when it cannot be read, the error is logged and an empty
    // text is returned.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        VRDLogError(QStringLiteral("the web channel script is missing"));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Defines "vrd" on pages of the allowed origins only; posts made before the channel is up wait.
QString bridgeScript(const QString &info, const QStringList &origins)
{
    // Read once, on the first call, and kept for the life of the process.
    static const QString channel = channelScript();
    return channel + QStringLiteral(R"(
(function() {
    var allowed = %1;
    var port = location.port || (location.protocol === 'https:' ? '443' : '80');
    var origin = location.protocol.slice(0, -1) + '://' + location.hostname.toLowerCase() + ':' + port;
    if (allowed.indexOf(origin) < 0)
        return;
    var info = %2;
    var pending = [];
    var bridge = null;
    window.vrd = {
        getInfo: function() { return info; },
        post: function(text) {
            text = String(text);
            if (bridge)
                bridge.post(text);
            else
                pending.push(text);
        }
    };
    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 20);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function(channel) {
            bridge = channel.objects.vrd;
            pending.forEach(function(text) { bridge.post(text); });
            pending = [];
        });
    }
    connect();
})();
)")
                         .arg(scriptLiteral(QJsonArray::fromStringList(origins)), scriptLiteral(info));
}

} // namespace

VRDNeededInfoGetController::VRDNeededInfoGetController(QWidget *parent)
    : VRDWebViewController(parent)
{
}

VRDNeededInfoGetController::~VRDNeededInfoGetController() = default;

void VRDNeededInfoGetController::viewDidLoad()
{
    // The bridge must stand before the first page starts.
    const QUrl page = url();
    // The base class's viewDidLoad runs with an empty address, and the real one is restored for
    // the reloadURLRequest call at the end, once the channel and the script are in place.
    m_formUrl = page;
    setUrl(QUrl());
    VRDWebViewController::viewDidLoad();
    setUrl(page);

    // Cleared so that no coordinate from an earlier load is used before this request answers.
    m_coordinate = QGeoCoordinate();
    // The answer can arrive after the controller is gone; the QPointer is null then and the answer
    // is dropped.
    QPointer<VRDNeededInfoGetController> guard(this);
    LocationService::sharedInstance().requestLocation(LocationTimeoutMs, this,
                                                      [guard](bool ok, const QGeoCoordinate &coordinate) {
                                                          if (guard)
                                                              guard->locationAnswer(ok, coordinate);
                                                      });

    m_bridge = new VDRWebBridge(this);
    m_channel = new QWebChannel(this);
    // Registered under the same name the script reads as channel.objects.vrd.
    m_channel->registerObject(kScriptName, m_bridge);
    webView()->page()->setWebChannel(m_channel);
    installBridge();
    reloadURLRequest();
}

void VRDNeededInfoGetController::webViewDidFinishLoad()
{
    VRDWebViewController::webViewDidFinishLoad();
    // The script applies only to documents created after it is inserted, so reinstalling after
    // each load refreshes the snapshot the next page sees.
    installBridge();
}

void VRDNeededInfoGetController::installBridge()
{
    if (!m_bridge || !webView())
        return;
    // The task id is set before getInfo is read for the script below.
    m_bridge->setTaskId(m_taskId);
    QPointer<VRDNeededInfoGetController> guard(this);
    // The check uses the page shown at the moment of the post, not the page the script was made
    // for. A refused post is logged without its query or user info.
    m_bridge->notify(this, [guard](const QString &text) {
        if (!guard || !guard->webView())
            return;
        const QUrl page = guard->webView()->page()->url();
        if (!VRDTaskStart::isServicePage(page, guard->m_formUrl)) {
            VRDLogError(QStringLiteral("answers from a page outside the service refused: %1")
                            .arg(page.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
            return;
        }
        guard->userFinishInfo(text);
    });

    // A fresh snapshot of the session for the next page.
    QWebEngineScriptCollection &scripts = webView()->page()->scripts();
    // Earlier copies are removed by name, so each document runs one bridge script.
    for (const QWebEngineScript &old : scripts.find(kScriptName))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(kScriptName);
    // Document creation and the main world make window.vrd exist, visible to the page's scripts,
    // before they run; subframes get none.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(bridgeScript(m_bridge->getInfo(), VRDTaskStart::serviceOrigins(m_formUrl)));
    scripts.insert(script);
}

void VRDNeededInfoGetController::locationAnswer(bool ok, const QGeoCoordinate &coordinate)
{
    // Set on failure too: the request has answered either way.
    m_locationAnswered = true;
    UserDefaults &defaults = UserDefaults::standard();
    // A fresh valid fix is kept in the user defaults for later runs.
    if (ok && coordinate.isValid()) {
        m_coordinate = coordinate;
        defaults.setValue(QStringLiteral("latitude"), coordinate.latitude());
        defaults.setValue(QStringLiteral("longitude"), coordinate.longitude());
        return;
    }
    // Otherwise the last stored fix is used. If only latitude 31.2 is stored, the longitude reads
    // as 0, giving (31.2, 0). If neither is stored, the coordinate stays invalid.
    const QVariant latitude = defaults.value(QStringLiteral("latitude"));
    const QVariant longitude = defaults.value(QStringLiteral("longitude"));
    if (latitude.isValid() || longitude.isValid())
        m_coordinate = QGeoCoordinate(latitude.toDouble(), longitude.toDouble());
}

void VRDNeededInfoGetController::userFinishInfo(const QString &text)
{
    // With no delegate set, the answers are dropped.
    if (!m_infoDelegate)
        return;
    m_infoDelegate->neededInfoVC(this, VDRWebBridge::formAnswers(text, m_coordinate));
}
