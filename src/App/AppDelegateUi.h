#pragma once

#include <QString>
#include <QVariantMap>

// What the application object asks of the screens: the window, the first-run guide, the
// update alerts, toasts and plain alerts. The UI library implements it; the core stays free of
// widgets.
class AppDelegateUi
{
public:
    virtual ~AppDelegateUi() = default;
    // A white, phone-sized key window with a new tab bar as its root.
    virtual void makeKeyWindow() = 0;
    virtual bool hasWindow() const = 0;
    virtual void checkAppGuideShow() {}
    // The usage-analytics kit's answer to the update check.
    virtual void appUpdate(const QVariantMap &answer) { Q_UNUSED(answer) }
    virtual void showToast(const QString &text, double seconds) { Q_UNUSED(text) Q_UNUSED(seconds) }
    virtual void showAlert(const QString &title, const QString &message, const QString &button)
    {
        Q_UNUSED(title) Q_UNUSED(message) Q_UNUSED(button)
    }
};
