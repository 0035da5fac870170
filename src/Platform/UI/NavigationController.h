#pragma once

#include <functional>

#include "ViewController.h"

#include <QColor>
#include <QImage>
#include <QList>

class QLabel;
class QStackedWidget;
class NavigationBar;
class NavigationController;

class NavigationControllerDelegate
{
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController *, ViewController *, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController *, ViewController *, bool /*animated*/) {}
};

// A stack of screens under a bar with the top screen's title, bar buttons and a back button.
// It owns its screens; a popped screen is deleted later.
class NavigationController : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root = nullptr, QWidget *parent = nullptr);

    virtual void pushViewController(ViewController *controller, bool animated);
    ViewController *popViewController(bool animated);
    QList<ViewController *> popToRootViewController(bool animated);
    QList<ViewController *> popToViewController(ViewController *controller, bool animated);
    // Replaces the whole stack; screens no longer in it are deleted later.
    void setViewControllers(const QList<ViewController *> &controllers, bool animated);

    QList<ViewController *> viewControllers() const { return m_stack; }
    ViewController *topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.constLast(); }

    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated);
    // True while a screen above the root asks to hide the tab bar.
    bool hidesBottomBar() const;

    void setDelegate(NavigationControllerDelegate *delegate) { m_delegate = delegate; }
    NavigationControllerDelegate *delegate() const { return m_delegate; }

    // Its own item when set, else its root screen's (as a tab shows its root's title).
    TabBarItem tabBarItem() const override;

    // The top screen's own way back, else its left bar button (which stands in for the back
    // button, or closes a presented stack), else the back button.
    bool navigateBack() override;

    // The bar's look. An appearance set here styles every navigation controller made after it,
    // as the phone's appearance proxy does.
    using Appearance = std::function<void(NavigationController *)>;
    static void setAppearance(Appearance appearance);
    QWidget *navigationBar() const;
    QToolButton *backButton() const;
    QLabel *titleLabel() const;
    void setBarTintColor(const QColor &color);
    void setBarBackgroundImage(const QImage &image);
    void setBarTitleColor(const QColor &color);
    void setBackIndicatorImage(const QIcon &image);

protected:
    ViewController *childForAppearance() const override { return topViewController(); }

private:
    void updateBar();
    void showTop(ViewController *from, bool animated, const QList<ViewController *> &removed);
    void adopt(ViewController *controller);

    NavigationBar *m_bar;
    QStackedWidget *m_content;
    QList<ViewController *> m_stack;
    NavigationControllerDelegate *m_delegate = nullptr;
};
