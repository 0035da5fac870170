/*
 * Implements the desktop screens behind the application object. makeKeyWindow builds a fixed
 * phone-sized window with a tab bar root and a busy bar, and turns minimising or hiding into the
 * application's background and foreground calls. appUpdate reads the analytics kit's update
 * answer, stores the download address, and weighs priority, minimum OS and the remind records in
 * UserDefaults before showing a tagged AlertView. That alert's answer comes back to
 * clickedButtonAtIndex, which opens the stored address (web addresses only), records when to
 * remind again, and for a required update runs the quit handler.
 */
#include "AppWindow.h"

#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "AppDelegate.h"
#include "GuideIntroView.h"
#include "KeyWindow.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDTabBarController.h"
#include "WANetworkActivity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVersionNumber>
#include <QWindow>

namespace {

const QString kFirstLaunchKey = QStringLiteral("VRDFIRSTLAUNCH");
const QString kAppUrlKey = QStringLiteral("appurl");
const QString kRemindVersionKey = QStringLiteral("remindVersionKey");
const QString kRemindDateKey = QStringLiteral("remindDateKey");
// Both intervals are measured from the stored remind date: a normal update waits twice as long as
// a recommended one.
constexpr qint64 kNormalRemindSeconds = 43200; // 12 hours
constexpr qint64 kRecommendedRemindSeconds = 21600; // 6 hours

QString tr(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// Versions compare numerically part by part, so 10.0 is above 9.2.
bool versionAbove(const QString &left, const QString &right)
{
    return QVersionNumber::compare(QVersionNumber::fromString(left), QVersionNumber::fromString(right)) > 0;
}

// The kit answers with a boolean or with a YES/NO text.
bool isTrue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        // "YES" becomes "yes" after trimming and lowering and counts as true; any other text, "no"
        // included, is false. Values that are not text fall back to QVariant::toBool.
        return text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("1");
    }
    return value.toBool();
}

// Missing, or at least that many seconds ago.
bool remindDue(qint64 seconds)
{
    const QDateTime last = UserDefaults::standard().value(kRemindDateKey).toDateTime();
    // Example: a date stored 7 hours ago passes the 21600-second check (25200 ≥ 21600) but not the
    // 43200-second one. A missing or invalid date is always due.
    return !last.isValid() || last.secsTo(QDateTime::currentDateTime()) >= seconds;
}

void storeRemindDate()
{
    UserDefaults::standard().setValue(kRemindDateKey, QDateTime::currentDateTime());
}

// Every screen: a blank back title for the screens pushed above it, and its page view
// reported under its class name.
class ScreenHooks : public ViewControllerHooks
{
public:
    void viewDidLoad(ViewController *controller) override { controller->setBackBarButtonTitle(QStringLiteral(" ")); }
    void viewWillAppear(ViewController *controller, bool) override
    {
        AnalyticsKit::shared().beginLogPageView(QString::fromLatin1(controller->metaObject()->className()));
    }
    void viewWillDisappear(ViewController *controller, bool) override
    {
        AnalyticsKit::shared().endLogPageView(QString::fromLatin1(controller->metaObject()->className()));
    }
};

} // namespace

AppWindow::AppWindow()
    : m_quit([] { QCoreApplication::exit(0); })
{
    installViewControllerHooks();
}

AppWindow::~AppWindow()
{
    delete m_window;
}

void AppWindow::installViewControllerHooks()
{
    // A function-local static, so the pointer handed to setHooks stays valid for the rest of the
    // process, however often this is called.
    static ScreenHooks hooks;
    ViewController::setHooks(&hooks);
}

void AppWindow::makeKeyWindow()
{
    // A second call replaces the window: the old one is deleted first, and m_window, being a
    // QPointer, cannot dangle meanwhile.
    delete m_window;
    m_window = new QWidget;
    m_window->setWindowTitle(VRDHelper::bundleName());
    // The fixed 375 by 667 size and the auto-filled white palette give the phone-sized white
    // background behind every screen.
    m_window->setFixedSize(375, 667);
    QPalette p = m_window->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(p);
    m_window->setAutoFillBackground(true);
    KeyWindow::set(m_window);
    setRootViewController(m_window, new VRDTabBarController);
    showNetworkActivity(m_window);
    m_window->show();
    // A minimised or hidden window is the desktop's background.
    if (QWindow *handle = m_window->windowHandle()) {
        QObject::connect(handle, &QWindow::visibilityChanged, m_window, [this](QWindow::Visibility visibility) {
            setInBackground(visibility == QWindow::Minimized || visibility == QWindow::Hidden);
        });
    }
}

