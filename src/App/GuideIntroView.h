#pragma once

#include "Overlay.h"
#include "PagingView.h"

class PageControl;
class QPushButton;

// The paged guide: the three "Guidance_page_N" images, swiped through, with the skip button
// on the last page. It covers its host (the key window by default) and follows its size.
// On a desktop the pages also turn with the arrow keys, Page Up/Down and the wheel; Return
// presses the skip button on the last page and turns the page before it.
class GuideIntroView : public Overlay, public PagingViewDataSource, public PagingViewDelegate
{
    Q_OBJECT
public:
    GuideIntroView(const QString &skipTitle, QWidget *host = nullptr);

    PagingView *pagingView() const { return m_pages; }
    PageControl *pageControl() const { return m_pageControl; }
    QPushButton *skipButton() const { return m_skip; }

    // Fades in over 0.3 s.
    void showInView();
    // The skip button: takes the guide away and reports introDidFinish.
    void skip();

    int numberOfPagesInPagingView(PagingView *) override;
    QWidget *pageAtIndex(PagingView *, int index) override;
    void didScrollToPage(PagingView *, int index) override;

signals:
    void introDidFinish(GuideIntroView *view);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_wheel = 0; // eighths of a degree not yet turned into a page
    PagingView *m_pages;
    PageControl *m_pageControl;
    QPushButton *m_skip;
};
