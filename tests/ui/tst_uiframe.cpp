/*
 * Drives a screen framework built on Qt Widgets (navigation stacks, tab bars, presented screens,
 * alerts, action sheets, a progress HUD and keyboard focus handling) through Qt Test with
 * synthetic mouse and key input. The helpers in the anonymous namespace supply the fixtures:
 * Recorder appends lifecycle callbacks to a caller-owned list, PageHooks records the global
 * lifecycle hooks, Gate is a tab delegate that refuses chosen indices, FormScreen supplies a field
 * and a button to focus, and Window hosts the content in a shown key window. Each test slot builds
 * its own widget tree inside a Window on the stack, drives it, and checks logs, selection and the
 * focus widget. Slots ending in _data supply the rows for the slot of the same name. The global
 * hook and any alert a test opens are reset or closed before the slot returns.
 */
#include "ActionSheet.h"
#include "AlertView.h"
#include "ItemViews.h"
#include "KeyWindow.h"
#include "KeyboardFocus.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "Storyboard.h"
#include "TabBarController.h"
#include "TestSupport.h"
#include "VRDNavigationController.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QTimer>
#include <QSignalSpy>

namespace {

// A screen that writes its lifecycle calls into a shared log.
class Recorder : public ViewController
{
public:
    // The log is not owned and is written on every lifecycle callback, so it must outlive the
    // recorder; the caller's local QStringList does, because the Window that owns the recorder is
    // destroyed before it.
    Recorder(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
        // The name doubles as the title, so PageHooks logs this screen and a screen pushed above
        // it shows "A" on its back button, as the push test expects.
        setTitle(name);
    }

protected:
    // Entries are the name plus the event, for example "B.willAppear". The animated flag is
    // ignored, so animated and instant transitions must produce the same list.
    void viewDidLoad() override { *m_log << m_name + ".didLoad"; }
    void viewWillAppear(bool) override { *m_log << m_name + ".willAppear"; }
    void viewDidAppear(bool) override { *m_log << m_name + ".didAppear"; }
    void viewWillDisappear(bool) override { *m_log << m_name + ".willDisappear"; }
    void viewDidDisappear(bool) override { *m_log << m_name + ".didDisappear"; }

private:
    QString m_name;
    // Dereferenced without a check in every override.
    QStringList *m_log;
};

// Installed globally through ViewController::setHooks; it sees the load, will-appear and
// will-disappear of every controller, containers included, but no did-appear or did-disappear.
class PageHooks : public ViewControllerHooks
{
public:
    // Containers are screens too; only the titled ones are logged.
    void viewDidLoad(ViewController *c) override { add("load ", c); }
    void viewWillAppear(ViewController *c, bool) override { add("begin ", c); }
    void viewWillDisappear(ViewController *c, bool) override { add("end ", c); }
    // Builds entries such as "end A" by joining the C string prefix to the title; controllers with
    // an empty title are dropped, which keeps navigation and tab containers out of the log.
    void add(const char *what, ViewController *c)
    {
        if (!c->title().isEmpty())
            log << what + c->title();
    }
    QStringList log;
};

// Tab delegate that records every question and every completed selection as indices into the tab
// list.
class Gate : public TabBarControllerDelegate
{
public:
    // The index is recorded before the answer, so refused tabs still appear in asked; a controller
    // not in the list gives -1, which is refused only if -1 is listed.
    bool shouldSelectViewController(TabBarController *tabs, ViewController *c) override
    {
        asked << tabs->viewControllers().indexOf(c);
        return !refused.contains(tabs->viewControllers().indexOf(c));
    }
    // Called only for selections that went through, so a refused click leaves selected empty.
    void didSelectViewController(TabBarController *tabs, ViewController *c) override
    {
        selected << tabs->viewControllers().indexOf(c);
    }
    // Indices the gate answers no for; filled by the test before the delegate is set.
    QList<int> refused;
    QList<int> asked;
    QList<int> selected;
};

// A screen with a field to type in.
class FormScreen : public ViewController
{
public:
    // The field is added before the button, so Tab goes field then button; the trailing stretch
    // keeps both at the top. Tests append widgets after the stretch or insert at index 1 to fit a
    // list between field and button.
    explicit FormScreen(const QString &name)
        : field(new QLineEdit(this))
        , button(new QPushButton("ok", this))
    {
        setTitle(name);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch();
    }
    // Public so the slots can focus and inspect them directly.
    QLineEdit *field;
    QPushButton *button;
};

// A phone-sized key window holding one widget.
struct Window
{
    // A null content leaves an empty key window, which the alert and HUD slots use as the surface
    // they appear over.
    explicit Window(QWidget *content = nullptr)
    {
        // 375 by 667 is the phone-sized surface; presented screens are checked to take this same
        // size.
        window.resize(375, 667);
        auto *layout = new QVBoxLayout(&window);
        // Zero margins make the content fill the window, so window coordinates and content
        // coordinates differ only by the content's position.
        layout->setContentsMargins(0, 0, 0, 0);
        if (content)
            layout->addWidget(content);
        // Registered as the key window before it is shown, so the content's first appearance
        // already happens inside the key window.
        KeyWindow::set(&window);
        window.show();
    }
    // Shown, active and focused, as the worker meets it.
    bool activate()
    {
        window.activateWindow();
        // Returns false if activation does not arrive within Qt Test's default timeout; slots that
        // depend on focus or key delivery wrap this in QVERIFY.
        return QTest::qWaitForWindowActive(&window);
    }
    // A click that goes through the window, as a user's would.
    void clickAt(QWidget *target)
    {
        // The target's centre is mapped into window coordinates and the click is sent to the
        // QWindow, so Qt routes it to whatever widget lies on top at that point; a HUD mask over
        // the target receives it instead.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, target->rect().center()));
    }
    // Held by value: the window and all content parented into it are destroyed when a slot's
    // Window goes out of scope, which is why slots create screens with new and never delete them.
    QWidget window;
};

} // namespace

