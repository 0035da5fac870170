#include "VRDRecordListCell.h"

#include "Assets.h"
#include "NotificationCenter.h"
#include "VRDAddition.h"
#include "VRDCustomColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VRDRecordListCell::VRDRecordListCell(QWidget *parent)
    : QWidget(parent)
    , m_nameLabel(new QLabel(this))
    , m_timeLabel(new QLabel(this))
    , m_recordPlayBtn(new QPushButton(this))
    , m_switchBtn(new QPushButton(this))
{
    setFixedHeight(50);
    m_recordPlayBtn->setFlat(true);
    m_recordPlayBtn->setIconSize(QSize(30, 30));
    m_recordPlayBtn->setAttribute(Qt::WA_TransparentForMouseEvents); // a tap plays the row
    styleSelectButton(m_switchBtn);
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_timeLabel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->addWidget(m_recordPlayBtn);
    layout->addLayout(texts, 1);
    layout->addWidget(m_switchBtn);
    connect(m_switchBtn, &QPushButton::clicked, this, [this] { valueChanged(); });
}

void VRDRecordListCell::styleSelectButton(QPushButton *button)
{
    button->setCheckable(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid gray; border-radius: 9px; min-width: 18px; "
                                         "max-width: 18px; min-height: 18px; max-height: 18px; }"
                                         "QPushButton:checked { background: %1; }")
                              .arg(VRDCustomColor::vrdRedColor().name()));
}

void VRDRecordListCell::updateAssetUI(bool selected)
{
    if (!m_asset)
        return;
    m_nameLabel->setText(m_asset->name());
    m_switchBtn->setChecked(m_asset->needed());
    setPlaying(selected);
}

void VRDRecordListCell::setPlaying(bool playing)
{
    m_recordPlayBtn->setIcon(
        Assets::iconNamed(playing ? QStringLiteral("icon_audio_stop_btn") : QStringLiteral("icon_audio_play_btn")));
}

void VRDRecordListCell::updateDurationTime(double seconds)
{
    if (seconds > 0)
        m_timeLabel->setText(VRDAddition::stringWithDuration(seconds));
}

void VRDRecordListCell::valueChanged()
{
    // The click has already turned the switch over.
    if (m_asset)
        m_asset->setNeeded(m_switchBtn->isChecked());
    NotificationCenter::defaultCenter().post(SelectFilesChanged);
}
