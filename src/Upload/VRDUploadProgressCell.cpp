#include "VRDUploadProgressCell.h"

#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
constexpr int kSteps = 1000;
}

VRDUploadProgressCell::VRDUploadProgressCell(QWidget *parent)
    : QWidget(parent)
    , m_fileNameLabel(new QLabel(this))
    , m_uploadProgress(new QProgressBar(this))
    , m_uploadFileSizeLabel(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 6, 15, 6);
    layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->addWidget(m_fileNameLabel, 1);
    row->addWidget(m_uploadFileSizeLabel);
    layout->addLayout(row);
    layout->addWidget(m_uploadProgress);
    m_fileNameLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
    m_uploadFileSizeLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: rgb(101, 101, 101);"));
    m_uploadProgress->setRange(0, kSteps);
    m_uploadProgress->setTextVisible(false);
    m_uploadProgress->setFixedHeight(3);
    m_uploadProgress->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: rgba(218, 218, 218, 255); }"
                       "QProgressBar::chunk { background: rgba(118, 198, 73, 255); }"));
}

void VRDUploadProgressCell::setProgress(double progress, bool animated)
{
    const int value = qBound(0, int(progress * kSteps), kSteps);
    if (!animated) {
        m_uploadProgress->setValue(value);
        return;
    }
    auto *animation = new QPropertyAnimation(m_uploadProgress, "value", this);
    animation->setDuration(250);
    animation->setEndValue(value);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double VRDUploadProgressCell::progress() const
{
    return double(m_uploadProgress->value()) / kSteps;
}