// Qt Test runs each private slot in declaration order; registrations in static registries such as
// Storyboard persist into the slots that follow.
class TestUiFrame : public QObject
{
    Q_OBJECT
private slots:
    void pushAndPopRunTheLifecycleInOrder_data()
    {
        // Runs the push and pop checks once with the pushed screen keeping the tab bar and once
        // with it hiding the bar.
        QTest::addColumn<bool>("hidesTabBar");
        QTest::newRow("keeps tab bar") << false;
        QTest::newRow("hides tab bar") << true;
    }
    void pushAndPopRunTheLifecycleInOrder()
    {
        QFETCH(bool, hidesTabBar);
        QStringList log;
        PageHooks hooks;
        // Hooks are global; the scope guard clears them even when a failed QCOMPARE returns from
        // the slot early.
        ViewController::setHooks(&hooks);
        auto unhook = qScopeGuard([] { ViewController::setHooks(nullptr); });
        auto *tabs = new TabBarController;
        // Tab 0 is a navigation stack with A as root; tab 1, T, is never selected, so no T entries
        // ever reach the log.
        auto *nav = new NavigationController(new Recorder("A", &log));
        // The item is given only a title; its three remaining fields are empty.
        nav->viewControllers().first()->setTabBarItem({"任务中心", {}, {}, {}});
        tabs->setViewControllers({nav, new Recorder("T", &log)});
        Window w(tabs);
        QCOMPARE(tabs->tabButton(0)->text(), QString("任务中心")); // a stack shows its root's item
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Waiting for exposure lets the first tab finish its appearance; only the selected tab
        // loads.
        QCOMPARE(log, QStringList({"A.didLoad", "A.willAppear", "A.didAppear"}));
        // Only load and begin entries appear: the hooks get no did events, and the untitled
        // containers are filtered.
        QCOMPARE(hooks.log, QStringList({"load A", "begin A"}));
        log.clear();
        hooks.log.clear();

        // B is new, so it loads first; the disappear and appear halves then interleave will, will,
        // did, did.
        auto *b = new Recorder("B", &log);
        b->setHidesBottomBarWhenPushed(hidesTabBar);
        nav->pushViewController(b, true);
        QCOMPARE(log, QStringList({"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
        QCOMPARE(hooks.log, QStringList({"load B", "end A", "begin B"}));
        QCOMPARE(b->navigationController(), nav);
        QCOMPARE(b->tabBarController(), tabs);
        // The tab bar's hidden state follows the pushed screen's flag in both rows.
        QCOMPARE(tabs->isTabBarHidden(), hidesTabBar);
        QVERIFY(nav->backButton()->isVisible());
        // The back button carries the title of the screen below, A.
        QCOMPARE(nav->backButton()->text(), QString("A"));
        QCOMPARE(nav->titleLabel()->text(), QString("B"));
        log.clear();

        // The QPointer turns null once the popped screen is deleted.
        QPointer<Recorder> gone(b);
        // The back button is clicked through the window, as a pointer would.
        w.clickAt(nav->backButton());
        QCOMPARE(log, QStringList({"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
        QVERIFY(!tabs->isTabBarHidden());
        QVERIFY(!nav->backButton()->isVisible());
        QCOMPARE(nav->viewControllers().size(), 1);
        // QTRY_VERIFY lets the popped screen's deletion happen on a later turn of the event loop.
        QTRY_VERIFY(!gone);
    }

    // A tab's badge is drawn as a red mark over its image; the title stays the title.
    void tabBadge()
    {
        auto *tabs = new TabBarController;
        auto *messages = new ViewController;
        // Tab 1 is titled so its button text can be checked to stay the same with and without a
        // badge.
        messages->setTabBarItem({"我的", {}, {}, {}});
        tabs->setViewControllers({new ViewController, messages});
        Window w(tabs);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QToolButton *button = tabs->tabButton(1);
        // Counts strongly red pixels (red above 200, green and blue under 100) in a grab of the
        // tab button.
        auto redPixels = [button] {
            const QImage image = button->grab().toImage();
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 100 && c.blue() < 100;
                }
            return red;
        };
        // The plain button must have none, so any red counted later comes from the badge.
        QCOMPARE(redPixels(), 0);
        TabBarItem item = messages->tabBarItem();
        item.badgeValue = "2";
        // The badge reaches the button only by setting the whole item again; editing the copy
        // alone changes nothing.
        messages->setTabBarItem(item);
        QCOMPARE(button->text(), QString("我的"));
        // The badge is also exposed as a dynamic property on the tab button.
        QCOMPARE(button->property("badgeValue").toString(), QString("2"));
        // More than 50 red pixels counts as a drawn badge mark.
        QVERIFY(redPixels() > 50);
        item.badgeValue.clear();
        // An empty badge value removes the mark entirely.
        messages->setTabBarItem(item);
        QCOMPARE(button->text(), QString("我的"));
        QCOMPARE(redPixels(), 0);
    }

    // On the red bar: a disabled item fades; the back chevron stays visible under the pointer.
    void barItemsShowTheirState()
    {
        auto *root = new ViewController;
        root->setTitle("A");
        // The red bar variant of the navigation controller, whose bar items are drawn white.
        auto *nav = new VRDNavigationController(root);
        Window w(nav);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        auto *top = new ViewController;
        // A bar button with an empty action: only its drawing matters here.
        QToolButton *item = ViewController::barButton("常见问题", {});
        top->setRightBarButtonItem(item);
        nav->pushViewController(top, false);
        // Counts near-white pixels, those whose qGray is above 235.
        auto whitePixels = [](QWidget *widget) {
            const QImage image = widget->grab().toImage();
            int white = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    white += qGray(image.pixel(x, y)) > 235;
            return white;
        };
        const int usable = whitePixels(item);
        QVERIFY(usable > 20);
        item->setEnabled(false);
        // Disabling must cut the white count below half; the message prints the actual count on
        // failure.
        QVERIFY2(whitePixels(item) < usable / 2, qPrintable(QString::number(whitePixels(item))));

        QToolButton *back = nav->backButton();
        // The back button may only become visible once the push has been laid out, so it is
        // polled.
        QTRY_VERIFY(back->isVisible());
        // A thin chevron and one letter: how much of them is fully white depends on the
        // display's antialiasing (18 pixels under X, 25 offscreen).
        const int resting = whitePixels(back);
        QVERIFY2(resting > 10, qPrintable(QString::number(resting)));
        // The pointer itself moves there: on X a synthetic move alone does not enter the button.
        QCursor::setPos(back->mapToGlobal(back->rect().center()));
        // Hover is polled until Qt has registered the pointer entering the button.
        QTRY_VERIFY(back->underMouse());
        const QImage hovered = back->grab().toImage();
        // The chevron's white is still there and the panel behind it is not white.
        QVERIFY2(whitePixels(back) > resting / 2, qPrintable(QString::number(whitePixels(back))));
        // The pixel one in from the left edge at mid-height lies in the hover panel, not on the
        // chevron, and must not be white.
        QVERIFY(qGray(hovered.pixel(1, hovered.height() / 2)) < 235);
    }

    void popToRootAndTheBackTitle()
    {
        QStringList log;
        auto *root = new Recorder("A", &log);
        // A single space as back title: it replaces the root's title on the back button of the
        // screen above it.
        root->setBackBarButtonTitle(" ");
        auto *nav = new NavigationController(root);
        Window w(nav);
        // Pushes without animation, leaving A, B, C, D with D on top and C's title on the back
        // button.
        for (const char *name : {"B", "C", "D"})
            nav->pushViewController(new Recorder(name, &log), false);
        QCOMPARE(nav->backButton()->text(), QString("C"));
        // Pops C and D, leaving B on top over A; the back button now shows A's back title, not its
        // title.
        nav->popToViewController(nav->viewControllers().at(1), false);
        QCOMPARE(nav->backButton()->text(), QString(" "));
        log.clear();
        // popToRootViewController returns the screens it popped: here only B.
        QCOMPARE(nav->popToRootViewController(false).size(), 1);
        QCOMPARE(log, QStringList({"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
        // The root is never popped; the call returns nullptr and the stack keeps A.
        QCOMPARE(nav->popViewController(false), nullptr);
    }

    void barButtonsFollowTheTopScreen()
    {
        QStringList log;
        auto *root = new Recorder("A", &log);
        int pressed = 0;
        // The action captures pressed by reference, which lives until the slot ends, longer than
        // the window.
        root->setRightBarButtonItem(ViewController::barButton("Go", [&] { ++pressed; }));
        auto *nav = new NavigationController(root);
        Window w(nav);
        // Guarded so the later checks would fail rather than crash if the button were deleted.
        QPointer<QWidget> right = root->rightBarButtonItem();
        QVERIFY(right->isVisible());
        w.clickAt(right);
        QCOMPARE(pressed, 1);
        nav->pushViewController(new Recorder("B", &log), false);
        // The bar shows only the top screen's items: A's button hides while B is pushed and
        // returns when B pops.
        QVERIFY(!right->isVisible());
        nav->popViewController(false);
        QVERIFY(right->isVisible());
    }

    // The tab bar by keys, as desktop tab bars go: Tab reaches it once, on the selected tab (also
    // after a mouse choice); the arrows, Home and End move along it and Return or Space opens
    // the tab with the focus, which stays on the bar.
    void tabBarByKeys_data()
    {
        // clicked is the tab clicked first, -1 for none; opened is the tab selected after the
        // keys.
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("opened");
        const int right = Qt::Key_Right;
        const int left = Qt::Key_Left;
        QTest::newRow("Right, Return") << -1 << QList<int>{right, Qt::Key_Return} << 1;
        QTest::newRow("Right twice, Space") << -1 << QList<int>{right, right, Qt::Key_Space} << 2;
        // Left from tab 0 wraps to tab 3; in the End row End goes to 3 and Left back to 2.
        QTest::newRow("Left goes round, Return") << -1 << QList<int>{left, Qt::Key_Return} << 3;
        QTest::newRow("End, Left, Space") << -1 << QList<int>{Qt::Key_End, left, Qt::Key_Space} << 2;
        QTest::newRow("arrows alone open nothing") << -1 << QList<int>{right, right} << 0;
        QTest::newRow("after a click, Left, Return") << 2 << QList<int>{left, Qt::Key_Return} << 1;
        // From tab 3, Home moves to tab 0 and Space opens it.
        QTest::newRow("after a click, Home, Space") << 3 << QList<int>{Qt::Key_Home, Qt::Key_Space} << 0;
    }
    void tabBarByKeys()
    {
        QFETCH(int, clicked);
        QFETCH(QList<int>, keys);
        QFETCH(int, opened);
        auto *tabs = new TabBarController;
        QList<FormScreen *> screens;
        for (const char *name : {"0", "1", "2", "3"}) {
            screens << new FormScreen(name);
            screens.last()->setTabBarItem({name, {}, {}, {}});
        }
        // The FormScreen pointers are converted to the ViewController list through the iterator
        // constructor.
        tabs->setViewControllers({screens.begin(), screens.end()});
        Window w(tabs);
        QVERIFY(w.activate());
        if (clicked >= 0)
            w.clickAt(tabs->tabButton(clicked));
        const int selected = tabs->selectedIndex();
        // With no click the first tab stays selected, hence qMax of clicked and 0.
        QCOMPARE(selected, qMax(clicked, 0));
        // Round the window by Tab: the bar is one stop, the selected tab.
        screens.at(selected)->field->setFocus(Qt::TabFocusReason);
        QList<QWidget *> barStops;
        for (int i = 0; i < 6; ++i) { // twice round the field, the button and the bar
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Records only stops inside the tab bar.
            if (tabs->tabBar()->isAncestorOf(QApplication::focusWidget()))
                barStops << QApplication::focusWidget();
        }
        // Two rounds give exactly two bar stops, both the selected tab's button, never another
        // tab.
        QCOMPARE(barStops, (QList<QWidget *>{tabs->tabButton(selected), tabs->tabButton(selected)}));
        // The key sequence starts on the selected tab as though reached by Tab.
        tabs->tabButton(selected)->setFocus(Qt::TabFocusReason);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(tabs->selectedIndex(), opened);
        QVERIFY(tabs->tabButton(opened)->isChecked());
        // Opening a tab by key leaves the focus on the bar rather than moving it into the screen.
        QVERIFY(tabs->tabBar()->isAncestorOf(QApplication::focusWidget()));
        // Tab leaves the bar for the screen and comes back to the open tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(screens.at(opened)->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab from the screen returns to the opened tab's button, not the tab that had focus
        // first.
        QCOMPARE(QApplication::focusWidget(), tabs->tabButton(opened));
    }

    // Ctrl+Tab and Ctrl+Shift+Tab (Ctrl+PgDown, Ctrl+PgUp) open the next or the previous tab from
    // anywhere in the tabs, round the ends, and the keys go on in the screen that came; the gate
    // still asks. An alert keeps them, and a pushed screen that hides the bar too.
    void ctrlTabMovesBetweenTabs_data()
    {
        // Key and modifiers are stored as ints and cast back before use; situation chooses the
        // setup and opened is the expected tab.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("opened");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << "" << 1;
        QTest::newRow("Ctrl+Shift+Tab goes round") << int(Qt::Key_Tab) << ctrlShift << "" << 3;
        QTest::newRow("Ctrl+Shift+Backtab goes round") << int(Qt::Key_Backtab) << ctrlShift << "" << 3;
        QTest::newRow("Ctrl+PgDown") << int(Qt::Key_PageDown) << ctrl << "" << 1;
        QTest::newRow("Ctrl+PgUp goes round") << int(Qt::Key_PageUp) << ctrl << "" << 3;
        // The gate refuses tab 1, so Ctrl+Tab from tab 0 stays on tab 0.
        QTest::newRow("Ctrl+Tab, refused") << int(Qt::Key_Tab) << ctrl << "refused" << 0;
        QTest::newRow("Ctrl+Tab under an alert") << int(Qt::Key_Tab) << ctrl << "alert" << 0;
        QTest::newRow("Ctrl+Tab, bar hidden") << int(Qt::Key_Tab) << ctrl << "pushed" << 0;
    }
    void ctrlTabMovesBetweenTabs()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, situation);
        QFETCH(int, opened);
        auto *tabs = new TabBarController;
        QList<FormScreen *> screens;
        for (const char *name : {"0", "1", "2", "3"})
            screens << new FormScreen(name);
        // Tab 0 is a stack with screen 0 as root, so a screen can be pushed into it.
        auto *nav = new NavigationController(screens.first());
        tabs->setViewControllers({nav, screens.at(1), screens.at(2), screens.at(3)});
        Gate gate;
        if (situation == "refused")
            gate.refused = {1};
        tabs->setDelegate(&gate);
        Window w(tabs);
        QVERIFY(w.activate());
        QLineEdit *field = screens.first()->field;
        if (situation == "pushed") {
            auto *top = new FormScreen("top");
            top->setHidesBottomBarWhenPushed(true);
            // The pushed screen hides the tab bar, and its field takes the focus in place of
            // screen 0's.
            nav->pushViewController(top, false);
            field = top->field;
        }
        field->setFocus(Qt::TabFocusReason);
        QPointer<AlertView> alert;
        // The QPointer lets the guard delete the alert only if it still exists; deleting null does
        // nothing.
        auto closeAlert = qScopeGuard([&alert] { delete alert; });
        if (situation == "alert") {
            alert = new AlertView("title", "message", nullptr, "ok");
            alert->show();
        }
        // Sent to the focus widget, which sits inside a screen, not in the tab bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs->selectedIndex(), opened);
        if (opened > 0) {
            // Arriving on a tab for the first time puts the focus in its field.
            QCOMPARE(QApplication::focusWidget(), screens.at(opened)->field);
            // Round to the first tab: the keys are where the worker left them there.
            screens.at(opened)->button->setFocus(Qt::TabFocusReason);
            // Ctrl+Tab from tab opened to tab 0 wraps past the end: from 1 it takes three presses,
            // 1 to 2 to 3 to 0; from 3, one.
            for (int i = opened; i < 4; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(tabs->selectedIndex(), 0);
            // Tab 0 gets the focus back where it was left before the switch: the field, or the
            // pushed screen's field.
            QCOMPARE(QApplication::focusWidget(), field);
        }
    }

    void tabDelegateVetoesASelection()
    {
        QStringList log;
        auto *tabs = new TabBarController;
        tabs->setViewControllers({new Recorder("0", &log), new Recorder("1", &log), new Recorder("2", &log)});
        Gate gate;
        gate.refused = {1};
        tabs->setDelegate(&gate);
        Window w(tabs);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Drops the start-up entries so only the clicks are compared.
        log.clear();

        w.clickAt(tabs->tabButton(1));
        QCOMPARE(tabs->selectedIndex(), 0);
        QVERIFY(!tabs->tabButton(1)->isChecked());
        QVERIFY(tabs->tabButton(0)->isChecked());
        // A refused click runs no lifecycle, leaves tab 0 checked and reports no selection.
        QVERIFY(log.isEmpty());
        QVERIFY(gate.selected.isEmpty());

        w.clickAt(tabs->tabButton(2));
        QCOMPARE(tabs->selectedIndex(), 2);
        QCOMPARE(gate.asked, QList<int>({1, 2}));
        QCOMPARE(gate.selected, QList<int>({2}));
        // The new tab loads only after the old one's willDisappear, unlike a push, where the new
        // screen loads first.
        QCOMPARE(log, QStringList({"0.willDisappear", "2.didLoad", "2.willAppear", "0.didDisappear", "2.didAppear"}));

        // Selecting in code does not ask.
        tabs->setSelectedIndex(1);
        QCOMPARE(tabs->selectedIndex(), 1);
        // setSelectedIndex skips the delegate, so asked keeps its two entries.
        QCOMPARE(gate.asked.size(), 2);
    }

    void presentedScreenCoversAndGoes()
    {
        QStringList log;
        auto *root = new Recorder("A", &log);
        Window w(root);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        log.clear();
        auto *login = new Recorder("L", &log);
        // Presented screen wrapped in its own stack; the lifecycle order matches a push.
        root->presentViewController(new NavigationController(login), true);
        QCOMPARE(log, QStringList({"A.willDisappear", "L.didLoad", "L.willAppear", "A.didDisappear", "L.didAppear"}));
        QVERIFY(login->isVisible());
        // The presented stack covers the whole key window.
        QCOMPARE(login->window()->size(), w.window.size());
        log.clear();
        QPointer<Recorder> gone(login);
        // Dismissing from the screen inside the presented stack removes the whole presentation.
        login->dismissViewController(true);
        QCOMPARE(log, QStringList({"L.willDisappear", "A.willAppear", "L.didDisappear", "A.didAppear"}));
        // The deletion may come on a later turn of the event loop.
        QTRY_VERIFY(!gone);
        QCOMPARE(root->presentedViewController(), nullptr);
    }

    void storyboardMakesRegisteredScreens()
    {
        // Registers a factory under a storyboard name and an identifier.
        Storyboard::registerScreen("Task", "TaskDetailViewController", [] {
            auto *c = new ViewController;
            c->setTitle("detail");
            return c;
        });
        // Owned here through unique_ptr, since the made screen is never put into a window.
        std::unique_ptr<ViewController> made(Storyboard::instantiate("Task", "TaskDetailViewController"));
        QVERIFY(made);
        QCOMPARE(made->title(), QString("detail"));
        QCOMPARE(Storyboard::instantiate("Task", "Nothing"), nullptr);
        // Lookup needs both names to match: a known identifier under another storyboard gives
        // nullptr.
        QCOMPARE(Storyboard::instantiate("Main", "TaskDetailViewController"), nullptr);
    }

    void alertAnswersItsBlockWithTheButtonIndex()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        int answered = -1;
        int answeredTag = 0;
        // Null delegate, a cancel title and two others: the cancel is index 0, the others 1 and 2.
        auto *alert = new AlertView("发现可用的新版本2.0", "log", nullptr, "忽略此版本", {"立即更新", "稍后提示"});
        // The tag is an arbitrary marker used to identify this alert in visibleAlerts and in the
        // block.
        alert->setTag(99997);
        // The block receives the alert and the pressed index; both are written to locals captured
        // by reference.
        alert->showWithCompletionBlock([&](AlertView *a, int index) {
            answered = index;
            answeredTag = a->tag();
        });
        const QList<AlertView *> visible = AlertView::visibleAlerts();
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first()->tag(), 99997);
        QCOMPARE(visible.first()->buttonTitleAtIndex(2), QString("稍后提示"));
        QCOMPARE(visible.first()->cancelButtonIndex(), 0);
        w.clickAt(visible.first()->buttonAtIndex(2));
        QCOMPARE(answered, 2);
        QCOMPARE(answeredTag, 99997);
        // An answered alert leaves the visible list.
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void alertDelegateAndCancel()
    {
        // Local delegate recording pressed indices and cancel calls.
        struct Delegate : AlertViewDelegate
        {
            void clickedButtonAtIndex(AlertView *, int index) override { clicked << index; }
            void alertViewCancel(AlertView *) override { ++cancelled; }
            QList<int> clicked;
            int cancelled = 0;
        } delegate;
        Window w;
        auto *alert = new AlertView("t", "m", &delegate, "取消", {"确定"});
        alert->show();
        // Index 1 is the single other button; the delegate hears it once.
        alert->pressButton(1);
        QCOMPARE(delegate.clicked, QList<int>({1}));
        alert->pressButton(0); // already dismissed: nothing more
        QCOMPARE(delegate.clicked.size(), 1);

        auto *second = new AlertView("t", "m", &delegate, "取消");
        int blockIndex = -2;
        second->setCompletionBlock([&](AlertView *, int i) { blockIndex = i; }); // replaces the delegate
        second->show();
        // cancel reports the cancel index 0 to the block; the delegate's alertViewCancel is not
        // called.
        second->cancel();
        QCOMPARE(blockIndex, 0);
        QCOMPARE(delegate.cancelled, 0);
    }

    // Escape and Alt+Left act as the way back of the screen in front, from wherever the focus is.
    void backKeysLeaveTheScreenInFront_data()
    {
        // expected is one of popped, asked, dismissed or stays, worked out after the key from the
        // stacks' state.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char *, QString>> situations = {
            {"pushed", "popped"},
            {"pushed with its own back", "asked"},
            {"pushed, focus in the tab bar", "popped"},
            {"pushed, focus on a button", "popped"},
            {"presented with cancel", "dismissed"},
            {"pushed under a presented one", "dismissed"},
            {"tab root", "stays"},
            {"composing", "stays"},
        };
        // Each situation produces an Escape row and an Alt+Left row with the same expectation.
        for (const auto &[situation, expected] : situations) {
            QTest::addRow("%s, Escape", situation) << QString(situation) << int(Qt::Key_Escape) << 0 << expected;
            QTest::addRow("%s, Alt+Left", situation)
                << QString(situation) << int(Qt::Key_Left) << int(Qt::AltModifier) << expected;
        }
        // Left without Alt does nothing to the stack.
        QTest::newRow("pushed, Left alone") << "pushed" << int(Qt::Key_Left) << 0 << "stays";
    }
    void backKeysLeaveTheScreenInFront()
    {
        QFETCH(QString, situation);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        auto *root = new FormScreen("A");
        auto *nav = new NavigationController(root);
        auto *tabs = new TabBarController;
        // The second tab exists only so the tab bar has another button to hold the focus.
        tabs->setViewControllers({nav, new ViewController});
        Window w(tabs);
        QVERIFY(w.activate());
        // Counts presses of B's own back button, which stands in for the default pop.
        int asked = 0;
        QPointer<FormScreen> top;
        // Every situation but the tab root pushes B over A.
        if (situation != "tab root") {
            top = new FormScreen("B");
            if (situation == "pushed with its own back") // a screen that asks before it goes
                top->setLeftBarButtonItem(ViewController::barButton("back", [&] { ++asked; }));
            nav->pushViewController(top, false);
        }
        // In these situations a presented screen, login, is the screen in front.
        const bool presents = situation.startsWith("presented") || situation.startsWith("pushed under");
        FormScreen *front = top ? top.data() : root;
        if (presents) {
            auto *login = new FormScreen("L");
            // The login's cancel button dismisses it; the back keys are expected to trigger this
            // button.
            login->setLeftBarButtonItem(ViewController::barButton("取消", [login] { login->dismissViewController(true); }));
            (situation.startsWith("presented") ? static_cast<ViewController *>(tabs) : top.data())
                ->presentViewController(new NavigationController(login), false);
            front = login;
        }
        // Focus starts in the front screen's field, then moves in the two focus situations.
        front->field->setFocus();
        if (situation.contains("focus in the tab bar"))
            tabs->tabButton(0)->setFocus(Qt::TabFocusReason);
        if (situation.contains("focus on a button"))
            front->button->setFocus(Qt::TabFocusReason);
        // A preedit of "ni" with no attributes puts the field into composition, during which the
        // back keys belong to the input method.
        if (situation == "composing") {
            QInputMethodEvent preedit("ni", {});
            QApplication::sendEvent(front->field, &preedit);
        }
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Sent to whatever holds the focus, not to the window.
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // asked wins; a presentation counts as dismissed only if neither tabs nor B still present
        // anything; otherwise B gone leaves one screen, popped.
        QString outcome = "stays";
        if (asked)
            outcome = "asked";
        else if (presents)
            outcome = tabs->presentedViewController() || (top && top->presentedViewController()) ? "stays" : "dismissed";
        else if (top && nav->viewControllers().size() == 1)
            outcome = "popped";
        QCOMPARE(outcome, expected);
        // When B's own back ran, or the login over B was dismissed, B must still be on the stack.
        if (expected == "asked" || (presents && top))
            QCOMPARE(nav->viewControllers().size(), 2); // only the way back of the screen in front ran

        if (situation == "composing") {
            // Once the composition is committed, Escape is the screen's again.
            QInputMethodEvent commit;
            // Committing a string ends the composition.
            commit.setCommitString("你");
            QApplication::sendEvent(front->field, &commit);
            QTest::keyClick(front->field, Qt::Key_Escape);
            // The next Escape pops B, leaving only A.
            QCOMPARE(nav->viewControllers().size(), 1);
        }
    }

    // A screen pushed while the focus was nowhere (a focused button turned off for a request, then
    // a timer's push) takes it as a presented one does: the back keys work at once.
    void pushTakesTheFocusLeftBehind_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char *before : {"nothing focused", "focused button turned off"}) {
            QTest::addRow("%s, Escape", before) << QString(before) << int(Qt::Key_Escape) << 0;
            QTest::addRow("%s, Alt+Left", before) << QString(before) << int(Qt::Key_Left) << int(Qt::AltModifier);
        }
    }
    void pushTakesTheFocusLeftBehind()
    {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto *root = new FormScreen("A");
        // root is pushed over an untitled screen, so it too has a way back and the back keys can
        // pop B.
        auto *nav = new NavigationController(new ViewController);
        nav->pushViewController(root, false);
        Window w(nav);
        QVERIFY(w.activate());
        // Either the focus is cleared, or the focused button is disabled; in both rows root holds
        // no useful focus when B comes.
        root->button->setFocus(Qt::TabFocusReason);
        if (before == "nothing focused")
            root->button->clearFocus();
        else
            root->button->setEnabled(false);
        auto *top = new FormScreen("B");
        // The push runs from a zero timer on a later event loop turn, away from any input event.
        QTimer::singleShot(0, nav, [nav, top] { nav->pushViewController(top, true); });
        // Polled because the push is animated.
        QTRY_COMPARE(nav->topViewController(), top);
        QVERIFY(QApplication::focusWidget() && top->isAncestorOf(QApplication::focusWidget()));
        // Sent to the window handle, so the key reaches whatever widget Qt delivers to, not a
        // chosen widget.
        QTest::keyClick(w.window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // B was popped: the back keys worked without a click first.
        QCOMPARE(nav->topViewController(), root);
    }

    // Back on a screen the keys are where the worker left them: on its bar button too, which
    // lies outside the screen, and on a screen that turns itself off while it loads, once it
    // is on again (unless the worker has moved them meanwhile).
    void backReturnsTheFocusWhereItWas_data()
    {
        // left picks where focus was when B opened; loads disables root before the way back;
        // movedMeanwhile moves focus elsewhere before root is enabled again.
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("movedMeanwhile");
        QTest::newRow("bar button") << "bar" << false << false;
        QTest::newRow("button") << "button" << false << false;
        QTest::newRow("bar button, loading") << "bar" << true << false;
        QTest::newRow("button, loading") << "button" << true << false;
        QTest::newRow("button, loading, moved meanwhile") << "button" << true << true;
    }
    void backReturnsTheFocusWhereItWas()
    {
        QFETCH(QString, left);
        QFETCH(bool, loads);
        QFETCH(bool, movedMeanwhile);
        auto *root = new FormScreen("A");
        QToolButton *bar = ViewController::barButton("帮助", {});
        root->setRightBarButtonItem(bar);
        auto *other = new FormScreen("other");
        auto *nav = new NavigationController(root);
        auto *tabs = new TabBarController;
        tabs->setViewControllers({nav, other});
        auto *top = new FormScreen("B");
        // The bar button and root's button both push the same B, so either can be the one left
        // behind.
        QObject::connect(bar, &QToolButton::clicked, nav, [nav, top] { nav->pushViewController(top, true); });
        QObject::connect(root->button, &QPushButton::clicked, nav, [nav, top] { nav->pushViewController(top, true); });
        Window w(tabs);
        QVERIFY(w.activate());
        QWidget *where = left == "bar" ? static_cast<QWidget *>(bar) : root->button;
        where->setFocus(Qt::TabFocusReason);
        // Space clicks the focused button, pushing B with the focus in it.
        QTest::keyClick(where, Qt::Key_Space);
        QCOMPARE(nav->topViewController(), top);
        QVERIFY(top->isAncestorOf(QApplication::focusWidget()));
        // A screen that loads each time it shows, as the profile screen does.
        QTimer loaded;
        loaded.setSingleShot(true);
        loaded.setInterval(300);
        QObject::connect(&loaded, &QTimer::timeout, root, [root] { root->setEnabled(true); });
        if (loads) {
            root->setEnabled(false);
            // The timer re-enables root 300 milliseconds after the pop begins.
            loaded.start();
        }
        // Escape pops B while root is still disabled in the loading rows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(nav->topViewController(), root);
        if (movedMeanwhile) {
            tabs->tabButton(1)->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(root->isEnabled());
            QTest::qWait(50);
            // After root is enabled and 50 more milliseconds, the focus must still be on the tab
            // button the worker chose.
            QCOMPARE(QApplication::focusWidget(), tabs->tabButton(1));
            return;
        }
        QTRY_VERIFY(root->isEnabled());
        // Otherwise the focus returns to the bar button or the button, polled until root is
        // enabled.
        QTRY_COMPARE(QApplication::focusWidget(), where);
    }

    // Inside a loaded page the page's surface has the keys; the back keys still leave it.
    void backKeysLeaveAPage_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void backKeysLeaveAPage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto *nav = new NavigationController(new FormScreen("A"));
        Window w(nav);
        QVERIFY(w.activate());
        auto *page = new ViewController;
        // The web view fills the page through a vertical layout.
        auto *web = new QWebEngineView(page);
        (new QVBoxLayout(page))->addWidget(web);
        QSignalSpy loaded(web, &QWebEngineView::loadFinished);
        // The onkeydown handler sets the document title to "key", so web->title() changing proves
        // a key reached the page.
        web->setHtml("<html><body style=\"margin:0\" onkeydown=\"document.title='key'\">"
                     "<textarea id=\"t\" style=\"width:300px;height:300px\"></textarea></body></html>");
        nav->pushViewController(page, false);
        // Web engine start-up can be slow, so the load gets 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        // A page may not take input until its first frame is up: click into the text until it
        // has the focus and hears keys.
        const bool inPage = QTest::qWaitFor([&] {
            // focusProxy is the render surface once it exists; until then only the key is sent.
            if (QWidget *surface = web->focusProxy())
                w.clickAt(surface);
            QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
            // Each attempt waits one second for the title; the whole retry gets 30 seconds.
            return QTest::qWaitFor([&] { return web->title() == "key"; }, 1000);
        }, 30000);
        QVERIFY(inPage);
        // The page's surface, not the web view, is the window's focus widget.
        QTRY_COMPARE(w.window.focusWidget(), web->focusProxy());
        QTest::keyClick(w.window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The back key popped the page, leaving only A.
        QCOMPARE(nav->viewControllers().size(), 1);
    }

    // The ring shows once the keys move the focus, not on a screen opened with a click.
    void focusRingFollowsTheKeys()
    {
        auto *root = new FormScreen("A");
        auto *nav = new NavigationController(root);
        Window w(nav);
        QVERIFY(w.activate());
        auto *top = new FormScreen("B");
        top->field->setFocusPolicy(Qt::NoFocus); // the screen's first tab stop is its button
        // A click on root's button pushes B.
        connect(root->button, &QPushButton::clicked, nav, [nav, top] { nav->pushViewController(top, true); });
        root->field->setFocus();
        QTest::keyClick(root->field, Qt::Key_Tab); // the keys were used before
        w.clickAt(root->button);
        QCOMPARE(nav->topViewController(), top);
        // B's first tab stop, its button, takes the focus even though B was opened by a click.
        QCOMPARE(QApplication::focusWidget(), top->button);
        // No ring after a mouse action, although keys had been used before.
        QVERIFY(!KeyboardFocus::ring());
        QTest::keyClick(top->button, Qt::Key_Down);
        // A key that moves the focus brings the ring up.
        QTRY_VERIFY(KeyboardFocus::ring());
        // The ring must enclose the focused widget; both geometries are in their parents'
        // coordinates.
        QVERIFY(KeyboardFocus::ring()->geometry().contains(QApplication::focusWidget()->geometry()));
    }

    void presentedScreenHoldsTheFocusAndGivesItBack()
    {
        auto *root = new FormScreen("A");
        Window w(new NavigationController(root));
        QVERIFY(w.activate());
        root->field->setFocus();
        auto *login = new FormScreen("L");
        // A third focus stop, placed after the stretch, so Tab has three widgets to go round.
        QPushButton *other = new QPushButton("second", login);
        login->layout()->addWidget(other);
        root->presentViewController(new NavigationController(login), false);
        // Presenting moves the focus into the presented screen's field at once.
        QCOMPARE(QApplication::focusWidget(), login->field);
        // Tab goes round the presented screen only.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The message names the widget that escaped, if any.
            QVERIFY2(login->navigationController()->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        login->dismissViewController(false);
        // Dismissal gives the focus back to root's field, where it was before presenting.
        QCOMPARE(QApplication::focusWidget(), root->field);
    }

    void returnPressesTheFocusedButtonOrTheDefault_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("fromButton");
        QTest::newRow("field, enabled") << true << false;
        QTest::newRow("field, disabled") << false << false;
        QTest::newRow("focused button") << true << true;
    }
    void returnPressesTheFocusedButtonOrTheDefault()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, fromButton);
        auto *form = new FormScreen("F");
        auto *defaultButton = new QPushButton("submit", form);
        form->layout()->addWidget(defaultButton);
        // Return in any listed field presses the default button.
        form->setDefaultButton(defaultButton, {form->field});
        defaultButton->setEnabled(enabled);
        Window w(new NavigationController(form));
        QVERIFY(w.activate());
        int submitted = 0;
        int other = 0;
        connect(defaultButton, &QPushButton::clicked, [&] { ++submitted; });
        connect(form->button, &QPushButton::clicked, [&] { ++other; });
        (fromButton ? static_cast<QWidget *>(form->button) : form->field)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // From the field, Return presses the default only when it is enabled; from a focused
        // button it presses that button and never the default.
        QCOMPARE(submitted, enabled && !fromButton ? 1 : 0);
        QCOMPARE(other, fromButton ? 1 : 0);
    }

    void keyboardFocusIsVisible()
    {
        auto *form = new FormScreen("F");
        Window w(new NavigationController(form));
        QVERIFY(w.activate());
        // Focus set by code does not show the ring.
        form->field->setFocus();
        QVERIFY(!KeyboardFocus::ring());
        // Tab moves the focus to the button, and the ring appears around it.
        QTest::keyClick(form->field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->button);
        QWidget *ring = KeyboardFocus::ring();
        QVERIFY(ring);
        QVERIFY(ring->geometry().contains(form->button->geometry()));
        // The ring shares the button's parent, so their geometries compare in the same
        // coordinates.
        QCOMPARE(ring->parentWidget(), form->button->parentWidget());
        // A click shows where the worker already looks.
        w.clickAt(form->field);
        // After the click the ring goes away, polled because it may fade.
        QTRY_VERIFY(!KeyboardFocus::ring());
    }

    // A row reached with Tab is marked and opens on Return, as with a click: the current row
    // when it is in sight, else the first row in sight.
    void tabReachesARowThatReturnOpens_data()
    {
        // scrolledTo is the row placed at the top of the view, current is a current row with
        // nothing selected (-1 for none), and opened is the row Return must open.
        QTest::addColumn<int>("scrolledTo");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("opened");
        QTest::newRow("from the field above") << 0 << -1 << false << 0;
        QTest::newRow("scrolled down") << 20 << -1 << false << 20;
        QTest::newRow("current row in sight, deselected") << 0 << 3 << false << 3;
        // Row 3 is above the view when row 20 is at the top, so the first row in sight, 20, is
        // chosen.
        QTest::newRow("current row out of sight") << 20 << 3 << false << 20;
        QTest::newRow("Shift+Tab from the button below") << 0 << -1 << true << 0;
    }
    void tabReachesARowThatReturnOpens()
    {
        QFETCH(int, scrolledTo);
        QFETCH(int, current);
        QFETCH(bool, backwards);
        QFETCH(int, opened);
        auto *screen = new FormScreen("list");
        auto *list = new QListView(screen);
        auto *model = new QStandardItemModel(list);
        // Sixty rows, more than the view shows at once, so scrolling changes what is in sight.
        for (int i = 0; i < 60; ++i)
            model->appendRow(new QStandardItem(QString("row %1").arg(i)));
        list->setModel(model);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Index 1 puts the list between field and button, before the stretch; stretch factor 1
        // gives it the spare height.
        static_cast<QVBoxLayout *>(screen->layout())->insertWidget(1, list, 1);
        QWidget::setTabOrder(screen->field, list);
        // Tab order field, list, button, so one Tab either way lands on the list.
        QWidget::setTabOrder(list, screen->button);
        QList<int> rows;
        // Records each opened row; opening is tied to the screen passed in.
        ItemViews::onRowOpened(list, screen, [&](const QModelIndex &index) { rows << index.row(); });
        Window w(new NavigationController(screen));
        QVERIFY(w.activate());
        if (current >= 0) {
            list->setCurrentIndex(model->index(current, 0));
            // Deselects, then sets the current index again with NoUpdate, leaving row 3 current
            // but unselected.
            ItemViews::deselectAll(list);
            list->selectionModel()->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
        }
        list->scrollTo(model->index(scrolledTo, 0), QAbstractItemView::PositionAtTop);
        // The scroll position is saved so reaching the list can be shown not to move it.
        const int scroll = list->verticalScrollBar()->value();
        (backwards ? static_cast<QWidget *>(screen->button) : screen->field)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), list);
        // The row chosen on arrival is the selected one.
        QVERIFY(list->selectionModel()->isRowSelected(opened, {}));
        QCOMPARE(list->verticalScrollBar()->value(), scroll); // the list stays where it was
        QTest::keyClick(list, Qt::Key_Return);
        // Return opens exactly that row, once.
        QCOMPARE(rows, QList<int>{opened});
    }

