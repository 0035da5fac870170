#pragma once

#include <QWidget>

class QLabel;

// Under the capture grid: the group, how many items it holds and the task's rule.
class VRDImaqCollectionFooterView : public QWidget
{
    Q_OBJECT
public:
    explicit VRDImaqCollectionFooterView(QWidget *parent = nullptr);

    QLabel *groupIdLabel() const { return m_groupIdLabel; }
    QLabel *taskStatusLabel() const { return m_taskStatusLabel; }
    QLabel *descLabel() const { return m_descLabel; }

private:
    QLabel *m_groupIdLabel;
    QLabel *m_taskStatusLabel;
    QLabel *m_descLabel;
};
