#include "VRDUploadStatusCell.h"

#include "TaskListWidget.h"
#include "VRDCustomColor.h"

#include <QGridLayout>
#include <QLabel>

namespace {
void setTextColor(QLabel *label, const QColor &color, int pixelSize)
{
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color.name()).arg(pixelSize));
}
} // namespace

VRDUploadStatusCell::VRDUploadStatusCell(QWidget *parent)
    : QWidget(parent)
    , m_taskNameLabel(new QLabel(this))
    , m_taskStatusLabel(new QLabel(this))
    , m_taskImageView(new QLabel(this))
    , m_taskMoneyLabel(new QLabel(this))
{
    m_taskImageView->setFixedSize(55, 55);
    m_taskImageView->setScaledContents(true);
    m_taskMoneyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 12, 10);
    grid->addWidget(m_taskImageView, 0, 0, 2, 1);
    grid->addWidget(m_taskNameLabel, 0, 1);
    grid->addWidget(m_taskStatusLabel, 1, 1);
    grid->addWidget(m_taskMoneyLabel, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
}

void VRDUploadStatusCell::shouldShowInfo()
{
    using namespace VRDCustomColor;
    setTextColor(m_taskStatusLabel, vrdTextFieldPlaceholderColor(), 12);
    m_taskNameLabel->setText(m_stringTaskName);
    setTextColor(m_taskNameLabel, vrdMainTextGrayColor(), 15);
    m_taskMoneyLabel->setText(QStringLiteral("￥%1").arg(m_stringTaskMoney, 0, 'f', 2));
    setTextColor(m_taskMoneyLabel, vrdRedColor(), 15);

    TaskListWidget::setTaskImage(m_taskImageView, m_stringImage);
}
