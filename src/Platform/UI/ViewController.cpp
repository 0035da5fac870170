#include "ViewController.h"
#include "NoVptrCheck.h"

#include "KeyboardFocus.h"
#include "NavigationController.h"
#include "Overlay.h"
#include "TabBarController.h"
#include "TurnedOffFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
ViewControllerHooks *&hooksSlot()
{
    static ViewControllerHooks *hooks = nullptr;
    return hooks;
}

bool isBackKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_Left && modifiers == Qt::AltModifier);
}

bool isReturnKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The way back of the window's screens, for a key that arrives at `receiver`: the outermost
// screen around it knows which screen is in front. An alert, a sheet or the HUD keeps its keys.
bool navigateBackFrom(QWidget *receiver)
{
    if (receiver->isWindow() && !qobject_cast<ViewController *>(receiver)) {
        // Nothing has the focus: the window's own screen.
        for (auto *root : receiver->findChildren<ViewController *>(Qt::FindDirectChildrenOnly)) {
            if (root->isVisible())
                return root->navigateBack();
        }
        return false;
    }
    for (QWidget *w = receiver; w; w = w->parentWidget()) {
        if (auto *screen = qobject_cast<ViewController *>(w)) {
            while (screen->parentViewController())
                screen = screen->parentViewController();
            return screen->navigateBack();
        }
        if (qobject_cast<Overlay *>(w))
            return false;
    }
    return false;
}

// Escape and Alt+Left reach the screens before the focused widget: a web page takes every key,
// and buttons move the focus on arrows whatever the modifiers.
class BackKeys : public QObject
{
public:
    static void install()
    {
        static QPointer<BackKeys> keys;
        if (!keys && qApp) {
            keys = new BackKeys;
            qApp->installEventFilter(keys);
        }
    }

protected:
    YSJ_NO_VPTR_CHECK bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isBackKey(key))
            return false;
        // Once per key, where it arrives: the window's focus widget, else the window (the
        // window may get keys while the application counts none as active).
        auto *receiver = static_cast<QWidget *>(watched);
        QWidget *focus = receiver->window()->focusWidget();
        if (focus ? receiver != focus : !receiver->isWindow())
            return false;
        // A key that commits or cancels a composition belongs to the editor.
        if (KeyboardFocus::isComposing(focus) || !navigateBackFrom(receiver))
            return false;
        key->accept();
        return true;
    }

private:
    BackKeys()
        : QObject(qApp)
    {
    }
};

// Marks a bar button with the screen it belongs to, wherever it sits.
constexpr const char *BarItemOwner = "vrdBarItemOwner";

bool takesFocusNow(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Gives the focus to the first widget of the area that Tab would reach, else to the area.
void focusInto(QWidget *area)
{
    if (QWidget *first = KeyboardFocus::tabStopIn(area, area))
        first->setFocus(Qt::OtherFocusReason);
    else
        area->setFocus(Qt::OtherFocusReason);
}
} // namespace

ViewController::ViewController(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    KeyboardFocus::install();
    TurnedOffFocus::install();
    BackKeys::install();
    static bool tracking = false;
    if (!tracking && qApp) {
        tracking = true;
        connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) { noteFocus(now); });
    }
}

void ViewController::noteFocus(QWidget *now)
{
    // Only while the screen is in front: the focus that a coming or going screen shifts on its
    // way is not the worker's.
    ViewController *screen = screenOf(now);
    if (screen && screen->m_state == Appeared)
        screen->m_focusLeft = now;
}

ViewController *ViewController::screenOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *owner = qobject_cast<ViewController *>(w->property(BarItemOwner).value<QObject *>()))
            return owner;
        if (auto *screen = qobject_cast<ViewController *>(const_cast<QWidget *>(w)))
            return screen;
    }
    return nullptr;
}

ViewController::~ViewController()
{
    // Bar items may sit in a navigation bar rather than under this screen.
    delete m_leftItem;
    delete m_rightItem;
}

