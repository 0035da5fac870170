#pragma once

#include <QWidget>

class QLabel;

// A row of the worker's own task list.
class VRDUploadStatusCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *reuseIdentifier = "UploadStatusCell";

    explicit VRDUploadStatusCell(QWidget *parent = nullptr);

    QString stringTaskName() const { return m_stringTaskName; }
    void setStringTaskName(const QString &v) { m_stringTaskName = v; }
    QString stringImage() const { return m_stringImage; }
    void setStringImage(const QString &v) { m_stringImage = v; }
    // The reward in yuan.
    double stringTaskMoney() const { return m_stringTaskMoney; }
    void setStringTaskMoney(double v) { m_stringTaskMoney = v; }

    QLabel *taskNameLabel() const { return m_taskNameLabel; }
    QLabel *taskStatusLabel() const { return m_taskStatusLabel; }
    QLabel *taskImageView() const { return m_taskImageView; }
    QLabel *taskMoneyLabel() const { return m_taskMoneyLabel; }

    void shouldShowInfo();

private:
    QString m_stringTaskName;
    QString m_stringImage;
    double m_stringTaskMoney = 0;
    QLabel *m_taskNameLabel;
    QLabel *m_taskStatusLabel;
    QLabel *m_taskImageView;
    QLabel *m_taskMoneyLabel;
};