void AppWindow::setInBackground(bool background)
{
    // A change between two hidden states (minimised, then hidden) repeats the same value and
    // notifies the application object only once.
    if (background == m_inBackground)
        return;
    m_inBackground = background;
    if (background)
        AppDelegate::shared().applicationDidEnterBackground();
    else
        AppDelegate::shared().applicationWillEnterForeground();
}

void AppWindow::showNetworkActivity(QWidget *window)
{
    // The desktop has no status bar: a small busy bar in the window's top right corner stands in
    // for the phone's network-activity indicator while storage requests run.
    auto *indicator = new QProgressBar(window);
    indicator->setObjectName(QStringLiteral("networkActivityIndicator"));
    // A 0..0 range makes QProgressBar show an endless busy animation instead of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    // Example: in the 375-wide window the bar sits at x = 347, 24 wide, leaving a 4-pixel margin
    // on the right.
    indicator->setGeometry(window->width() - 28, 4, 24, 8);
    indicator->hide();
    // The indicator callback is stored by WANetworkActivity and can outlive the window; once the
    // window deletes the bar, the callback does nothing.
    QPointer<QProgressBar> guarded(indicator);
    WANetworkActivity::setIndicator([guarded](bool visible) {
        if (!guarded)
            return;
        guarded->setVisible(visible);
        if (visible)
            guarded->raise();
    });
    // Applies the current activity state at once, so requests already running show the bar.
    WANetworkActivity::wa_refreshNetworkActivityIndicator();
}

bool AppWindow::hasWindow() const
{
    return m_window != nullptr;
}

void AppWindow::setRootViewController(QWidget *window, ViewController *root)
{
    if (!window || !root)
        return;
    // Only direct ViewController children are replaced. The new root is skipped if it is already a
    // child, so setting the same root twice keeps it.
    for (ViewController *old : window->findChildren<ViewController *>(Qt::FindDirectChildrenOnly)) {
        if (old == root)
            continue;
        old->hide();
        old->deleteLater();
    }
    // The first root creates a layout without margins; later roots join that same layout after the
    // old ones are hidden and scheduled for deletion.
    if (!window->layout())
        (new QVBoxLayout(window))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(root);
    root->show();
}

