/*
 * Stacks three labels in a fixed 130-pixel column, kept at the top by a trailing stretch. The
 * description wraps, and the owner fills them through the getters.
 */
#include "VRDImaqCollectionFooterView.h"
#include "PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

VRDImaqCollectionFooterView::VRDImaqCollectionFooterView(QWidget *parent)
    : QWidget(parent)
    , m_groupIdLabel(new PlainLabel(this))
    , m_taskStatusLabel(new PlainLabel(this))
    , m_descLabel(new PlainLabel(this))
{
    setFixedHeight(130);
    m_descLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_groupIdLabel);
    layout->addWidget(m_taskStatusLabel);
    layout->addWidget(m_descLabel);
    layout->addStretch();
}
