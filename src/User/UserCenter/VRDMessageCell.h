#pragma once

#include <QWidget>

class QLabel;

// One push message in the list: icon, arrival time and text.
class VRDMessageCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDMessageCell(QWidget *parent = nullptr);

    QLabel *MessageIconImageView() const { return m_icon; }
    QLabel *MessageTimeLabel() const { return m_time; }
    QLabel *MessageTitleLabel() const { return m_title; }

private:
    QLabel *m_icon;
    QLabel *m_time;
    QLabel *m_title;
};
