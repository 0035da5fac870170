#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A row of the task hall.
class MainTableViewCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *reuseIdentifier = "MainTableViewCell";

    explicit MainTableViewCell(QWidget *parent = nullptr);

    QString stringTid() const { return m_stringTid; }
    void setStringTid(const QString &v) { m_stringTid = v; }
    QString stringTaskName() const { return m_stringTaskName; }
    void setStringTaskName(const QString &v) { m_stringTaskName = v; }
    double taskMoney() const { return m_taskMoney; }
    void setTaskMoney(double v) { m_taskMoney = v; }
    qint64 taskMemberCount() const { return m_taskMemberCount; }
    void setTaskMemberCount(qint64 v) { m_taskMemberCount = v; }
    QString stringImage() const { return m_stringImage; }
    void setStringImage(const QString &v) { m_stringImage = v; }
    // Null when the reply had none.
    QString stringTaskIntro() const { return m_stringTaskIntro; }
    void setStringTaskIntro(const QString &v) { m_stringTaskIntro = v; }
    // 1: a personal task.
    qint64 stringTaskParticipation() const { return m_stringTaskParticipation; }
    void setStringTaskParticipation(qint64 v) { m_stringTaskParticipation = v; }
    qint64 taskIntegral() const { return m_taskIntegral; }
    void setTaskIntegral(qint64 v) { m_taskIntegral = v; }

    QLabel *taskImageView() const { return m_taskImageView; }
    QLabel *labelTaskMoney() const { return m_labelTaskMoney; }
    QLabel *labelTaskMemberCount() const { return m_labelTaskMemberCount; }
    QLabel *labelTaskIntro() const { return m_labelTaskIntro; }
    QPushButton *buttonTaskNameAndType() const { return m_buttonTaskNameAndType; }

    void shouldShowInfo();

private:
    QString m_stringTid;
    QString m_stringTaskName;
    double m_taskMoney = 0;
    qint64 m_taskMemberCount = 0;
    QString m_stringImage;
    QString m_stringTaskIntro;
    qint64 m_stringTaskParticipation = 0;
    qint64 m_taskIntegral = 0;
    QLabel *m_taskImageView;
    QLabel *m_labelTaskMoney;
    QLabel *m_labelTaskMemberCount;
    QLabel *m_labelTaskIntro;
    QPushButton *m_buttonTaskNameAndType;
};
