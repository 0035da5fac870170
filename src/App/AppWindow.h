#pragma once

#include "AlertView.h"
#include "AppDelegateUi.h"
#include "GuideIntroView.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ViewController;
class VRDTabBarController;

// The screens' side of the application object: the key window with the tab bar, the
// first-run guide, the update alerts and their answers, toasts and plain alerts.
class AppWindow : public AppDelegateUi, public AlertViewDelegate
{
public:
    // Tags of the update alerts.
    enum { UpdateNormalTag = 99997, UpdateRecommendedTag = 99998, UpdateRequiredTag = 99999 };

    AppWindow();
    ~AppWindow() override;

    void makeKeyWindow() override;
    bool hasWindow() const override;
    void checkAppGuideShow() override;
    void appUpdate(const QVariantMap &answer) override;
    void showToast(const QString &text, double seconds) override;
    void showAlert(const QString &title, const QString &message, const QString &button) override;

    // The answers of the tagged update alerts.
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    QWidget *window() const { return m_window; }
    // The window's current root, when it is a tab bar.
    VRDTabBarController *tabBarController() const;
    // The first-run guide while it shows.
    GuideIntroView *guideView() const { return m_guide; }

    // What ends the process once the required update's download address is open; tests
    // replace it.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // Replaces the window's root screen (the old one is deleted later).
    static void setRootViewController(QWidget *window, ViewController *root);
    // The blank back title and the page-view reports of every screen; once per process.
    static void installViewControllerHooks();
    // Shows the storage requests' network activity in the window, as long as it lives.
    static void showNetworkActivity(QWidget *window);
    // Where the application is downloaded when the update answer names no address.
    static QString appStoreURL();

private:
    void openAppURL();
    // The application object hears of each change between on screen and not.
    void setInBackground(bool background);

    QPointer<QWidget> m_window;
    QPointer<GuideIntroView> m_guide;
    std::function<void()> m_quit;
    bool m_inBackground = false;
};
