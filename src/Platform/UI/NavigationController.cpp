/*
 * Keeps a stack of screens (m_stack) and shows its top one in a QStackedWidget under a bar drawn
 * by NavigationBar. Pushing, popping and replacing all change m_stack first and then go through
 * showTop. showTop runs the appearance transitions, but only while this controller has itself
 * appeared. It then switches the shown widget, refreshes the bar through updateBar, and deletes
 * the screens that left with deleteLater. adopt makes each new screen a child and ties its title
 * and bar-item signals to updateBar, so the bar keeps following the top screen. When a
 * process-wide appearance function has been set, it styles each controller as it is built.
 */
#include "NavigationController.h"

#include "TabBarController.h"
#include "PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

// The bar: back button or the left item, the centred title, the right item.
class NavigationBar : public QWidget
{
public:
    // The two sides get equal stretch (1 each) around the title's 2, so the title stays centred
    // even when only one side holds an item.
    explicit NavigationBar(QWidget *parent)
        : QWidget(parent)
        , back(new QToolButton(this))
        , title(new PlainLabel(this))
    {
        setFixedHeight(44);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        left = new QHBoxLayout;
        right = new QHBoxLayout;
        back->setAutoRaise(true);
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        left->addWidget(back);
        title->setAlignment(Qt::AlignCenter);
        QFont f = title->font();
        f.setPixelSize(17);
        f.setBold(true);
        title->setFont(f);
        layout->addLayout(left, 1);
        layout->addWidget(title, 2);
        layout->addLayout(right, 1);
        // The stretches go in after the back button, so insertWidget(1, …) in setItem puts a left
        // item just after the back button and a right item after the stretch, flush right.
        right->addStretch();
        left->addStretch();
    }

    // Puts an item into a side of the bar, giving the previous one back to its screen.
    void setItem(QHBoxLayout *side, QPointer<QWidget> &current, QWidget *item, QWidget *owner)
    {
        // The previous item goes back to the screen recorded in its barOwner property, so it stays
        // with that screen instead of hanging on the bar; an item that is set again is left where
        // it is.
        if (current && current != item) {
            side->removeWidget(current);
            current->hide();
            current->setParent(qobject_cast<QWidget *>(current->property("barOwner").value<QObject *>()));
        }
        // current is a QPointer, so an item deleted with its screen reads as null here and is not
        // removed twice.
        current = item;
        if (item) {
            item->setProperty("barOwner", QVariant::fromValue<QObject *>(owner));
            side->insertWidget(1, item);
            item->show();
        }
    }

    QToolButton *back;
    QLabel *title;
    QHBoxLayout *left;
    QHBoxLayout *right;
    QPointer<QWidget> leftItem;
    QPointer<QWidget> rightItem;
    // Painted only while no background image is set.
    QColor tint = QColor(247, 247, 247);
    QImage background;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!background.isNull())
            p.drawImage(rect(), background);
        else
            p.fillRect(rect(), tint);
    }
};

// One value for the whole process, read by every controller's constructor.
static NavigationController::Appearance &appearance()
{
    static NavigationController::Appearance value;
    return value;
}

void NavigationController::setAppearance(Appearance value)
{
    appearance() = std::move(value);
}

NavigationController::NavigationController(ViewController *root, QWidget *parent)
    : ViewController(parent)
    , m_bar(new NavigationBar(this))
    , m_content(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_content, 1);
    connect(m_bar->back, &QToolButton::clicked, this, [this] { popViewController(true); });
    // Applied before the root is pushed, so the first updateBar already sees the styled bar.
    if (appearance())
        appearance()(this);
    if (root)
        pushViewController(root, false);
}

TabBarItem NavigationController::tabBarItem() const
{
    const TabBarItem own = ViewController::tabBarItem();
    // Falls back to the root screen only when the own item has neither a title nor an image.
    if (!own.title.isEmpty() || !own.image.isNull() || m_stack.isEmpty())
        return own;
    return m_stack.constFirst()->tabBarItem();
}

