#include "VRDMessageCell.h"

#include "VRDCustomColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

VRDMessageCell::VRDMessageCell(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_time(new QLabel(this))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("MessageCell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#MessageCell { background: white; border: 1px solid %1; }")
                      .arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
    m_icon->setFixedSize(20, 20);
    m_time->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(VRDCustomColor::vrdTitleTextGrayColor().name()));
    // The push message's alert text, as sent.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setStyleSheet(QStringLiteral("font-size: 16px;"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_time, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 10, 22, 10);
    layout->addLayout(top);
    layout->addWidget(m_title, 1);
}
