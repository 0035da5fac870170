#pragma once

#include <QImage>
#include <QWidget>

// A row of dots, one per page, the current one drawn differently; the dots may be images.
class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    void setHidesForSinglePage(bool hides);

    void setPageIndicatorImage(const QImage &image);
    void setCurrentPageIndicatorImage(const QImage &image);
    void setPageIndicatorColor(const QColor &color);
    void setCurrentPageIndicatorColor(const QColor &color);

    QSize sizeHint() const override;
    // The rectangle of a dot, for taps.
    QRect dotRect(int page) const;

signals:
    // A tap on a dot moved the current page.
    void valueChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateVisibility();
    QSize dotSize() const;

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    QImage m_dot;
    QImage m_currentDot;
    QColor m_color = QColor(255, 255, 255, 128);
    QColor m_currentColor = Qt::white;
};