bool NavigationController::navigateBack()
{
    if (ViewController::navigateBack())
        return true;
    // Order of tries: the screen's own way back, then its left bar item, then the bar's back
    // button. For example, a presented stack holding only its root clicks a close button placed on
    // the left. A root that was not presented skips its left item and returns false, because
    // m_stack.size() < 2.
    ViewController *top = topViewController();
    QWidget *left = top ? top->leftBarButtonItem() : nullptr;
    // A root's left item is a way back only when the stack was presented.
    if (left && (m_stack.size() > 1 || presentingViewController())) {
        auto *button = qobject_cast<QAbstractButton *>(left);
        if (!button) {
            // A group (the web page's back and close): its first button.
            for (QAbstractButton *b : left->findChildren<QAbstractButton *>()) {
                if (b->isVisibleTo(left)) {
                    button = b;
                    break;
                }
            }
        }
        // A disabled or missing button reports false, so the caller can handle the key itself.
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
    if (m_stack.size() < 2 || !m_bar->back->isEnabled())
        return false;
    m_bar->back->click();
    return true;
}

void NavigationController::adopt(ViewController *controller)
{
    // Only the screen adopted into an empty stack, the root, forwards its tab item changes,
    // matching tabBarItem()'s fallback.
    if (m_stack.isEmpty())
        connect(controller, &ViewController::tabBarItemChanged, this, &ViewController::tabBarItemChanged);
    setParentViewController(controller, this);
    m_content->addWidget(controller);
    // UniqueConnection keeps a screen that is adopted again from refreshing the bar twice per
    // change.
    connect(controller, &ViewController::titleChanged, this, &NavigationController::updateBar,
            Qt::UniqueConnection);
    connect(controller, &ViewController::barItemsChanged, this, &NavigationController::updateBar,
            Qt::UniqueConnection);
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // A null screen, or one already on the stack, is ignored.
    if (!controller || m_stack.contains(controller))
        return;
    ViewController *from = topViewController();
    adopt(controller);
    // The new screen's view is loaded before it is appended and before showTop starts the outgoing
    // screen's transition.
    if (isAppeared())
        controller->loadViewIfNeeded(); // before the screen below starts to go

    m_stack.append(controller);
    showTop(from, animated, {});
}

ViewController *NavigationController::popViewController(bool animated)
{
    if (m_stack.size() < 2)
        return nullptr;
    // Pops through popToViewController to the screen second from the top; returns the one removed,
    // or null when only the root is left.
    const QList<ViewController *> removed = popToViewController(m_stack.at(m_stack.size() - 2), animated);
    return removed.value(0);
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.constFirst(), animated);
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    const qsizetype index = m_stack.indexOf(controller);
    // A screen not on the stack, or already on top, pops nothing and returns an empty list.
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    ViewController *from = topViewController();
    // Removed screens keep bottom-to-top order. For example, popping [A, B, C, D] to B leaves [A,
    // B] and returns [C, D].
    const QList<ViewController *> removed = m_stack.mid(index + 1);
    m_stack.resize(index + 1);
    showTop(from, animated, removed);
    return removed;
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    // An empty list is ignored, so this never empties the stack.
    if (controllers.isEmpty())
        return;
    ViewController *from = topViewController();
    QList<ViewController *> removed;
    for (ViewController *old : std::as_const(m_stack)) {
        if (!controllers.contains(old))
            removed << old;
    }
    for (ViewController *controller : controllers) {
        if (!m_stack.contains(controller))
            adopt(controller);
    }
    // The given order becomes the stack; screens that stay are not adopted again.
    m_stack = controllers;
    if (isAppeared())
        topViewController()->loadViewIfNeeded();
    showTop(from, animated, removed);
}

void NavigationController::showTop(ViewController *from, bool animated, const QList<ViewController *> &removed)
{
    ViewController *to = topViewController();
    // Only a stack that is on screen passes appearance on to its screens.
    const bool onScreen = isAppeared();
    if (m_delegate)
        m_delegate->willShowViewController(this, to, animated);
    // from is null on the first push, and equals to when the top did not change; in both cases no
    // disappearance is sent.
    if (onScreen && from && from != to)
        from->beginAppearanceTransition(false, animated);
    if (onScreen)
        to->beginAppearanceTransition(true, animated);
    // The switch happens between the begin and end calls, so screens see will-appear before they
    // show and did-appear after.
    m_content->setCurrentWidget(to);
    updateBar();
    if (TabBarController *tabs = tabBarController())
        tabs->updateTabBarHidden();
    if (onScreen && from && from != to)
        from->endAppearanceTransition(animated);
    if (onScreen)
        to->endAppearanceTransition(animated);
    // Focus moves only when the top actually changed.
    if (onScreen && from != to)
        takeFocus(to);
    // Removed screens go only after the new top has appeared; deleteLater keeps them valid until
    // control returns to the event loop.
    for (ViewController *gone : removed) {
        m_content->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (m_delegate)
        m_delegate->didShowViewController(this, to, animated);
}

void NavigationController::updateBar()
{
    ViewController *top = topViewController();
    m_bar->title->setText(top ? top->title() : QString());
    // The back button shows only with a screen below the top and no left item, and takes its text
    // from the screen below.
    const bool canGoBack = m_stack.size() > 1;
    QWidget *left = top ? top->leftBarButtonItem() : nullptr;
    m_bar->back->setVisible(canGoBack && !left);
    if (canGoBack)
        m_bar->back->setText(m_stack.at(m_stack.size() - 2)->backBarButtonTitle());
    // The top screen is recorded as owner, so setItem can hand its items back to it later.
    m_bar->setItem(m_bar->left, m_bar->leftItem, left, top);
    m_bar->setItem(m_bar->right, m_bar->rightItem, top ? top->rightBarButtonItem() : nullptr, top);
}

bool NavigationController::isNavigationBarHidden() const
{
    return m_bar->isHidden();
}

// The animated flag is not used; the bar hides at once.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_bar->setHidden(hidden);
}

bool NavigationController::hidesBottomBar() const
{
    // Starts at index 1: the root's own wish to hide the bottom bar is not counted.
    for (qsizetype i = 1; i < m_stack.size(); ++i) {
        if (m_stack.at(i)->hidesBottomBarWhenPushed())
            return true;
    }
    return false;
}

QWidget *NavigationController::navigationBar() const
{
    return m_bar;
}

QToolButton *NavigationController::backButton() const
{
    return m_bar->back;
}

QLabel *NavigationController::titleLabel() const
{
    return m_bar->title;
}

void NavigationController::setBarTintColor(const QColor &color)
{
    m_bar->tint = color;
    m_bar->update();
}

void NavigationController::setBarBackgroundImage(const QImage &image)
{
    m_bar->background = image;
    m_bar->update();
}

void NavigationController::setBarTitleColor(const QColor &color)
{
    // Both WindowText and ButtonText are set, since the back button and the label take their text
    // colour from different roles.
    for (QWidget *w : {static_cast<QWidget *>(m_bar->title), static_cast<QWidget *>(m_bar->back)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::ButtonText, color);
        w->setPalette(p);
    }
}

void NavigationController::setBackIndicatorImage(const QIcon &image)
{
    m_bar->back->setIcon(image);
}
