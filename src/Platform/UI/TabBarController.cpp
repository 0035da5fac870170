#include "TabBarController.h"

#include "NavigationController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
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
    , m_buttons(new QButtonGroup(this))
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
    m_buttons->setExclusive(false);
    connect(m_buttons, &QButtonGroup::idClicked, this, &TabBarController::tapTab);
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers)
{
    for (ViewController *old : std::as_const(m_controllers)) {
        if (!controllers.contains(old))
            old->deleteLater();
    }
    for (QAbstractButton *b : m_buttons->buttons())
        delete b;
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
        m_tabBar->layout()->addWidget(button);
        m_buttons->addButton(button, i);
        connect(c, &ViewController::tabBarItemChanged, this, [this, c] { updateButton(m_controllers.indexOf(c)); });
        updateButton(i);
    }
    if (!m_controllers.isEmpty())
        setSelectedIndex(0);
}

QToolButton *TabBarController::tabButton(int index) const
{
    return qobject_cast<QToolButton *>(m_buttons->button(index));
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
    if (onScreen && from)
        from->beginAppearanceTransition(false, false);
    if (onScreen)
        to->beginAppearanceTransition(true, false);
    m_selected = index;
    m_content->setCurrentWidget(to);
    for (int i = 0; i < m_controllers.size(); ++i)
        updateButton(i);
    updateTabBarHidden();
    if (onScreen && from)
        from->endAppearanceTransition(false);
    if (onScreen)
        to->endAppearanceTransition(false);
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
