#pragma once

#include <QImage>
#include <QWidget>

// A list row: icon, title, a red badge with a count (hidden when empty) and an accessory
// arrow. Up and Down move the focus to the row above or below.
class BadgeCell : public QWidget
{
    Q_OBJECT
public:
    explicit BadgeCell(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setImage(const QImage &image);
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString &value);
    void setAccessoryImage(const QImage &image);
    QRect badgeRect() const;

    QSize sizeHint() const override { return {375, 44}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The nearest row of the same list below (or above) this one, or null.
    BadgeCell *rowBeside(bool below) const;

    QString m_text;
    QString m_badge;
    QImage m_image;
    QImage m_accessory;
};
