/*
 * Builds the first-run guide overlay: a paging view fed by this object as data source and
 * delegate, with page dots and a skip button laid over it. Page changes flow from the paging view
 * into didScrollToPage, which moves the dots and shows skip only on the last page. The dots, the
 * keys and the wheel drive the paging view back; an event filter catches wheel events over the
 * pages. showInView fades the overlay in, and skip hides it, emits introDidFinish and deletes it
 * later.
 */
#include "GuideIntroView.h"

#include "Assets.h"
#include "PageControl.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QWheelEvent>

namespace {
constexpr int kPageCount = 3;
constexpr int kSkipWidth = 110;
constexpr int kSkipHeight = 30;
// Skip button and dots are placed from the bottom edge: in a 667-tall window the skip button's top
// is at 557 and the dots' at 636.
constexpr int kSkipTopFromBottom = 110;
constexpr int kPageControlTopFromBottom = 31;
constexpr int kWheelStep = 120; // one notch of a common wheel
} // namespace

GuideIntroView::GuideIntroView(const QString &skipTitle, QWidget *host)
    : Overlay(host)
    , m_pages(new PagingView(this))
    , m_pageControl(new PageControl(this))
    , m_skip(new QPushButton(skipTitle, this))
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    m_skip->setFixedSize(kSkipWidth, kSkipHeight);
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 17px; background: transparent;"
                                         " border: 1px solid white; border-radius: 15px; }"));
    connect(m_skip, &QPushButton::clicked, this, &GuideIntroView::skip);
    m_pageControl->setNumberOfPages(kPageCount);
    // A tapped dot scrolls the pages, and the paging view reports the new page back through
    // didScrollToPage.
    connect(m_pageControl, &PageControl::valueChanged, m_pages, [this](int page) { m_pages->scrollToPage(page); });
    m_pages->installEventFilter(this); // the wheel over the pages turns them
    m_pages->setDataSource(this);
    m_pages->setDelegate(this);
    // reloadData comes after the data source and delegate are set, since it asks this object for
    // the page count and pages.
    m_pages->reloadData();
}

int GuideIntroView::numberOfPagesInPagingView(PagingView *)
{
    return kPageCount;
}

QWidget *GuideIntroView::pageAtIndex(PagingView *view, int index)
{
    // Reuses a page the view hands back when it is a QLabel; otherwise it makes a new label that
    // scales its image to fill.
    auto *page = qobject_cast<QLabel *>(view->dequeueReusablePage());
    if (!page) {
        page = new QLabel;
        page->setScaledContents(true);
    }
    // Image names are 1-based: index 0 loads "Guidance_page_1".
    page->setPixmap(QPixmap::fromImage(Assets::imageNamed(QStringLiteral("Guidance_page_%1").arg(index + 1))));
    return page;
}

void GuideIntroView::didScrollToPage(PagingView *, int index)
{
    m_pageControl->setCurrentPage(index);
    m_skip->setVisible(index == kPageCount - 1);
}

void GuideIntroView::resizeEvent(QResizeEvent *event)
{
    Overlay::resizeEvent(event);
    m_pages->setGeometry(rect());
    const QSize dots = m_pageControl->sizeHint();
    m_pageControl->setGeometry((width() - dots.width()) / 2, height() - kPageControlTopFromBottom, dots.width(),
                               dots.height());
    m_skip->move((width() - kSkipWidth) / 2, height() - kSkipTopFromBottom);
    // Raising keeps the dots and the button above the page widgets, which the paging view may add
    // after them.
    m_pageControl->raise();
    m_skip->raise();
}

void GuideIntroView::showEvent(QShowEvent *event)
{
    Overlay::showEvent(event);
    // The guide covers everything: the keys are its own.
    setFocus(Qt::OtherFocusReason);
}

void GuideIntroView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        m_pages->scrollToPreviousPage();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        m_pages->scrollToNextPage();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the last page Enter takes the same path as a click on skip; on earlier pages it turns
        // to the next one.
        if (m_skip->isVisible())
            m_skip->click();
        else
            m_pages->scrollToNextPage();
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        Overlay::keyPressEvent(event);
        return;
    }
    event->accept();
}

void GuideIntroView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Down or right is the next page; a touchpad's small steps add up to a notch.
    m_wheel += delta.y() != 0 ? delta.y() : delta.x();
    while (m_wheel <= -kWheelStep) {
        m_wheel += kWheelStep;
        m_pages->scrollToNextPage();
    }
    while (m_wheel >= kWheelStep) {
        m_wheel -= kWheelStep;
        m_pages->scrollToPreviousPage();
    }
    event->accept();
}

bool GuideIntroView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pages && event->type() == QEvent::Wheel) {
        // Returning true consumes the wheel event, so the paging view never scrolls itself by the
        // wheel.
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return Overlay::eventFilter(watched, event);
}

void GuideIntroView::showInView()
{
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The effect only slows painting down once the guide is fully shown.
    connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    showOverlay();
    // showOverlay runs before the fade starts so there is something to fade, and DeleteWhenStopped
    // frees the animation at the end.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void GuideIntroView::skip()
{
    // Hidden before the signal so receivers find it gone; deleted later so the object survives the
    // click that called skip and the slots of introDidFinish.
    hide();
    emit introDidFinish(this);
    deleteLater();
}
