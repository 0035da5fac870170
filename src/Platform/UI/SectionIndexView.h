#pragma once

#include <QStringList>
#include <QWidget>

// A table's section index: the section titles stacked down the right edge of the list. A tap
// on a title, or a drag along them, asks for that section.
class SectionIndexView : public QWidget
{
    Q_OBJECT
public:
    explicit SectionIndexView(QWidget *parent = nullptr);

    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    // Where a title is drawn and takes touches.
    QRect titleRect(int index) const;

    QSize sizeHint() const override;

signals:
    void indexTouched(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int rowHeight() const;
    void touch(int y);

    QStringList m_titles;
    int m_lastTouched = -1;
};
