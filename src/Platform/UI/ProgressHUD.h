#pragma once

#include "Overlay.h"

#include <QTimer>

class QLabel;

// The one progress indicator over the key window. A mask (clear or dark) takes every touch
// and key while it shows; without a mask the screen stays usable.
class ProgressHUD : public Overlay
{
    Q_OBJECT
public:
    enum MaskType { MaskNone, MaskClear, MaskBlack };
    enum Kind { Busy, Success, Error };

    static void show(const QString &status = {}, MaskType mask = MaskClear);
    // Shown for a screen that later closes it with hide(owner); what another screen shows
    // meanwhile is not that screen's to close.
    static void show(const QString &status, MaskType mask, QObject *owner);
    // A mark and a text that go away by themselves after a time that grows with the text.
    static void showSuccess(const QString &status, MaskType mask = MaskClear);
    static void showError(const QString &status, MaskType mask = MaskClear);
    static void hide();
    // Hides the indicator only while it is the one `owner` showed.
    static void hide(QObject *owner);

    static ProgressHUD *current(); // nullptr when nothing shows
    // A process-wide offset of the box from the window's centre.
    static void setOffsetFromCenter(const QPoint &offset);

    QString status() const;
    MaskType maskType() const { return m_mask; }
    Kind kind() const { return m_kind; }
    // Where the box with the mark and the text is drawn.
    QRect boxRect() const { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    explicit ProgressHUD(QWidget *host);
    static ProgressHUD *ensure();
    void present(const QString &status, MaskType mask, Kind kind);
    void layoutBox();

    QLabel *m_label;
    QRect m_box;
    MaskType m_mask = MaskClear;
    Kind m_kind = Busy;
    int m_angle = 0;
    QTimer m_spin;
    QTimer m_autoHide;
    QPointer<QObject> m_owner;
};
