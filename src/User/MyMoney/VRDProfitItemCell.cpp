/*
 * Lays out one earnings record as a two-row grid: the project name over the completion time on the
 * left, and the amount spanning both rows on the right. updateView sets all three labels from a
 * ProjectProfitItem, with the amount to two decimals, so 3 reads ¥: 3.00.
 */
#include "VRDProfitItemCell.h"

#include "ProjectProfitItem.h"
#include "PlainLabel.h"

#include <QGridLayout>
#include <QLabel>

VRDProfitItemCell::VRDProfitItemCell(QWidget *parent)
    : QWidget(parent)
    , m_finishTimeLabel(new PlainLabel(this))
    , m_moneyLabel(new PlainLabel(this))
    , m_projectNameLabel(new PlainLabel(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_projectNameLabel, 0, 0);
    layout->addWidget(m_moneyLabel, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_finishTimeLabel, 1, 0);
}

void VRDProfitItemCell::updateView(const ProjectProfitItem &item)
{
    m_finishTimeLabel->setText(tr("%1完成了任务").arg(item.time()));
    m_projectNameLabel->setText(item.projectName());
    m_moneyLabel->setText(QStringLiteral("¥: %1").arg(QString::asprintf("%.2f", double(item.money()))));
}
