#include "MainTableViewCell.h"

#include "Assets.h"
#include "TaskListWidget.h"
#include "VRDCustomColor.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
QString colorRule(const QColor &color)
{
    return QStringLiteral("color: %1;").arg(color.name());
}
} // namespace

MainTableViewCell::MainTableViewCell(QWidget *parent)
    : QWidget(parent)
    , m_taskImageView(new QLabel(this))
    , m_labelTaskMoney(new QLabel(this))
    , m_labelTaskMemberCount(new QLabel(this))
    , m_labelTaskIntro(new QLabel(this))
    , m_buttonTaskNameAndType(new QPushButton(this))
{
    m_taskImageView->setFixedSize(90, 90);
    m_taskImageView->setScaledContents(true);
    m_buttonTaskNameAndType->setFlat(true);
    m_buttonTaskNameAndType->setFocusPolicy(Qt::NoFocus);
    m_buttonTaskNameAndType->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_buttonTaskNameAndType->setStyleSheet(QStringLiteral("text-align: left; font-size: 15px; border: none;"));
    m_labelTaskIntro->setStyleSheet(QStringLiteral("font-size: 13px;"));
    m_labelTaskIntro->setWordWrap(true);
    m_labelTaskIntro->setTextFormat(Qt::PlainText); // the server's text, never markup
    m_labelTaskMoney->setTextFormat(Qt::RichText);
    m_labelTaskMoney->setStyleSheet(colorRule(VRDCustomColor::vrdRedColor()));
    m_labelTaskMemberCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(m_taskImageView, 0, 0, 3, 1);
    grid->addWidget(m_buttonTaskNameAndType, 0, 1, 1, 2);
    grid->addWidget(m_labelTaskIntro, 1, 1, 1, 2);
    grid->addWidget(m_labelTaskMoney, 2, 1);
    grid->addWidget(m_labelTaskMemberCount, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

void MainTableViewCell::shouldShowInfo()
{
    using namespace VRDCustomColor;
    if (!m_stringTaskIntro.isNull()) {
        m_labelTaskIntro->setText(m_stringTaskIntro);
        m_labelTaskIntro->setStyleSheet(QStringLiteral("font-size: 13px; ") + colorRule(vrdTextFieldPlaceholderColor()));
    }

    m_buttonTaskNameAndType->setText(m_stringTaskName);
    m_buttonTaskNameAndType->setStyleSheet(QStringLiteral("text-align: left; font-size: 15px; border: none; ")
                                           + colorRule(vrdMainTextGrayColor()));
    m_buttonTaskNameAndType->setIcon(Assets::iconNamed(m_stringTaskParticipation == 1
                                                           ? QStringLiteral("icon_task_type_personal")
                                                           : QStringLiteral("icon_task_type_team")));

    // The currency sign smaller than the amount.
    m_labelTaskMoney->setText(QStringLiteral("<span style=\"font-size: 12pt\">￥</span>"
                                             "<span style=\"font-size: 15pt\">%1</span>")
                                  .arg(m_taskMoney, 0, 'f', 2));
    m_labelTaskMoney->adjustSize();

    m_labelTaskMemberCount->setText(QStringLiteral("已参与:%1人").arg(m_taskMemberCount));
    m_labelTaskMemberCount->setStyleSheet(colorRule(vrdMainTextGrayColor()));

    TaskListWidget::setTaskImage(m_taskImageView, m_stringImage);
}
