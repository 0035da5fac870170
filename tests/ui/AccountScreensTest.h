#pragma once

// Shared by the account-screen tests: a phone-sized window with a navigation stack, the
// stand-in service as every host, a logged-in account on it and the messages on screen.

#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "Person.h"
#include "TestSupport.h"
#include "Toast.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

#include <memory>

namespace AccountScreensTest {

// Web pages want shared GL contexts, set before the application exists.
inline const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

using TestSupport::useService;

struct Window
{
    Window()
    {
        window.resize(375, 667);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new NavigationController(new ViewController);
        layout->addWidget(nav);
        KeyWindow::set(&window);
        window.show();
    }
    template<typename Screen>
    Screen *push(Screen *screen)
    {
        nav->pushViewController(screen, false);
        return screen;
    }
    ViewController *top() const { return nav->topViewController(); }
    QWidget window;
    NavigationController *nav;
};

// The texts shown by the message rule (toasts and alerts) right now.
inline QStringList messages()
{
    QStringList texts;
    for (Toast *toast : Toast::visibleToasts())
        texts << toast->text();
    for (AlertView *alert : AlertView::visibleAlerts())
        texts << alert->message();
    return texts;
}

inline void dismissAll()
{
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->cancel();
    for (Toast *toast : Toast::visibleToasts())
        toast->hide();
}

// Logs an account of the service in: the account store and the application hold its token.
inline void logIn(DevService &service, const QString &account)
{
    TestSupport::holdServiceToken(service, account);
}

inline std::shared_ptr<Person> profile(const QString &account, const QString &phone,
                                       std::shared_ptr<PersonCardInfo> card = nullptr)
{
    auto person = std::make_shared<Person>();
    person->setUserName(account);
    person->setPhone(phone);
    person->setCardInfo(std::move(card));
    return person;
}

inline std::shared_ptr<PersonCardInfo> card(const QString &realName, const QString &alipay, const QString &idCard)
{
    auto info = std::make_shared<PersonCardInfo>();
    info->setRealName(realName);
    info->setAlipayNumber(alipay);
    info->setIdCardNumber(idCard);
    return info;
}

inline QJsonObject bodyOf(const DevService &service, const QString &path)
{
    return QJsonDocument::fromJson(service.lastRequest(path).body).object();
}

// The analytics events of that name, oldest first.
inline QList<QVariantMap> events(const QString &name)
{
    QList<QVariantMap> found;
    QFile file(AnalyticsKit::shared().logPath());
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == name)
            found << o.value("attributes").toObject().toVariantMap();
    }
    return found;
}

} // namespace AccountScreensTest
