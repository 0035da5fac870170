// Also carries the precompiled header that the screen tests share.
#include "UiTestSupport.h"

#include "KeyWindow.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

QWidget &keyWindow()
{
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
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not answer: %s", qPrintable(script));
    return result;
}
