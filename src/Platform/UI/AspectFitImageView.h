#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// An image as large as the view allows at its own proportions, centred, following the view's
// size; a text in its place while there is no image.
class AspectFitImageView : public QWidget
{
    Q_OBJECT
public:
    explicit AspectFitImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString &text);
    // Where the image is drawn now.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_placeholder;
    QPixmap m_scaled; // the image at the size it was last drawn
};
