#include "VRDHasUploadedCell.h"

#include "Assets.h"

#include <QGridLayout>
#include <QLabel>

VRDHasUploadedCell::VRDHasUploadedCell(QWidget *parent)
    : QWidget(parent)
    , m_fileSizeLabel(new QLabel(this))
    , m_fileNameLabel(new QLabel(this))
    , m_uploadDateLabel(new QLabel(this))
    , m_fileImageView(new QLabel(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(15, 4, 15, 4);
    m_fileImageView->setPixmap(QPixmap::fromImage(Assets::imageNamed(QStringLiteral("icon_nohistory")))
                                   .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(m_fileImageView, 0, 0, 2, 1);
    layout->addWidget(m_fileNameLabel, 0, 1, 1, 2);
    layout->addWidget(m_fileSizeLabel, 1, 1);
    layout->addWidget(m_uploadDateLabel, 1, 2, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    m_fileNameLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
    for (QLabel *label : {m_fileSizeLabel, m_uploadDateLabel})
        label->setStyleSheet(QStringLiteral("font-size: 12px; color: rgb(101, 101, 101);"));
}