void ViewController::setHooks(ViewControllerHooks *hooks)
{
    hooksSlot() = hooks;
}

void ViewController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    viewDidLoad();
    if (ViewControllerHooks *hooks = hooksSlot())
        hooks->viewDidLoad(this);
}

void ViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

static void replaceItem(QPointer<QWidget> &slot, QWidget *item, QWidget *owner)
{
    if (slot == item)
        return;
    delete slot;
    slot = item;
    if (item) {
        item->setParent(owner);
        item->setProperty(BarItemOwner, QVariant::fromValue<QObject *>(owner));
        item->hide();
    }
}

void ViewController::setLeftBarButtonItem(QWidget *item)
{
    replaceItem(m_leftItem, item, this);
    emit barItemsChanged();
}

void ViewController::setRightBarButtonItem(QWidget *item)
{
    replaceItem(m_rightItem, item, this);
    emit barItemsChanged();
}

QString ViewController::backBarButtonTitle() const
{
    return m_hasBackTitle ? m_backTitle : m_title;
}

void ViewController::setBackBarButtonTitle(const QString &title)
{
    m_backTitle = title;
    m_hasBackTitle = true;
    emit barItemsChanged();
}

void ViewController::setTabBarItem(const TabBarItem &item)
{
    m_tabBarItem = item;
    emit tabBarItemChanged();
}

void ViewController::setDefaultButton(QAbstractButton *button, const QList<QLineEdit *> &fields)
{
    QPointer<QAbstractButton> guarded(button);
    for (QLineEdit *field : fields) {
        connect(field, &QLineEdit::returnPressed, this, [guarded] {
            if (guarded && guarded->isEnabled() && guarded->isVisible())
                guarded->click();
        });
    }
}

void ViewController::setCancelButton(QAbstractButton *button)
{
    m_cancelButton = button;
}

bool ViewController::navigateBack()
{
    if (m_presented)
        return m_presented->navigateBack();
    if (ViewController *child = childForAppearance())
        return child->navigateBack();
    if (m_cancelButton && m_cancelButton->isEnabled()) {
        m_cancelButton->click();
        return true;
    }
    return false;
}

void ViewController::keyPressEvent(QKeyEvent *event)
{
    if (isBackKey(event)) {
        // The outermost screen knows which screen is in front, wherever the focus is; a key
        // that commits or cancels a composition belongs to the editor.
        if (!m_parentController && !KeyboardFocus::isComposing(QApplication::focusWidget()) && navigateBack()) {
            event->accept();
            return;
        }
    } else if (isReturnKey(event) && KeyboardFocus::pressFocusedButton(this)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewController::takeFocus(ViewController *screen)
{
    ViewController *front = screen;
    while (front->childForAppearance())
        front = front->childForAppearance();
    front->m_focusPending = false;
    QWidget *left = front->m_focusLeft;
    // The window's own focus, also while another window is active.
    QWidget *focus = front->window()->focusWidget();
    if (focus && focus->isVisible()) {
        if (front->isAncestorOf(focus)) {
            // The stack hands the focus to the screen's last widget; the bar is not the screen's.
            if (left && left != focus && !front->isAncestorOf(left) && takesFocusNow(left))
                left->setFocus(Qt::OtherFocusReason);
            return;
        }
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            if (qobject_cast<Overlay *>(w) && !w->isAncestorOf(front))
                return; // an alert, a sheet or the HUD: it hands the focus back when it goes
        }
    }
    if (!front->isEnabled()) {
        front->m_focusPending = true;
        front->m_focusPendingAt = focus;
        return;
    }
    QWidget *last = front->focusWidget();
    if (takesFocusNow(left))
        left->setFocus(Qt::OtherFocusReason);
    else if (takesFocusNow(last))
        last->setFocus(Qt::OtherFocusReason);
    else
        focusInto(front);
}

void ViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || !m_focusPending || !isEnabled())
        return;
    m_focusPending = false;
    // Unless the worker has moved the focus meanwhile.
    QWidget *now = window()->focusWidget();
    if (isVisible() && (!now || !now->isVisible() || now == m_focusPendingAt))
        takeFocus(this);
}