VRDTabBarController *AppWindow::tabBarController() const
{
    // Null when there is no window, or when its direct child is not a tab bar.
    return m_window ? m_window->findChild<VRDTabBarController *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AppWindow::checkAppGuideShow()
{
    // Without a window the first-launch flag stays unset, so the guide can still show on a later
    // call.
    if (VRDHelper::userDefaultsBoolValueForKey(kFirstLaunchKey) || !m_window)
        return;
    // Set before anything shows, so a guide that was interrupted does not come back.
    VRDHelper::setUserDefaultsBool(true, kFirstLaunchKey);
    m_guide = new GuideIntroView(QStringLiteral("立即体验"), m_window);
    m_guide->showInView();
}

QString AppWindow::appStoreURL()
{
    return AppConfig::instance().value(QStringLiteral("hosts.web")) + QStringLiteral("download");
}

void AppWindow::appUpdate(const QVariantMap &answer)
{
    // An empty answer changes nothing, not even the stored address.
    if (answer.isEmpty())
        return;
    QString path = answer.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        path = appStoreURL();
    // The download address is stored even when the answer offers no update.
    UserDefaults::standard().setValue(kAppUrlKey, path);

    if (!isTrue(answer.value(QStringLiteral("update"))))
        return;
    const QVariantMap params = AnalyticsKit::shared().getConfigParams();
    if (params.isEmpty())
        return;

    const QString currentVersion = answer.value(QStringLiteral("current_version")).toString();
    const QString version = answer.value(QStringLiteral("version")).toString();
    const QString updateLog = answer.value(QStringLiteral("update_log")).toString();
    int priority = params.value(QStringLiteral("priority")).toInt();
    // A current version below minVesion forces priority 3, the required update. Example: minVesion
    // "2.1" with current "2.0.5" gives a required update whatever priority was sent.
    if (versionAbove(params.value(QStringLiteral("minVesion")).toString(), currentVersion))
        priority = 3;

    UserDefaults &defaults = UserDefaults::standard();
    // On a system below minOS no download is offered. Priorities below 2 show an OS notice once
    // per current version; higher ones show a notice without buttons every time and record
    // nothing.
    if (versionAbove(params.value(QStringLiteral("minOS")).toString(), VRDHelper::systemVersion())) {
        if (priority < 2) {
            if (defaults.stringValue(kRemindVersionKey) == currentVersion)
                return;
            (new AlertView(tr("温馨提示"), tr("发现新版本，但不支持当前操作系统，建议升级系统来更新应用"), nullptr,
                           tr("知道了")))->show();
            defaults.setValue(kRemindVersionKey, currentVersion);
        } else {
            // Nothing to do on this system: the alert stays.
            (new AlertView(tr("温馨提示"), tr("发现重大更新版本，请升级操作系统来使用应用"), nullptr, QString()))->show();
        }
        return;
    }

    // Stored for openAppURL; this point is reached only when the system meets minOS.
    AppDelegate::shared().setAppURL(QUrl(path));
    AlertView *alert = nullptr;
    const QString newVersion = tr("发现可用的新版本%@").replace(QStringLiteral("%@"), version);
    // Priority 0 skips an ignored version and waits 12 hours, priority 2 waits 6 hours, and
    // priority 3 always shows with no cancel button. Priority 1 and any other value show nothing.
    switch (priority) {
    case 0:
        if (defaults.stringValue(kRemindVersionKey) != currentVersion && remindDue(kNormalRemindSeconds)) {
            alert = new AlertView(newVersion, updateLog, this, tr("忽略此版本"), {tr("立即更新"), tr("稍后提示")});
            alert->setTag(UpdateNormalTag);
        }
        break;
    case 2:
        if (remindDue(kRecommendedRemindSeconds)) {
            alert = new AlertView(newVersion, updateLog, this, tr("稍后提示"), {tr("立即更新")});
            alert->setTag(UpdateRecommendedTag);
        }
        break;
    case 3:
        alert = new AlertView(tr("发现重大更新版本%@").replace(QStringLiteral("%@"), version), updateLog, this,
                              QString(), {tr("立即更新")});
        alert->setTag(UpdateRequiredTag);
        break;
    default:
        break;
    }
    if (alert)
        alert->show();
}

void AppWindow::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    const QString button = alert->buttonTitleAtIndex(buttonIndex);
    // Buttons are told apart by their translated titles, so these must match the titles passed to
    // AlertView in appUpdate.
    const bool update = button == tr("立即更新");
    switch (alert->tag()) {
    case UpdateNormalTag:
        if (button == tr("忽略此版本")) {
            // Ignoring stores the running release version as the one not to remind of, and sets no
            // remind date.
            UserDefaults::standard().setValue(kRemindVersionKey, VRDHelper::releaseVersion());
            break;
        }
        if (update)
            openAppURL();
        // Both "later" and "update now" restart the remind interval.
        storeRemindDate();
        break;
    case UpdateRecommendedTag:
        if (update)
            openAppURL();
        storeRemindDate();
        break;
    case UpdateRequiredTag:
        if (update) {
            openAppURL();
            // The process ends only after the download address has been handed to the desktop.
            m_quit();
        }
        break;
    default:
        break;
    }
}

void AppWindow::openAppURL()
{
    const QUrl url = AppDelegate::shared().appURL();
    // Only web addresses leave the client.
    if (!VRDHelper::isWebURL(url)) {
        VRDLogError(QStringLiteral("not opening the download address: scheme \"%1\"").arg(url.scheme()));
        return;
    }
    // A failure to open is only logged; the alert has already closed.
    if (!QDesktopServices::openUrl(url))
        VRDLogError(QStringLiteral("could not open the download address"));
}

void AppWindow::showToast(const QString &text, double seconds)
{
    Toast::showText(m_window, text, seconds);
}

void AppWindow::showAlert(const QString &title, const QString &message, const QString &button)
{
    (new AlertView(title, message, nullptr, button))->show();
}
