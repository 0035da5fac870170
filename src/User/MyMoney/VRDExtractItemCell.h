/*
 * Declares the withdrawal-record row: three labels created by the constructor, exposed by getters,
 * and filled by updateViewWithInfo.
 */
#pragma once

#include <QWidget>

class ExtractItem;
class QLabel;

// One withdrawal record.
class VRDExtractItemCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDExtractItemCell(QWidget *parent = nullptr);

    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *moneyLabel() const { return m_moneyLabel; }
    QLabel *descLabel() const { return m_descLabel; }
    void updateViewWithInfo(const ExtractItem &item);

private:
    QLabel *m_timeLabel;
    QLabel *m_moneyLabel;
    QLabel *m_descLabel;
};