    void alertKeys_data()
    {
        // An empty cancel means no cancel button, so the other buttons start at index 0.
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<bool>("safeFirst"); // the cancel button is preferred
        const QList<int> ret{Qt::Key_Return};
        QTest::newRow("one button, Return") << "知道了" << QStringList() << ret << 0 << false;
        // With cancel and OK, Return presses OK at index 1 and Escape the cancel at 0.
        QTest::newRow("cancel and OK, Return") << "取消" << QStringList{"确定"} << ret << 1 << false;
        QTest::newRow("cancel and OK, Enter") << "取消" << QStringList{"确定"} << QList<int>{Qt::Key_Enter} << 1 << false;
        QTest::newRow("cancel and OK, Escape") << "取消" << QStringList{"确定"} << QList<int>{Qt::Key_Escape} << 0 << false;
        QTest::newRow("update, Return") << "忽略此版本" << QStringList{"立即更新", "稍后提示"} << ret << 1 << false;
        QTest::newRow("no cancel, Return") << QString() << QStringList{"立即更新"} << ret << 0 << false;
        // With no cancel, Escape answers nothing and the alert stays.
        QTest::newRow("no cancel, Escape") << QString() << QStringList{"立即更新"} << QList<int>{Qt::Key_Escape} << -1 << false;
        QTest::newRow("Tab to the next, Return")
            << "忽略此版本" << QStringList{"立即更新", "稍后提示"} << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 2 << false;
        QTest::newRow("Tab round to the cancel, Return")
            << "取消" << QStringList{"确定"} << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0 << false;
        // A confirmation whose other button destroys work prefers the safe one.
        QTest::newRow("safe first, Return") << "取消" << QStringList{"确定"} << ret << 0 << true;
        QTest::newRow("safe first, Tab, Return")
            << "取消" << QStringList{"确定"} << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 1 << true;
    }
    void alertKeys()
    {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QList<int>, keys);
        QFETCH(int, pressed);
        QFETCH(bool, safeFirst);
        auto *form = new FormScreen("F");
        auto *nav = new NavigationController(new ViewController);
        // The form is pushed over an untitled screen, so the stack holds two screens under the
        // alert.
        nav->pushViewController(form, false);
        Window w(nav);
        QVERIFY(w.activate());
        form->field->setFocus();
        int answered = -1;
        auto *alert = new AlertView("t", "m", nullptr, cancel, others);
        if (safeFirst)
            alert->setPreferredButtonIndex(alert->cancelButtonIndex());
        alert->showWithCompletionBlock([&](AlertView *, int index) { answered = index; });
        // Showing the alert moves the focus into it, or onto the alert itself.
        QVERIFY(alert->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == alert);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(answered, pressed);
        QCOMPARE(nav->viewControllers().size(), 2); // keys never reach the screen under the alert
        if (pressed >= 0)
            QCOMPARE(QApplication::focusWidget(), form->field); // back where the worker was
        else
            alert->pressButton(0);
    }

    void actionSheetOrdersItsButtons()
    {
        Window w;
        // Arguments: empty title, null delegate, cancel, destructive title, then others.
        auto *sheet = new ActionSheet(QString(), nullptr, "取消", "相册", {"拍照"});
        QCOMPARE(sheet->destructiveButtonIndex(), 0);
        QCOMPARE(sheet->buttonTitleAtIndex(1), QString("拍照"));
        // Unlike AlertView, the destructive button comes first at 0, others follow, and the cancel
        // is last, here 2.
        QCOMPARE(sheet->cancelButtonIndex(), 2);
        int chosen = -1;
        // The block takes an AlertView pointer, the same signature the alert slots use.
        sheet->showWithCompletionBlock([&](AlertView *, int i) { chosen = i; });
        w.clickAt(sheet->buttonAtIndex(1));
        QCOMPARE(chosen, 1);
    }

    void hudMaskBlocksInput_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("blocks");
        QTest::newRow("clear mask") << int(ProgressHUD::MaskClear) << true;
        QTest::newRow("dark mask") << int(ProgressHUD::MaskBlack) << true;
        QTest::newRow("no mask") << int(ProgressHUD::MaskNone) << false;
    }
    void hudMaskBlocksInput()
    {
        QFETCH(int, mask);
        QFETCH(bool, blocks);
        // A plain page with the button at the origin and the field moved 100 pixels down, so they
        // do not overlap.
        auto *page = new QWidget;
        auto *button = new QPushButton("tap", page);
        auto *field = new QLineEdit(page);
        field->move(0, 100);
        Window w(page);
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        int taps = 0;
        connect(button, &QPushButton::clicked, [&] { ++taps; });
        // The field has the focus, so unblocked keys would type into it.
        field->setFocus();

        // The HUD is a single current instance shown with a status text and a mask type.
        ProgressHUD::show("加载中", ProgressHUD::MaskType(mask));
        QVERIFY(ProgressHUD::current());
        QCOMPARE(ProgressHUD::current()->status(), QString("加载中"));
        // Keys go to the window handle; with a mask the field stays empty, without one it reads
        // "ab".
        QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
        QTest::keyClick(w.window.windowHandle(), Qt::Key_B);
        // Clicked through the window, so a mask over the button receives the press instead.
        w.clickAt(button);
        QCOMPARE(taps, blocks ? 0 : 1);
        QCOMPARE(field->text(), blocks ? QString() : QString("ab"));

        // After hiding there is no current HUD, and clicks reach the button in every row.
        ProgressHUD::hide();
        QVERIFY(!ProgressHUD::current());
        w.clickAt(button);
        QCOMPARE(taps, blocks ? 1 : 2);
    }

    void hudSuccessGoesAwayByItself()
    {
        Window w;
        ProgressHUD::showSuccess("登录成功");
        // showSuccess makes a HUD of kind Success current without a call to hide.
        QCOMPARE(ProgressHUD::current()->kind(), ProgressHUD::Success);
        // It must go away by itself within three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!ProgressHUD::current(), 3000);
    }
};

// Creates the application object and runs every private slot of TestUiFrame; the generated moc
// file is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestUiFrame)
#include "tst_uiframe.moc"
