/*
 * Lays out one withdrawal record in a grid: the description above the time on the left, and the
 * amount spanning both rows on the right. updateViewWithInfo formats the amount once, to two
 * decimals, and uses that text in both the amount label and the description.
 */
#include "VRDExtractItemCell.h"

#include "ExtractItem.h"
#include "PlainLabel.h"

#include <QGridLayout>
#include <QLabel>

VRDExtractItemCell::VRDExtractItemCell(QWidget *parent)
    : QWidget(parent)
    , m_timeLabel(new PlainLabel(this))
    , m_moneyLabel(new PlainLabel(this))
    , m_descLabel(new PlainLabel(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_descLabel, 0, 0);
    layout->addWidget(m_moneyLabel, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_timeLabel, 1, 0);
}

void VRDExtractItemCell::updateViewWithInfo(const ExtractItem &item)
{
    const QString money = QString::asprintf("%.2f", double(item.money()));
    m_timeLabel->setText(tr("%1申请提现").arg(item.createTime()));
    m_moneyLabel->setText(QStringLiteral("¥：%1").arg(money));
    m_descLabel->setText(tr("申请提现［%1］成功").arg(money));
}
