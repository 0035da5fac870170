#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class NavigationController;
class Overlay;
class QAbstractButton;
class QLineEdit;
class QToolButton;
class TabBarController;
class ViewController;

// What a screen shows on the tab bar when it is a tab's root.
struct TabBarItem
{
    QString title;
    QIcon image;
    QIcon selectedImage;
    QString badgeValue;
};

// Program-wide per-screen hooks, called after the screen's own handling (the shell uses them
// for the blank back title and the page-view reports).
class ViewControllerHooks
{
public:
    virtual ~ViewControllerHooks() = default;
    virtual void viewDidLoad(ViewController *) {}
    virtual void viewWillAppear(ViewController *, bool /*animated*/) {}
    virtual void viewWillDisappear(ViewController *, bool /*animated*/) {}
};

// A screen. Containers (navigation, tabs, presentation) drive its lifecycle; a screen that is
// nobody's child follows its own show and hide.
class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    bool isViewLoaded() const { return m_loaded; }
    void loadViewIfNeeded();
    // Between viewDidAppear and viewWillDisappear.
    bool isAppeared() const { return m_state == Appeared; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    QWidget *leftBarButtonItem() const { return m_leftItem; }
    void setLeftBarButtonItem(QWidget *item);
    QWidget *rightBarButtonItem() const { return m_rightItem; }
    void setRightBarButtonItem(QWidget *item);
    // The back button's title while a screen is pushed above this one; unset → this title.
    QString backBarButtonTitle() const;
    void setBackBarButtonTitle(const QString &title);

    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBar = hides; }

    virtual TabBarItem tabBarItem() const { return m_tabBarItem; }
    void setTabBarItem(const TabBarItem &item);

    ViewController *parentViewController() const { return m_parentController; }
    // The nearest container of that kind above this screen.
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;

    // Modal presentation over the whole window.
    void presentViewController(ViewController *controller, bool animated, std::function<void()> completion = {});
    // On the presenting screen or the presented one: takes the presented screen away (deleted later).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController *presentedViewController() const { return m_presented; }
    ViewController *presentingViewController() const { return m_presenting; }

    // Return in one of the fields presses the button when it is enabled and shown: the form's
    // default button.
    void setDefaultButton(QAbstractButton *button, const QList<QLineEdit *> &fields);
    // A button in the screen's body that closes it, for a screen without a bar.
    void setCancelButton(QAbstractButton *button);

    // Escape and Alt+Left: what the back, close or cancel button of the screen in front does (a
    // screen presented above this one first, then the visible child of a container). False
    // when that screen has no way back.
    virtual bool navigateBack();

    static QToolButton *barButton(const QString &title, std::function<void()> action, QWidget *parent = nullptr);
    static QToolButton *barButton(const QIcon &image, std::function<void()> action, QWidget *parent = nullptr);

    static void setHooks(ViewControllerHooks *hooks);

    // The screen a widget belongs to: the nearest screen around it, or for a bar button the
    // screen that set it.
    static ViewController *screenOf(const QWidget *widget);

    // Appearance transitions; each lifecycle call runs once per change of state.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition(bool animated);

signals:
    void titleChanged(const QString &title);
    void barItemsChanged();
    void tabBarItemChanged();

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    // A container's visible child, whose appearance follows this screen's.
    virtual ViewController *childForAppearance() const { return nullptr; }
    // Containers claim their children so that show and hide events no longer drive them.
    static void setParentViewController(ViewController *child, ViewController *parent);
    // The screen that came to the front takes the keys, as a presented one does: its widget
    // that had them last (its bar buttons included), else its first tab stop. An alert, a sheet
    // or the HUD keeps them. A screen that is turned off while it loads takes them once it is
    // on again, unless the worker has put them elsewhere meanwhile.
    static void takeFocus(ViewController *screen);

    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum State { Disappeared, Appearing, Appeared, Disappearing };
    bool drivenByVisibility() const;
    // Notes which screen's widget (or bar button) the focus went to.
    static void noteFocus(QWidget *now);

    bool m_loaded = false;
    State m_state = Disappeared;
    QString m_title;
    QPointer<QWidget> m_leftItem;
    QPointer<QWidget> m_rightItem;
    QString m_backTitle;
    bool m_hasBackTitle = false;
    bool m_hidesBottomBar = false;
    TabBarItem m_tabBarItem;
    QPointer<ViewController> m_parentController;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<Overlay> m_cover; // holds the presented screen
    QPointer<QAbstractButton> m_cancelButton;
    // The widget of this screen, or its bar button, that had the focus last.
    QPointer<QWidget> m_focusLeft;
    // The screen came to the front turned off: where the focus was then.
    bool m_focusPending = false;
    QPointer<QWidget> m_focusPendingAt;
};
