/*
 * Checks that text from the service, a page title or a file shown to the worker appears in labels
 * as plain characters. Each test feeds a markup-looking string into a screen, checks the string
 * reaches a label intact, and asserts that no visible label under the navigation would render its
 * text as rich text. One DevService, started once in initTestCase, serves every test; each test
 * gets a fresh TestHome and a 375×667 NavigationController rooted at a blank ViewController, and
 * cleanup clears the service's switches.
 */
#include "AccountSettingController.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "Metadata.h"
#include "NavigationController.h"
#include "Paths.h"
#include "Person.h"
#include "Storyboard.h"
#include "TaskDetailViewController.h"
#include "TaskHandwritingController.h"
#include "TestSupport.h"
#include "UserCenterViewController.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

// Texts from the service, a page or the worker are shown as the characters they are: no label
// that shows one draws markup from it.
namespace {

// Each sample holds tags, so a label left to guess its format would render it as markup.
const QString kTitle = QStringLiteral("<img src=\"file:///usr/share/pixmaps/debian-logo.png\">任务");
const QString kNickname = QStringLiteral("<b>甲</b>乙");
const QString kCity = QStringLiteral("<i>北京</i>");
const QString kPrompt = QStringLiteral("<h1>永</h1>");

// The labels on screen under the widget that would draw their text as rich text.
QStringList richLabels(QWidget *root)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // Hidden and empty labels are skipped: only what is on screen counts.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // A label renders markup when set to RichText, or when set to AutoText and
        // Qt::mightBeRichText judges its text rich.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich)
            found << label->text();
    }
    return found;
}

QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

QByteArray json(const QJsonObject &object)
{
    // Compact JSON, used as switch bodies.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestOutsideText : public QObject
{
    Q_OBJECT

    DevService m_service;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<NavigationController> m_nav;

    void push(ViewController *screen)
    {
        m_nav->pushViewController(screen, false);
        // Builds the screen's views at once, so its labels exist before the checks.
        screen->loadViewIfNeeded();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        TestSupport::useService(m_service);
        // Registers the storyboard screens that Storyboard::instantiate builds below.
        registerTaskDetailScreens();
        registerUserCenterScreens();
        registerAccountSettingScreens();
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_nav = std::make_unique<NavigationController>(new ViewController);
        m_nav->resize(375, 667);
        KeyWindow::set(m_nav.get());
        m_nav->show();
    }

    void cleanup()
    {
        m_nav.reset();
        m_service.clearSwitches();
        m_home.reset();
    }

    // A page's or a task's title in the bar, and on the back button of the screen above it.
    void navigationBar()
    {
        auto *page = new ViewController;
        page->setTitle(kTitle);
        push(page);
        // The bar's title keeps the markup characters, and richLabels shows none of them rendered.
        QCOMPARE(m_nav->titleLabel()->text(), kTitle);
        QCOMPARE(richLabels(m_nav.get()), QStringList());
        // The screen above shows the previous title on its back button, which must stay plain too.
        push(new ViewController);
        QCOMPARE(richLabels(m_nav.get()), QStringList());
    }

    void taskDetailTitle()
    {
        const QJsonObject taskInfo{{"id", 7001}, {"title", kTitle}, {"price", 1.5}, {"templateId", 101}};
        DevService::Switch reply;
        // The task reply carries the markup title in taskInfo.
        reply.body = json({{"hasError", false}, {"taskInfo", taskInfo}});
        m_service.setSwitch("api/task/get", reply);
        ViewController *detail = Storyboard::instantiate("Task", "TaskDetailViewController");
        detail->setProperty("Tid", "7001");
        push(detail);
        auto *screen = qobject_cast<TaskDetailViewController *>(detail);
        // Waits for the fetched task to reach the title label.
        QTRY_COMPARE(screen->titleLabel()->text(), kTitle);
        QCOMPARE(richLabels(m_nav.get()), QStringList());
    }

    void handwritingPrompt()
    {
        auto metadata = std::make_shared<Metadata>();
        metadata->setFileName("words.txt");
        // The file's bytes are the base64 of the UTF-8 prompt plus a newline; the label is
        // expected to show the prompt without that newline.
        metadata->setBytes(QString::fromLatin1((kPrompt + "\n").toUtf8().toBase64()));
        auto *screen = new TaskHandwritingController;
        screen->setMetadata(metadata);
        screen->setTaskId("9001");
        screen->setSerialNo("S01");
        screen->setUserInfoDict({{"gender", "女"}, {"age", "30"}});
        // The task's folder under documents is created before the screen is pushed.
        QDir().mkpath(Paths::documents() + "/9001");
        push(screen);
        QTRY_COMPARE(screen->textLabel()->text(), kPrompt);
        QCOMPARE(richLabels(m_nav.get()), QStringList());
    }

    // The profile's nickname and city in the user centre and the personal-information table.
    void profileTexts()
    {
        DevService::Switch profile;
        profile.status = 200; // no account is logged in: the service's own reply would refuse
        profile.body = json({{"hasError", false},
                             {"userName", "alice"},
                             {"nickName", kNickname},
                             {"location", kCity},
                             {"phone", "13800138000"}});
        m_service.setSwitch("api/person/get", profile);
        auto *center = qobject_cast<UserCenterViewController *>(Storyboard::instantiate("User", "UserCenterViewController"));
        push(center);
        // Waits until the user centre has loaded a person from the switched reply.
        QTRY_VERIFY(center->person());
        QCOMPARE(center->labelNickName()->text(), kNickname);
        QCOMPARE(richLabels(m_nav.get()), QStringList());

        auto *settings = qobject_cast<AccountSettingController *>(
            Storyboard::instantiate("AccountSetting", "AccountSettingController"));
        // The settings screen gets the same person, so its table shows the same nickname and city.
        settings->setPerson(center->person());
        push(settings);
        QVERIFY(shownTexts(settings).contains(kNickname));
        QVERIFY(shownTexts(settings).contains(kCity));
        QCOMPARE(richLabels(m_nav.get()), QStringList());
    }
};

QTEST_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
