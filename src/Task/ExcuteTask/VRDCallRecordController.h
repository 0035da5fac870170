#pragma once

#include "AlertView.h"
#include "AudioRecorder.h"
#include "CallRecordFiles.h"
#include "ViewController.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class AudioPlotView;
class QLabel;
class QPushButton;
class QToolButton;

// The capture screen of a call-recording task: free-length recordings with pause and resume,
// a level meter and the elapsed time. Each finished recording is packed and converted in the
// background; the recordings list (right bar button) queues them for upload.
class VRDCallRecordController : public ViewController, public AudioRecorderDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit VRDCallRecordController(QWidget *parent = nullptr);
    ~VRDCallRecordController() override;

    // Inputs, set before the screen is shown.
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId) { m_taskId = taskId; }
    QString serialNo() const { return m_serialNo; }
    void setSerialNo(const QString &serialNo) { m_serialNo = serialNo; }
    QJsonObject userInfoDict() const { return m_userInfoDict; }
    void setUserInfoDict(const QJsonObject &answers) { m_userInfoDict = answers; }

    // Outlets and state.
    AudioPlotView *waveformView() const { return m_waveformView; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *promptLabel() const { return m_promptLabel; }
    QPushButton *recordBtn() const { return m_recordBtn; }
    QPushButton *doneBtn() const { return m_doneBtn; }
    QToolButton *fileListBtn() const { return m_fileListBtn; }
    bool recording() const { return m_recording; }
    bool active() const { return m_active; }
    AudioRecorder *audioRecorder() const { return m_audioRecorder.get(); }

    void recordBtnClick();
    void finishRecord();
    void backAction();
    // "showRecordList": hands the destination this task and its folder.
    void prepareForSegue(const QString &identifier, ViewController *destination);

    // "~/Documents/<taskId>"; null for a task id that is not a safe path component.
    QString recordFilePath() const;
    static double _normalizedPowerLevelFromDecibels(double decibels);

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // AudioRecorderDelegate: a recorder that failed has stopped for good.
    void audioRecorderEncodeErrorDidOccur(AudioRecorder *recorder, const QString &error) override;

protected:
    void viewDidLoad() override;

private:
    void buildLayout();
    void startRecord();
    std::unique_ptr<AudioRecorder> customAudioRecorder();
    void updateBtn();
    void startDisplayLink();
    void stopDisplayLink();
    void handleDisplayLink();
    void processWavFile(const QString &path);
    void showRecordList();
    void goBack();
    void audioSessionInterrupted(const QVariantMap &userInfo);

    QString m_taskId;
    QString m_serialNo;
    QJsonObject m_userInfoDict;

    bool m_recording = false;
    bool m_active = false;
    std::unique_ptr<AudioRecorder> m_audioRecorder;
    CallRecordFiles::UnderWay m_underWay; // the current recording's, until its packing takes it
    QPointer<QTimer> m_displayLink;

    AudioPlotView *m_waveformView = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_promptLabel = nullptr;
    QPushButton *m_recordBtn = nullptr;
    QPushButton *m_doneBtn = nullptr;
    QToolButton *m_fileListBtn = nullptr;
};

// Puts the call recorder ("Task", "VRDCallRecordController") and its recordings list
// ("Task", "VRDRecordListController") into the screen registry.
void registerCallRecordScreens();
