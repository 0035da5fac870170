/*
 * Drives the message list screen through a navigation stack in a 375×667 window, checking that the
 * rows, the shared message manager's store and the posted unread counts stay in step. Each test
 * starts from a fresh TestHome, with the shared manager reset and three alerts ("first", "second",
 * "third") saved. Cleanup cancels any alert still showing, then destroys the window before
 * resetting the manager and the home. The helpers push the list from the storyboard and compare
 * what its rows show with the controller's own message array. One observer, added once for the
 * whole run, records every posted unread count into postedCounts, and init empties it.
 */
#include "AlertView.h"
#include "AppStyle.h"
#include "EmptyListPlaceholder.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "UserCenterViewController.h"
#include "VRDMessageCell.h"
#include "VRDMessageController.h"
#include "VRDMessageDetailController.h"
#include "VRDMessageListModel.h"
#include "VRDMessageManager.h"

#include <QJsonObject>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <thread>

class TestMessagesUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> home;
    std::unique_ptr<QWidget> window;
    // Added to a layout on window, so window owns it and deletes it when cleanup resets window;
    // init then sets a new one.
    NavigationController *nav = nullptr;
    // Counts in the order they were posted, so a test can tell one posting of 0 from several.
    QList<int> postedCounts;

    VRDMessageController *openList()
    {
        // qobject_cast yields null if the storyboard entry builds another type; the push is
        // unanimated.
        auto *list = qobject_cast<VRDMessageController *>(Storyboard::instantiate("Main", "VRDMessageController"));
        nav->pushViewController(list, false);
        return list;
    }

    static QStringList alerts(const VRDMessageController *list)
    {
        // The controller's array order, which shown() must match row for row.
        QStringList texts;
        for (const auto &message : *list->messages())
            texts << message->alert();
        return texts;
    }

    // The texts the list's rows show, top to bottom.
    static QStringList shown(const VRDMessageController *list)
    {
        QStringList texts;
        // data() with no role reads the display text of column 0, which is what each row paints.
        const QAbstractItemModel *model = list->tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Runs once, before any test instantiates screens from the storyboard.
        registerUserCenterScreens();
        NotificationCenter::defaultCenter().addObserver(this, "VRDNoReadChangeNotification",
                                                        [this](const Notification &n) {
                                                            // A posting without "count" records 0, because toInt
                                                            // on a missing value gives 0.
                                                            postedCounts << n.userInfo.value("count").toInt();
                                                        });
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        // Reset before saving, so the store holds exactly these three whatever an earlier test
        // left.
        VRDMessageManager::resetShared();
        for (const char *text : {"first", "second", "third"})
            QVERIFY(VRDMessageManager::sharedManager().saveAps(QJsonObject{{"alert", text}}));
        // Cleared after the saves, so tests see only counts posted once the fixture is ready.
        postedCounts.clear();
        window = std::make_unique<QWidget>();
        window->resize(375, 667);
        // A plain ViewController as root gives popViewController something to return to.
        nav = new NavigationController(new ViewController, window.get());
        (new QVBoxLayout(window.get()))->addWidget(nav);
        KeyWindow::set(window.get());
        window->show();
    }

    void cleanup()
    {
        // Cancelling leftover alerts keeps them from outliving the window into the next test.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->cancel();
        // The window, and with it the pushed list, goes before the manager it reads is reset.
        window.reset();
        VRDMessageManager::resetShared();
        home.reset();
    }

    void openingMarksAllRead()
    {
        // All three seeded messages start unread.
        QCOMPARE(VRDMessageManager::sharedManager().noReadCount(), 3);
        VRDMessageController *list = openList();
        // Polled, because the count may be posted after the push returns; exactly one posting of 0
        // is expected.
        QTRY_COMPARE(postedCounts, QList<int>{0});
        QCOMPARE(VRDMessageManager::sharedManager().noReadCount(), 0);
        QCOMPARE(list->numberOfSections(), 3);
        QCOMPARE(shown(list), alerts(list));
        QVERIFY(list->clearButton()->isEnabled());

        // Nothing unread: showing it again posts nothing.
        nav->popViewController(false);
        openList();
        // The short wait lets a late posting arrive, so the unchanged list shows the second
        // opening posts nothing.
        QTest::qWait(20);
        QCOMPARE(postedCounts, QList<int>{0});
    }

    void deletingOneByOne()
    {
        VRDMessageController *list = openList();
        // Found by text rather than assumed at index 1, since the manager decides the order.
        const int middle = int(alerts(list).indexOf("second"));
        list->commitDelete(middle);
        // Deleting "second" leaves two sections, the list's rows and the store all at 2.
        QCOMPARE(list->numberOfSections(), 2);
        QCOMPARE(shown(list).size(), 2);
        QVERIFY(!shown(list).contains("second"));
        QCOMPARE(alerts(list), shown(list));
        QVERIFY(list->clearButton()->isEnabled());
        QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), 2);

        // Each deletion shifts the rows up, so deleting index 0 twice removes the remaining two.
        list->commitDelete(0);
        list->commitDelete(0);
        QCOMPARE(list->numberOfSections(), 0);
        // An empty list disables clearing and shows the placeholder with its fixed title.
        QVERIFY(!list->clearButton()->isEnabled());
        QVERIFY(list->placeholder()->isVisible());
        QCOMPARE(list->placeholder()->title(), QString("暂无消息"));
        QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), 0);
    }

    // The desktop's swipe: Delete on the current row removes that message only, also when the
    // worker has just read it whole and come back.
    // The row the keys reach is drawn marked; the others stay white cards.
    void markedRowIsDrawn()
    {
        VRDMessageController *list = openList();
        // The window must be active, or the key clicks below never reach the view.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QListView *view = list->tableView();
        view->setFocus(Qt::TabFocusReason);
        // Two Down presses move the current row; the test only needs it valid and selected, not a
        // given row.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const QModelIndex marked = view->currentIndex();
        QVERIFY(marked.isValid() && view->selectionModel()->isSelected(marked));
        // A point of the card beside its text, as each row draws it.
        const auto cardColour = [view](int row) {
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            const QImage image = view->viewport()->grab(rect).toImage();
            return image.pixelColor(image.width() - 6, image.height() - 4);
        };
        // Compares against row 1 when row 0 is marked, otherwise against row 0.
        const int other = marked.row() == 0 ? 1 : 0;
        QCOMPARE(cardColour(other), QColor(Qt::white));
        // On failure the message prints the colour the marked row actually has.
        QVERIFY2(cardColour(marked.row()) != QColor(Qt::white), qPrintable(cardColour(marked.row()).name()));
    }

    // A message that arrives while the list is open shows at once, read, so the badge clears;
    // the marked row stays the message it was.
    void messageArrivingWhileOpenShowsAtOnce()
    {
        VRDMessageController *list = openList();
        // Waits for the opening's posting first, so the later checks follow the new message.
        QTRY_COMPARE(postedCounts, QList<int>{0});
        QListView *view = list->tableView();
        // Row 1 is made current so the test can check that the insertion does not move the mark to
        // another message.
        view->setCurrentIndex(view->model()->index(1, 0));
        const QString current = view->currentIndex().data().toString();
        // From another thread, as the push handler stores it.
        std::thread([] { VRDMessageManager::sharedManager().saveAps(QJsonObject{{"alert", "fourth"}}); }).join();
        QTRY_COMPARE(shown(list).size(), 4);
        QVERIFY(shown(list).contains("fourth"));
        QCOMPARE(list->numberOfSections(), 4);
        // The list marks the new message read while it is open, so the unread count returns to 0.
        QTRY_COMPARE(VRDMessageManager::sharedManager().noReadCount(), 0);
        QTRY_COMPARE(postedCounts.last(), 0);
        // Compared by text, not by row, since the new message may be inserted above the current
        // one.
        QCOMPARE(view->currentIndex().data().toString(), current);
        QVERIFY(list->clearButton()->isEnabled());
    }

    void deleteKeyRemovesCurrentRow()
    {
        VRDMessageController *list = openList();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QListView *view = list->tableView();
        QStringList expected = shown(list);
        // The expected rows are the current ones minus row 1, the row about to be read and
        // deleted.
        expected.removeAt(1);
        const QModelIndex second = view->model()->index(1, 0);
        // A click on the row's centre opens its detail screen.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
        QVERIFY(qobject_cast<VRDMessageDetailController *>(nav->topViewController()));
        QVERIFY(backToList(nav, view));
        QCOMPARE(nav->topViewController(), list);
        // After the return, the row that was read is the only selected row, so Delete acts on it.
        QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList{second}); // the row read
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(shown(list), expected);
        QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), 2);
        // Rows are re-laid out after the deletion: the first rect spans the section gap plus that
        // row's height.
        QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(),
                 VRDMessageCell::kSectionGap + list->heightForRow(0));
    }

    // A message longer than its row ends there with "…"; a shorter one shows whole.
    void alertLines_data()
    {
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "您有一个新的任务" << false;
        // Long CJK text with no spaces, cut by characters.
        QTest::newRow("long") << QString("您有一个新的任务，请尽快完成。").repeated(40) << true;
        QTest::newRow("latin words") << QString("Please finish your task soon. ").repeated(30) << true;
        QTest::newRow("one long word") << QString("https://example.com/task/").repeated(30) << true;
        // Ten short lines overflow the row even though each fits its width.
        QTest::newRow("line breaks") << QString("一行字\n").repeated(10) << true;
        // The tags count as plain characters; a short text with tags is shown whole.
        QTest::newRow("markup") << "<b>新任务</b>" << false;
    }

    void alertLines()
    {
        QFETCH(QString, alert);
        QFETCH(bool, cut);
        // Measured with the 16-pixel variant of the application font, while alertLines is given
        // the plain application font.
        const QFont font = AppStyle::pixelFont(QApplication::font(), 16);
        // 375 is the window width used by init.
        const QStringList lines = VRDMessageCell::alertLines(alert, QApplication::font(), 375);
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= 375 - 44, qPrintable(line));
        // Within the card, less its margins, the time line and the gap under it.
        QVERIFY(lines.size() * QFontMetrics(font).lineSpacing() <= VRDMessageCell::rowHeight(alert) - 48);
        QCOMPARE(lines.last().endsWith(QChar(0x2026)), cut);
        // Newlines are dropped when lines are built, so "一行字\n" ×10 compares against "一行字" ×10.
        const QString whole = QString(alert).remove('\n');
        if (cut)
            QVERIFY(whole.startsWith(lines.join(QString()).chopped(1)));
        else
            QCOMPARE(lines.join(QString()), whole);
    }

    // A click on a message shows it whole and as sent; back on the list its row is current and
    // marked, so Return shows it again.
    void clickShowsTheWholeText()
    {
        // A long text that ends in tags, so the detail must show the tags as literal characters
        // rather than render them.
        const QString text = QString("您有一个新的任务，请尽快完成。").repeated(40) + "<b>完</b><img src=\"file:///etc/passwd\">";
        QVERIFY(VRDMessageManager::sharedManager().saveAps(QJsonObject{{"alert", text}}));
        VRDMessageController *list = openList();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QListView *view = list->tableView();
        // Found by text, since a fourth message now sits among the three.
        const int row = int(alerts(list).indexOf(text));
        const QModelIndex index = view->model()->index(row, 0);
        // Precondition: the list row is cut, so the detail has more to show.
        QVERIFY(VRDMessageCell::alertLines(text, view->font(), view->viewport()->width()).last().endsWith(QChar(0x2026)));
        // The long row may lie below the viewport; scrolling first makes its rect clickable.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());

        auto *detail = qobject_cast<VRDMessageDetailController *>(nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->textView()->toPlainText(), text);
        QCOMPARE(detail->timeLabel()->text(), list->messages()->at(row)->dateDescription());
        // The time label must not interpret markup in the date text.
        QCOMPARE(detail->timeLabel()->textFormat(), Qt::PlainText);
        QVERIFY(detail->textView()->isReadOnly());
        // The list marked every message read when it opened.
        QCOMPARE(VRDMessageManager::sharedManager().noReadCount(), 0);

        QVERIFY(backToList(nav, view));
        QCOMPARE(nav->topViewController(), list);
        QCOMPARE(shown(list), alerts(list));
        // Back on the list, the clicked row is both current and the only selection, and the view
        // has the focus.
        QCOMPARE(view->currentIndex(), index);
        QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList{index});
        QCOMPARE(QApplication::focusWidget(), view);
        // Return on the current row opens the detail again.
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(qobject_cast<VRDMessageDetailController *>(nav->topViewController()));
        QVERIFY(backToList(nav, view));
    }

    // Clearing loses every message: the question starts on 取消, so a habitual Return keeps them.
    void clearingAll_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("confirm");
        // Return and Escape both keep the messages; only Tab followed by Return confirms.
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << false;
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << false;
        QTest::newRow("Tab to 确定, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << true;
    }
    void clearingAll()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, confirm);
        VRDMessageController *list = openList();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::mouseClick(list->clearButton(), Qt::LeftButton);
        // Clicking the clear button raises exactly one question.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        AlertView *question = AlertView::visibleAlerts().first();
        QCOMPARE(question->message(), QString("确定清空所有消息记录？"));
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Every key sequence closes the question.
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        // The three seeded messages stay unless the question was confirmed.
        const int left = confirm ? 0 : 3;
        QCOMPARE(list->numberOfSections(), left);
        QCOMPARE(shown(list).size(), left);
        QCOMPARE(VRDMessageManager::sharedManager().allMessage()->size(), left);
        // Clearing disables the button; keeping the messages leaves it enabled.
        QCOMPARE(list->clearButton()->isEnabled(), !confirm);
    }

    void emptyListAndLongTexts()
    {
        // A fourth, long message next to the three short ones.
        QVERIFY(VRDMessageManager::sharedManager().saveAps(QJsonObject{{"alert", QString("您有一个新的任务，请尽快完成。").repeated(40)}}));
        VRDMessageController *list = openList();
        const int longOne = int(alerts(list).indexOf(QString("您有一个新的任务，请尽快完成。").repeated(40)));
        // The long row's height is pinned exactly, while a one-word row stays under 100.
        QCOMPARE(list->heightForRow(longOne), 165);
        QVERIFY(list->heightForRow(int(alerts(list).indexOf("first"))) < 100);
        QVERIFY(!list->placeholder()->isVisible());

        // Emptied in the store while the list is open; a fresh list is then opened on the empty
        // store.
        VRDMessageManager::sharedManager().removeAllMessage();
        nav->popViewController(false);
        list = openList();
        QVERIFY(!list->clearButton()->isEnabled());
        // Polled, because the placeholder may become visible only after the list has laid out.
        QTRY_VERIFY(list->placeholder()->isVisible());
    }
};

QTEST_MAIN(TestMessagesUi)
#include "tst_messages_ui.moc"
