#include "VRDUploadFieldCell.h"

#include <QHBoxLayout>
#include <QLabel>

VRDUploadFieldCell::VRDUploadFieldCell(QWidget *parent)
    : QWidget(parent)
    , m_labelFileName(new QLabel(this))
    , m_labelFileSize(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addWidget(m_labelFileName, 1);
    layout->addWidget(m_labelFileSize);
    m_labelFileName->setStyleSheet(QStringLiteral("font-size: 14px;"));
    m_labelFileSize->setStyleSheet(QStringLiteral("font-size: 12px; color: rgb(101, 101, 101);"));
}
