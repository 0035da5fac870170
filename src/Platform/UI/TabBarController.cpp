#include "TabBarController.h"
#include "NoVptrCheck.h"

#include "NavigationController.h"

#include "KeyboardFocus.h"
#include "Overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// A tab: its image over its title, and the item's badge as a red bubble at the image's
// top right corner.
class TabButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    void setBadge(const QString &value)
    {
        if (value == m_badge)
            return;
        m_badge = value;
        setProperty("badgeValue", value);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QToolButton::paintEvent(event);
        if (m_badge.isEmpty())
            return;
        QFont font = this->font();
        font.setPixelSize(11);
        const QFontMetrics metrics(font);
        const int h = 16;
        const int w = qMax(h, metrics.horizontalAdvance(m_badge) + 8);
        const QRect bubble(width() / 2 + iconSize().width() / 2 - h / 2, 2, w, h);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 59, 48));
        p.drawRoundedRect(bubble, h / 2.0, h / 2.0);
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(bubble, Qt::AlignCenter, m_badge);
    }

private:
    QString m_badge;
};

} // namespace

TabBarController::TabBarController(QWidget *parent)
    : ViewController(parent)
    , m_content(new QStackedWidget(this))
    , m_tabBar(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_tabBar);
    m_tabBar->setFixedHeight(49);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    // The selected tab shows by its tint and image, not by a pressed-in button.
    m_tabBar->setStyleSheet(QStringLiteral("#tabBar { background: white; border-top: 1px solid rgb(217, 217, 217); }"
                                           " QToolButton { border: none; background: transparent; font-size: 11px; }"));
    m_tabBar->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(m_tabBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // Ctrl+Tab reaches the tabs wherever the focus is in them, before a widget takes it.
    qApp->installEventFilter(this);
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers)
{
    for (ViewController *old : std::as_const(m_controllers)) {
        if (!controllers.contains(old))
            old->deleteLater();
    }
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_controllers = controllers;
    m_selected = -1;
    for (int i = 0; i < m_controllers.size(); ++i) {
        ViewController *c = m_controllers.at(i);
        setParentViewController(c, this);
        m_content->addWidget(c);
        auto *button = new TabButton(m_tabBar);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setIconSize(QSize(25, 25));
        // Not in a button group: a group keeps the Tab focus on its checked button and moves
        // the arrows only between buttons that have it. The bar moves the focus itself.
        button->installEventFilter(this);
        m_tabBar->layout()->addWidget(button);
        m_buttons.append(button);
        connect(button, &QToolButton::clicked, this, [this, i] { tapTab(i); });
        connect(c, &ViewController::tabBarItemChanged, this, [this, c] { updateButton(m_controllers.indexOf(c)); });
        updateButton(i);
    }
    if (!m_controllers.isEmpty())
        setSelectedIndex(0);
}

QToolButton *TabBarController::tabButton(int index) const
{
    return m_buttons.value(index);
}

void TabBarController::setTabStop(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setFocusPolicy(i == index ? Qt::TabFocus : Qt::NoFocus);
}

YSJ_NO_VPTR_CHECK int TabBarController::tabStepOf(QObject *receiver, QEvent *event) const
{
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType() || m_controllers.size() < 2)
        return 0;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (modifiers == Qt::ControlModifier && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown))
        step = 1;
    else if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
             && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
        step = -1;
    else if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_PageUp)
        step = -1;
    if (!step || !isVisible() || m_tabBar->isHidden())
        return 0;
    // Once per key, where it arrives: the window's focus widget, else the window.
    auto *widget = static_cast<QWidget *>(receiver);
    QWidget *focus = window()->focusWidget();
    if (focus ? widget != focus : widget != window())
        return 0;
    if (!focus)
        return step;
    if (!isAncestorOf(focus) || KeyboardFocus::isComposing(focus))
        return 0;
    // An alert, a sheet or the HUD over the tabs keeps its keys.
    for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<Overlay *>(w))
            return 0;
    }
    return step;
}

YSJ_NO_VPTR_CHECK bool TabBarController::eventFilter(QObject *watched, QEvent *event)
{
    if (const int step = tabStepOf(watched, event)) {
        const int count = int(m_controllers.size());
        tapTab(((m_selected + step) % count + count) % count);
        event->accept();
        return true;
    }
    const int index = int(m_buttons.indexOf(qobject_cast<QToolButton *>(watched)));
    if (index < 0)
        return ViewController::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut && !m_tabBar->isAncestorOf(QApplication::focusWidget())) {
        // Tab comes back to the selected tab, as it does on desktop tab bars.
        setTabStop(m_selected);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const int count = int(m_buttons.size());
        int to = -1;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            const bool forward = (key->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
            to = (index + (forward ? 1 : -1) + count) % count;
        } else if (key->key() == Qt::Key_Home) {
            to = 0;
        } else if (key->key() == Qt::Key_End) {
            to = count - 1;
        }
        if (to >= 0) {
            setTabStop(to);
            m_buttons.at(to)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void TabBarController::updateButton(int index)
{
    QToolButton *button = tabButton(index);
    if (!button)
        return;
    const TabBarItem item = m_controllers.at(index)->tabBarItem();
    const bool selected = index == m_selected;
    button->setChecked(selected);
    // The images keep their own colours; only the title takes the tint.
    button->setIcon(selected && !item.selectedImage.isNull() ? item.selectedImage : item.image);
    button->setText(item.title);
    static_cast<TabButton *>(button)->setBadge(item.badgeValue);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, selected ? m_tint : QColor(146, 146, 146));
    button->setPalette(p);
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_controllers.size())
        return;
    if (index == m_selected)
        return;
    ViewController *from = selectedViewController();
    ViewController *to = m_controllers.at(index);
    const bool onScreen = isAppeared();
    // A tab chosen on the bar by keys keeps the focus on the bar; otherwise the keys go to the
    // screen that came to the front (the one they were in is gone).
    const bool fromBar = m_tabBar->isAncestorOf(window()->focusWidget());
    if (onScreen && from)
        from->beginAppearanceTransition(false, false);
    if (onScreen)
        to->beginAppearanceTransition(true, false);
    m_selected = index;
    m_content->setCurrentWidget(to);
    for (int i = 0; i < m_controllers.size(); ++i)
        updateButton(i);
    // A tab opened while the keys are on the bar (by Ctrl+Tab, or by a login it started) takes
    // the bar's focus: the focus shows which tab is open.
    setTabStop(m_selected);
    if (fromBar)
        m_buttons.at(m_selected)->setFocus(Qt::TabFocusReason);
    updateTabBarHidden();
    if (onScreen && from)
        from->endAppearanceTransition(false);
    if (onScreen)
        to->endAppearanceTransition(false);
    if (onScreen && from && !fromBar)
        takeFocus(to);
}

void TabBarController::tapTab(int index)
{
    ViewController *target = m_controllers.value(index);
    if (!target)
        return;
    if (m_delegate && !m_delegate->shouldSelectViewController(this, target)) {
        updateButton(index); // undo the button's own toggle
        return;
    }
    setSelectedIndex(index);
    updateButton(index);
    if (m_delegate)
        m_delegate->didSelectViewController(this, target);
}

bool TabBarController::isTabBarHidden() const
{
    return m_tabBar->isHidden();
}

void TabBarController::setTintColor(const QColor &color)
{
    m_tint = color;
    for (int i = 0; i < m_controllers.size(); ++i)
        updateButton(i);
}

void TabBarController::updateTabBarHidden()
{
    auto *nav = qobject_cast<NavigationController *>(selectedViewController());
    m_tabBar->setHidden(nav && nav->hidesBottomBar());
}
