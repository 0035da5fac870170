// Also carries the precompiled header that the screen tests share.
#include "UiTestSupport.h"

#include "KeyWindow.h"
#include "NavigationController.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>

QWidget &keyWindow()
{
    // Built once on first use and never deleted, so every test in the process shares this 375 by
    // 667 window as the key window.
    static QWidget *window = [] {
        auto *w = new QWidget;
        w->resize(375, 667);
        KeyWindow::set(w);
        w->show();
        return w;
    }();
    return *window;
}

QVariant runScript(QWebEnginePage *page, const QString &script)
{
    // The answer may come after the wait gave up: it lands where the handler holds a share.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    // The shared optional tells "no answer yet" apart from an invalid answer; value_or gives an
    // invalid QVariant when the wait times out.
    page->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value_or(QVariant());
}

void addOpeningAndWayBackRows()
{
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<WayBack>("way");
    // Two ways of opening times three ways back give six rows, named like "keys, Escape".
    for (bool byKeys : {false, true}) {
        const char *open = byKeys ? "keys" : "click";
        QTest::addRow("%s, back button", open) << byKeys << WayBack::BackButton;
        QTest::addRow("%s, Escape", open) << byKeys << WayBack::Escape;
        QTest::addRow("%s, Alt+Left", open) << byKeys << WayBack::AltLeft;
    }
}

qint64 longestTurnUntil(const std::function<bool()> &done, int mostMs)
{
    qint64 longest = 0;
    QElapsedTimer waited;
    waited.start();
    // Each turn processes events for up to 10 ms and is timed on its own; the 5 ms sleep between
    // turns is not counted.
    while (!done() && waited.elapsed() < mostMs) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longest = std::max(longest, turn.elapsed());
        QThread::msleep(5);
    }
    return longest;
}

void wheelDown(QWidget *over)
{
    QCoreApplication::processEvents();
    const QPoint at = over->rect().center();
    // An angle delta of -120 on the vertical axis is one notch toward the user, that is, downward.
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
}

void openRow(QAbstractItemView *list, int row, bool byKeys)
{
    // By keys the row argument is not used: Return acts on the list's current row.
    if (byKeys)
        QTest::keyClick(list, Qt::Key_Return);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
}

bool backToList(NavigationController *nav, QAbstractItemView *list, WayBack way)
{
    // Keys go to the window's focus widget, or to the window itself when nothing has focus.
    QWidget *focus = nav->window()->focusWidget();
    if (!focus)
        focus = nav->window();
    switch (way) {
    case WayBack::BackButton:
        QTest::mouseClick(nav->backButton(), Qt::LeftButton);
        break;
    case WayBack::Escape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    case WayBack::AltLeft:
        QTest::keyClick(focus, Qt::Key_Left, Qt::AltModifier);
        break;
    }
    // Waits up to 10 s for the list to take the focus.
    const bool focused = QTest::qWaitFor([list] { return list->hasFocus(); }, 10000);
    QCoreApplication::processEvents(); // what the focus set off
    return focused;
}

QPoint fillPasswordResetForm(QWebEnginePage *page)
{
    // The script sets the three fields and returns the button's centre as a two-element array in
    // page coordinates.
    const QVariantList centre = runScript(page,
                                          "document.querySelector('[name=phone]').value='13800138000';"
                                          "document.querySelector('[name=code]').value='123456';"
                                          "document.querySelector('[name=password]').value='new';"
                                          "(function(){var r=document.querySelector('button').getBoundingClientRect();"
                                          "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                                    .toList();
    // A missing answer gives an empty list, whose value(0) and value(1) are invalid and convert to
    // 0.
    return QPoint(centre.value(0).toInt(), centre.value(1).toInt());
}
