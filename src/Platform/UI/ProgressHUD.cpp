/*
 * Keeps one progress box for the whole process in a static slot, rebuilt on the key window
 * whenever that window changes. The static show, showSuccess and showError calls go through ensure
 * and then present, which sets the mask, kind, text, timers and focus; success and error also
 * start a single-shot timer that runs the static hide. An owner, set only by the busy show that
 * takes one, lets hide(owner) close just the box that owner opened. Painting draws the optional
 * dimming, the rounded box, and a spinning arc, tick or cross above the label.
 */
#include "ProgressHUD.h"

#include "KeyWindow.h"
#include "MessageSize.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {
// A QPointer, so it reads null once the box is deleted, and ensure then builds a new one.
QPointer<ProgressHUD> &slot()
{
    static QPointer<ProgressHUD> hud;
    return hud;
}
QPoint &offset()
{
    static QPoint value;
    return value;
}
constexpr int BoxSize = 120;
constexpr int TextTop = 64; // below the mark
constexpr int TextMargin = 12;
} // namespace

ProgressHUD::ProgressHUD(QWidget *host)
    : Overlay(host)
    , m_label(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_label->setAlignment(Qt::AlignCenter);
    // The status may be the service's error text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Turns 30 degrees on each 80 ms tick, so a full turn takes 12 ticks, 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_autoHide.setSingleShot(true);
    // The static hide: it stops both timers and hides whichever box is in the slot.
    connect(&m_autoHide, &QTimer::timeout, this, [] { hide(); });
}

ProgressHUD *ProgressHUD::ensure()
{
    ProgressHUD *hud = slot();
    QWidget *window = KeyWindow::get();
    // A box on another window is dropped and deleted once control returns to the event loop.
    if (hud && hud->host() != window) {
        hud->deleteLater();
        hud = nullptr;
    }
    if (!hud)
        slot() = hud = new ProgressHUD(window);
    return hud;
}

void ProgressHUD::present(const QString &status, MaskType mask, Kind kind)
{
    m_mask = mask;
    m_kind = kind;
    m_label->setText(status);
    m_label->setVisible(!status.isEmpty());
    // Without a mask, clicks pass through to the widgets under the box.
    setAttribute(Qt::WA_TransparentForMouseEvents, mask == MaskNone);
    // A HUD that lets touches through lets the keys through too: it is no place for the
    // focus, which the screen under it keeps (or gets back when it comes to the front).
    setFocusPolicy(mask == MaskNone ? Qt::NoFocus : Qt::StrongFocus);
    if (kind == Busy)
        m_spin.start();
    else
        m_spin.stop();
    // A success or error timer left from an earlier message must not hide this one.
    m_autoHide.stop();
    showOverlay();
    layoutBox();
    if (mask != MaskNone)
        setFocus();
    update();
}

void ProgressHUD::show(const QString &status, MaskType mask)
{
    show(status, mask, nullptr);
}

void ProgressHUD::show(const QString &status, MaskType mask, QObject *owner)
{
    ProgressHUD *hud = ensure();
    hud->present(status, mask, Busy);
    // Set after present, so each show replaces the owner; a null owner means no hide(owner) can
    // close it.
    hud->m_owner = owner;
}

static int displayMilliseconds(const QString &status)
{
    // Half a second plus 60 ms per character, capped at five seconds: 10 characters give 1100 ms,
    // 80 or more give 5000 ms.
    return int(qMin(status.size() * 0.06 + 0.5, 5.0) * 1000);
}

void ProgressHUD::showSuccess(const QString &status, MaskType mask)
{
    ProgressHUD *hud = ensure();
    hud->present(status, mask, Success);
    // Cleared so a busy screen's hide(owner) cannot cut the message short.
    hud->m_owner = nullptr;
    hud->m_autoHide.start(displayMilliseconds(status));
}

void ProgressHUD::showError(const QString &status, MaskType mask)
{
    ProgressHUD *hud = ensure();
    hud->present(status, mask, Error);
    hud->m_owner = nullptr;
    hud->m_autoHide.start(displayMilliseconds(status));
}

void ProgressHUD::hide()
{
    if (ProgressHUD *hud = slot()) {
        hud->m_spin.stop();
        hud->m_autoHide.stop();
        // Qualified because the static hide() hides the QWidget member of the same name.
        hud->QWidget::hide();
    }
}

void ProgressHUD::hide(QObject *owner)
{
    ProgressHUD *hud = slot();
    // A null owner never matches, so it cannot close an ownerless box.
    if (hud && owner && hud->m_owner == owner)
        hide();
}

ProgressHUD *ProgressHUD::current()
{
    ProgressHUD *hud = slot();
    return hud && hud->isVisible() ? hud : nullptr;
}

void ProgressHUD::setOffsetFromCenter(const QPoint &value)
{
    offset() = value;
}

QString ProgressHUD::status() const
{
    return m_label->text();
}

void ProgressHUD::layoutBox()
{
    // The box grows with its text, up to most of the window, and holds every line of it.
    QSize text;
    if (!m_label->text().isEmpty())
        text = MessageSize::fittingWithin(m_label, MessageSize::maximumWidth(width()) - 2 * TextMargin);
    // Never smaller than 120 square: a 200×40 text gives a box 224 wide and max(120, 64+40+12) =
    // 120 high.
    const QSize size(qMax(BoxSize, text.width() + 2 * TextMargin), qMax(BoxSize, TextTop + text.height() + TextMargin));
    m_box = QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2) + offset(), size);
    m_label->setGeometry(QRect(QPoint(m_box.left() + (size.width() - text.width()) / 2, m_box.top() + TextTop), text));
    update();
}

void ProgressHUD::resizeEvent(QResizeEvent *event)
{
    Overlay::resizeEvent(event);
    layoutBox();
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_mask == MaskBlack)
        p.fillRect(rect(), QColor(0, 0, 0, 128));
    const QRect box = m_box;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawRoundedRect(box, 10, 10);
    // A 36-pixel square centred across the box, 20 below its top, so it ends at 56, above the text
    // at 64.
    const QRect mark(box.center().x() - 18, box.top() + 20, 36, 36);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (m_kind) {
    case Busy:
        // Angles are in sixteenths of a degree; the 270-degree arc starts where m_angle has turned
        // it.
        p.drawArc(mark, -m_angle * 16, 270 * 16);
        break;
    case Success:
        p.drawPolyline(QPolygon({mark.topLeft() + QPoint(4, 18), mark.topLeft() + QPoint(15, 29),
                                 mark.topLeft() + QPoint(33, 8)}));
        break;
    case Error:
        p.drawLine(mark.topLeft() + QPoint(6, 6), mark.bottomRight() - QPoint(6, 6));
        p.drawLine(mark.topRight() + QPoint(-6, 6), mark.bottomLeft() + QPoint(6, -6));
        break;
    }
}

void ProgressHUD::keyPressEvent(QKeyEvent *event)
{
    // Swallows keys, so the screen beneath gets none while a mask holds the focus.
    event->accept();
}

void ProgressHUD::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
