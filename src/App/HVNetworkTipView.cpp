/*
 * Implements the no-network overlay: a tip and a reload button shown over a given view. While
 * shown it holds one subscription to the reachability notification. A reload click, or any report
 * of a reachable network delivered back on the main thread, runs the retry action if its target
 * still lives, then hides the overlay and drops the subscription. The m_registerNotif flag keeps
 * the registration single and turns late network reports into no-ops.
 */
#include "HVNetworkTipView.h"

#include "Dispatch.h"
#include "KeyWindow.h"
#include "NotificationCenter.h"
#include "Reachability.h"
#include "PlainLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString defaultTip()
{
    return QCoreApplication::translate("Localizable", "遭遇不明生物攻击 无法连接网络");
}
} // namespace

HVNetworkTipView::HVNetworkTipView(QWidget *parent)
    : QWidget(parent)
    , m_tipLabel(new PlainLabel(this))
    , m_actionBtn(new QPushButton(this))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(247, 247, 247));
    setPalette(p);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    m_tipLabel->setAlignment(Qt::AlignCenter);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90); font-size: 15px;"));
    layout->addWidget(m_tipLabel);
    m_actionBtn->setFixedSize(120, 36);
    m_actionBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgb(212, 59, 51); border: 1px solid rgb(212, 59, 51);"
                                              " border-radius: 5px; background: white; }"));
    layout->addWidget(m_actionBtn, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_tipLabel->setText(defaultTip());
    m_actionBtn->setText(QCoreApplication::translate("Localizable", "重新加载"));
    connect(m_actionBtn, &QPushButton::clicked, this, &HVNetworkTipView::reloadAction);
}

HVNetworkTipView::HVNetworkTipView(QObject *retryTarget, std::function<void()> retryAction, QWidget *parent)
    : HVNetworkTipView(parent)
{
    // m_retryTarget is a QPointer, so once the target is destroyed the retry is skipped.
    m_retryTarget = retryTarget;
    m_retryAction = std::move(retryAction);
}

HVNetworkTipView::~HVNetworkTipView()
{
    // The observer is removed only when one is registered.
    if (m_registerNotif)
        NotificationCenter::defaultCenter().removeObserver(this);
}

void HVNetworkTipView::showInView(QWidget *view, bool, bool upTab)
{
    if (!view)
        return;
    m_tipLabel->setText(m_msg.isEmpty() ? defaultTip() : m_msg);
    QSize size = KeyWindow::screenSize();
    // Example: a 667-high screen gives an overlay 618 high above a tab bar.
    if (upTab)
        size.rheight() -= 49;
    // setParent hides the widget, so it is called only when the view really changes, and show()
    // follows in any case.
    if (parentWidget() != view)
        setParent(view);
    setGeometry(QRect(QPoint(0, 0), size));
    show();
    raise();
    // Registration happens here once shown, and otherwise through event() when a visible overlay
    // is moved.
    didMoveToSuperview();
}

void HVNetworkTipView::reloadAction()
{
    if (m_retryTarget && m_retryAction)
        m_retryAction();
    removeFromSuperview();
}

void HVNetworkTipView::removeFromSuperview()
{
    // Off the screen the overlay is done: a later network return must not run its retry
    // again (the page behind it may hold the worker's input by then).
    hide();
    if (m_registerNotif) {
        NotificationCenter::defaultCenter().removeObserver(this);
        m_registerNotif = false;
    }
}

bool HVNetworkTipView::event(QEvent *event)
{
    // Only an overlay on the screen watches the network.
    if (event->type() == QEvent::ParentChange && parentWidget() && isVisible())
        didMoveToSuperview();
    return QWidget::event(event);
}

void HVNetworkTipView::didMoveToSuperview()
{
    // One subscription while it shows, however often it changes view.
    if (m_registerNotif)
        return;
    m_registerNotif = true;
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(Reachability::ChangedNotification),
                                                    [this](const Notification &note) { reachabilityChanged(note); });
}

void HVNetworkTipView::reachabilityChanged(const Notification &note)
{
    // The monitor may report on any thread; the overlay is touched on the GUI thread only.
    if (note.userInfo.value(QStringLiteral("status")).toInt() == Reachability::NotReachable)
        return;
    // The guard covers the overlay's deletion before the queued call runs. The flag check makes a
    // second queued report do nothing after the first has taken the overlay away.
    QPointer<HVNetworkTipView> guard(this);
    Dispatch::async_main([guard] {
        if (guard && guard->m_registerNotif)
            guard->reloadAction();
    });
}
