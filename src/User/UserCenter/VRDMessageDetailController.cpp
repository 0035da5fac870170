/*
 * Builds the detail screen once, from the two texts it is given: a grey 12 px time label above a
 * read-only 16 px plain-text view, on white, with the same margins and spacing as the list's card.
 */
#include "VRDMessageDetailController.h"

#include "AppStyle.h"
#include "PlainLabel.h"
#include "VRDCustomColor.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

VRDMessageDetailController::VRDMessageDetailController(const QString &dateText, const QString &alert, QWidget *parent)
    : ViewController(parent)
    , m_timeLabel(new PlainLabel(dateText, this))
    , m_textView(new QPlainTextEdit(this))
{
    setTitle(tr("消息详情"));
    // Without this the Window colour set below would not be painted behind the child widgets.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    m_timeLabel->setFont(AppStyle::pixelFont(font(), 12));
    QPalette grey = m_timeLabel->palette();
    grey.setColor(QPalette::WindowText, VRDCustomColor::vrdTitleTextGrayColor());
    m_timeLabel->setPalette(grey);

    // A plain-text view: the service's text never becomes markup.
    m_textView->setPlainText(alert);
    m_textView->setReadOnly(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(AppStyle::pixelFont(font(), 16));
    // Also breaks a run with no word boundary, so no line ever needs horizontal scrolling.
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 10, 22, 10);
    layout->setSpacing(8);
    layout->addWidget(m_timeLabel);
    // The stretch gives the text view all spare height, so the label keeps its own.
    layout->addWidget(m_textView, 1);
}
