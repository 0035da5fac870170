#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class PagingView;

class PagingViewDataSource
{
public:
    virtual ~PagingViewDataSource() = default;
    virtual int numberOfPagesInPagingView(PagingView *) = 0;
    // A page for the index: a recycled one (dequeueReusablePage) or a new widget; the paging
    // view owns it.
    virtual QWidget *pageAtIndex(PagingView *, int index) = 0;
};

class PagingViewDelegate
{
public:
    virtual ~PagingViewDelegate() = default;
    virtual void didScrollToPage(PagingView *, int /*index*/) {}
    virtual void didTapOnPage(PagingView *, int /*index*/) {}
};

// One page at a time, changed by a horizontal swipe, in code or by a timer; optionally the
// last page leads back to the first.
class PagingView : public QWidget
{
    Q_OBJECT
public:
    explicit PagingView(QWidget *parent = nullptr);

    void setDataSource(PagingViewDataSource *source) { m_source = source; }
    void setDelegate(PagingViewDelegate *delegate) { m_delegate = delegate; }
    void reloadData();

    int numberOfPages() const { return m_count; }
    int currentPageIndex() const { return m_current; }
    QWidget *currentPage() const { return m_page; }
    void scrollToPage(int index, bool animated = false);
    void scrollToNextPage();
    void scrollToPreviousPage();

    void setInfiniteScrolling(bool on) { m_infinite = on; }
    // Advances every interval while more than one page exists; 0 stops.
    void setAutoScrollInterval(int milliseconds);

    QWidget *dequeueReusablePage();

signals:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Left and Right page as a swipe does, once the view takes the focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    PagingViewDataSource *m_source = nullptr;
    PagingViewDelegate *m_delegate = nullptr;
    int m_count = 0;
    int m_current = -1;
    bool m_infinite = false;
    QPointer<QWidget> m_page;
    QList<QPointer<QWidget>> m_reusable;
    QTimer m_timer;
    QPoint m_pressPos;
};
