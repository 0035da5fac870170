#pragma once

#include "ViewController.h"

#include <QColor>
#include <QList>

class QStackedWidget;
class QToolButton;
class TabBarController;

class TabBarControllerDelegate
{
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked before a tap on a tab selects it; false keeps the current tab.
    virtual bool shouldSelectViewController(TabBarController *, ViewController *) { return true; }
    virtual void didSelectViewController(TabBarController *, ViewController *) {}
};

// Screens side by side, one shown, picked by the tab bar at the bottom. Owns its screens.
// By keys, as desktop tab bars go: the bar is one tab stop (the selected tab), Left and Right
// move along the tabs, Return or Space opens the one with the focus; Ctrl+Tab and
// Ctrl+Shift+Tab (Ctrl+PgDown, Ctrl+PgUp) open the next or the previous tab from anywhere in
// the tabs while the bar shows.
class TabBarController : public ViewController
{
    Q_OBJECT
public:
    explicit TabBarController(QWidget *parent = nullptr);

    void setViewControllers(const QList<ViewController *> &controllers);
    QList<ViewController *> viewControllers() const { return m_controllers; }

    int selectedIndex() const { return m_selected; }
    // Selecting in code does not ask the delegate (as on the phone).
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const { return m_controllers.value(m_selected); }

    void setDelegate(TabBarControllerDelegate *delegate) { m_delegate = delegate; }
    TabBarControllerDelegate *delegate() const { return m_delegate; }

    // What a tap on a tab does: asks the delegate, selects, tells the delegate.
    void tapTab(int index);

    QWidget *tabBar() const { return m_tabBar; }
    // A tab's button; its property "badgeValue" holds the badge it draws.
    QToolButton *tabButton(int index) const;
    bool isTabBarHidden() const;
    void setTintColor(const QColor &color);
    // Hides the bar while the selected stack asks for it (called by navigation stacks).
    void updateTabBarHidden();

protected:
    ViewController *childForAppearance() const override { return selectedViewController(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButton(int index);
    // The one button that Tab reaches.
    void setTabStop(int index);
    // Ctrl+Tab and its kin: +1, -1, or 0 for another key.
    int tabStepOf(QObject *receiver, QEvent *event) const;

    QStackedWidget *m_content;
    QWidget *m_tabBar;
    QList<QToolButton *> m_buttons;
    QList<ViewController *> m_controllers;
    int m_selected = -1;
    QColor m_tint = QColor(233, 55, 55);
    TabBarControllerDelegate *m_delegate = nullptr;
};