template<typename Container>
static Container *nearestContainer(const ViewController *from)
{
    for (ViewController *p = from->parentViewController(); p; p = p->parentViewController()) {
        if (auto *c = qobject_cast<Container *>(p))
            return c;
    }
    return nullptr;
}

NavigationController *ViewController::navigationController() const
{
    return nearestContainer<NavigationController>(this);
}

TabBarController *ViewController::tabBarController() const
{
    return nearestContainer<TabBarController>(this);
}

void ViewController::setParentViewController(ViewController *child, ViewController *parent)
{
    child->m_parentController = parent;
}

bool ViewController::drivenByVisibility() const
{
    // isNull() does not cast: a container being destroyed hides its children from ~QWidget,
    // when it is no longer a ViewController.
    return m_parentController.isNull() && m_presenting.isNull();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (m_state == Appeared || m_state == Appearing)
            return;
        m_state = Appearing;
        loadViewIfNeeded();
        viewWillAppear(animated);
        if (ViewControllerHooks *hooks = hooksSlot())
            hooks->viewWillAppear(this, animated);
    } else {
        if (m_state == Disappeared || m_state == Disappearing)
            return;
        m_state = Disappearing;
        viewWillDisappear(animated);
        if (ViewControllerHooks *hooks = hooksSlot())
            hooks->viewWillDisappear(this, animated);
    }
    if (ViewController *child = childForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition(bool animated)
{
    if (m_state == Appearing) {
        m_state = Appeared;
        viewDidAppear(animated);
    } else if (m_state == Disappearing) {
        m_state = Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    if (ViewController *child = childForAppearance())
        child->endAppearanceTransition(animated);
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || !drivenByVisibility())
        return;
    beginAppearanceTransition(true, false);
    endAppearanceTransition(false);
}

void ViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !drivenByVisibility())
        return;
    beginAppearanceTransition(false, false);
    endAppearanceTransition(false);
}

void ViewController::presentViewController(ViewController *controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller || m_presented)
        return;
    auto *cover = new Overlay(window());
    auto *layout = new QVBoxLayout(cover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    controller->m_presenting = this;
    controller->m_cover = cover;
    m_presented = controller;

    beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    controller->show();
    cover->showOverlay();
    // The keys go to the screen in front; the cover gives the focus back when it goes.
    ViewController *front = controller;
    while (front->childForAppearance())
        front = front->childForAppearance();
    focusInto(front);
    endAppearanceTransition(animated);
    controller->endAppearanceTransition(animated);
    if (completion)
        completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // A screen inside a presented container dismisses that container.
    const ViewController *asked = this;
    while (asked && !asked->m_presented && !asked->m_presenting)
        asked = asked->m_parentController;
    if (!asked)
        return;
    ViewController *presenter = asked->m_presented ? const_cast<ViewController *>(asked) : asked->m_presenting.data();
    ViewController *presented = presenter ? presenter->m_presented.data() : nullptr;
    if (!presented)
        return;
    presented->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
    if (presented->m_cover)
        presented->m_cover->hide();
    presented->endAppearanceTransition(animated);
    presenter->endAppearanceTransition(animated);
    presenter->m_presented = nullptr;
    presented->m_presenting = nullptr;
    if (presented->m_cover)
        presented->m_cover->deleteLater();
    else
        presented->deleteLater();
    if (completion)
        completion();
}

static QToolButton *makeBarButton(std::function<void()> action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

QToolButton *ViewController::barButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    QToolButton *button = makeBarButton(std::move(action), parent);
    button->setText(title);
    return button;
}

QToolButton *ViewController::barButton(const QIcon &image, std::function<void()> action, QWidget *parent)
{
    QToolButton *button = makeBarButton(std::move(action), parent);
    button->setIcon(image);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(24, 24));
    return button;
}
