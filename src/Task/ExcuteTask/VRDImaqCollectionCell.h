#pragma once

#include <QLabel>
#include <QWidget>

// One item of the capture grid: a captured photo or video, or the "add" item. A tap, or Return
// or Space while it has the focus (Tab reaches it), opens it.
class VRDImaqCollectionCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDImaqCollectionCell(QWidget *parent = nullptr);

    QLabel *imgView() const { return m_imgView; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Shown aspect-fit in the image view.
    void setImage(const QImage &image);

signals:
    void clicked(int tag);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_imgView;
    QImage m_image;
    int m_tag = 0;
};
