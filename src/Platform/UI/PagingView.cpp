/*
 * Shows one page widget at a time, asking a data source for the count and for each page. Swipes,
 * arrow keys and the auto-scroll timer all go through scrollToNextPage or scrollToPreviousPage
 * into scrollToPage. scrollToPage hides the outgoing page and puts it on a reuse list, which the
 * source can draw from through dequeueReusablePage.
 */
#include "PagingView.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int SwipeDistance = 40;
}

PagingView::PagingView(QWidget *parent)
    : QWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PagingView::scrollToNextPage);
}

void PagingView::reloadData()
{
    m_count = m_source ? qMax(0, m_source->numberOfPagesInPagingView(this)) : 0;
    // Keeps the current index where it still exists. For example, if index 4 was shown and the
    // count drops to 3, page 2 is shown.
    const int target = m_count == 0 ? -1 : qBound(0, m_current, m_count - 1);
    // Reset so that scrollToPage treats the target as a fresh page and emits even if the index is
    // unchanged.
    m_current = -1;
    if (target >= 0)
        scrollToPage(target);
    else if (m_page)
        m_page->hide();
}

void PagingView::scrollToPage(int index, bool)
{
    if (!m_source || index < 0 || index >= m_count)
        return;
    if (m_page) {
        m_page->hide();
        m_reusable.append(m_page);
    }
    m_current = index;
    QWidget *page = m_source->pageAtIndex(this, index);
    // The page being shown leaves the reuse list, so it is not handed out while on screen.
    m_reusable.removeAll(page);
    m_page = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        // Clicks pass through the page to this view, which needs them to tell swipes from taps.
        page->setAttribute(Qt::WA_TransparentForMouseEvents);
        page->show();
    }
    emit pageChanged(index);
    if (m_delegate)
        m_delegate->didScrollToPage(this, index);
}

void PagingView::scrollToNextPage()
{
    if (m_current + 1 < m_count)
        scrollToPage(m_current + 1);
    else if (m_infinite && m_count > 1)
        scrollToPage(0);
}

void PagingView::scrollToPreviousPage()
{
    if (m_current > 0)
        scrollToPage(m_current - 1);
    else if (m_infinite && m_count > 1)
        scrollToPage(m_count - 1);
}

void PagingView::setAutoScrollInterval(int milliseconds)
{
    if (milliseconds > 0)
        m_timer.start(milliseconds);
    else
        m_timer.stop();
}

QWidget *PagingView::dequeueReusablePage()
{
    // Drops entries whose pages have since been deleted.
    m_reusable.removeAll(nullptr);
    return m_reusable.isEmpty() ? nullptr : m_reusable.takeFirst().data();
}

void PagingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
}

void PagingView::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
}

void PagingView::mouseReleaseEvent(QMouseEvent *event)
{
    const int dx = event->position().toPoint().x() - m_pressPos.x();
    // A move of at least 40 pixels to the left goes forward and one to the right goes back;
    // anything shorter counts as a tap on the current page.
    if (dx <= -SwipeDistance)
        scrollToNextPage();
    else if (dx >= SwipeDistance)
        scrollToPreviousPage();
    else if (m_delegate && m_current >= 0)
        m_delegate->didTapOnPage(this, m_current);
}

void PagingView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is ignored, so arrow keys on the number pad work too.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // In a right-to-left layout the Right key goes back and Left goes forward.
            if ((event->key() == Qt::Key_Right) != rightToLeft)
                scrollToNextPage();
            else
                scrollToPreviousPage();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
