/*
 * Declares the earnings-record row: three labels made in the constructor, reached through getters,
 * and filled by updateView from a ProjectProfitItem.
 */
#pragma once

#include <QWidget>

class ProjectProfitItem;
class QLabel;

// One earnings record.
class VRDProfitItemCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDProfitItemCell(QWidget *parent = nullptr);

    QLabel *finishTimeLabel() const { return m_finishTimeLabel; }
    QLabel *moneyLabel() const { return m_moneyLabel; }
    QLabel *projectNameLabel() const { return m_projectNameLabel; }
    void updateView(const ProjectProfitItem &item);

private:
    QLabel *m_finishTimeLabel;
    QLabel *m_moneyLabel;
    QLabel *m_projectNameLabel;
};
