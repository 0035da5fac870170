#pragma once

#include "AlertView.h"
#include "AudioPlayer.h"
#include "AudioRecorder.h"
#include "MicrophoneTap.h"
#include "VRDTaskHelper.h"
#include "ViewController.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class AudioPlotView;
class Metadata;
class Overlay;
class VRDTaskFileItem;
class QPushButton;
class QTextEdit;
class QToolButton;

// The capture screen of a speech task: one take per prompt, each recorded behind a countdown,
// tested by the voice check in the background and, when accepted, queued for upload.
class TaskRecorderViewController : public ViewController,
                                   public AudioRecorderDelegate,
                                   public MicrophoneTapDelegate,
                                   public AudioPlayerDelegate,
                                   public AlertViewDelegate,
                                   public VRDTaskHelperController
{
    Q_OBJECT
public:
    explicit TaskRecorderViewController(QWidget *parent = nullptr);
    ~TaskRecorderViewController() override;

    // Inputs, set before the screen is shown.
    QString Tid() const { return m_Tid; }
    void setTid(const QString &taskId) { m_Tid = taskId; }
    QString seriesNumber() const { return m_seriesNumber; }
    void setSeriesNumber(const QString &serial) { m_seriesNumber = serial; }
    // One entry per corpus line, "<id>\t<text>[\t<more text>…]". Lines without a tab hold no
    // prompt and are left out.
    QStringList arrayContent() const { return m_arrayContent; }
    void setArrayContent(const QStringList &lines);
    QJsonObject userInfoDict() const { return m_userInfoDict; }
    void setUserInfoDict(const QJsonObject &answers) { m_userInfoDict = answers; }
    QJsonObject configuraion() const { return m_configuraion; }
    void setConfiguraion(const QJsonObject &configuration) { m_configuraion = configuration; }
    std::shared_ptr<Metadata> metadata() const { return m_metadata; }
    void setMetadata(std::shared_ptr<Metadata> metadata) { m_metadata = std::move(metadata); }

    // State, for the jump list and tests.
    long currentIndex() const { return m_currentIndex; }
    long recordCount() const { return m_recordCount; }
    long contentCount() const { return m_contentCount; }
    bool isRecording() const { return m_recording; }
    // The record button answers taps and keys (not from the stop tap until the verdict).
    bool recordBtnTakesTouches() const;
    // The current prompt's captured file in tilde form; empty when its name would be unsafe.
    QString recordFilePath() const { return m_recordFilePath; }
    QString recordText() const { return m_recordText; }

    // Outlets.
    QLabel *labelProgress() const { return m_labelProgress; }
    QTextEdit *recordContentView() const { return m_recordContentView; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QPushButton *recordBtn() const { return m_recordBtn; }
    QLabel *recordTimeLabel() const { return m_recordTimeLabel; }
    QPushButton *prevBtn() const { return m_prevBtn; }
    QPushButton *replayBtn() const { return m_replayBtn; }
    QPushButton *nextBtn() const { return m_nextBtn; }
    AudioPlotView *waveformView() const { return m_waveformView; }
    QLabel *countDownLabel() const { return m_countDownLabel; }
    QTimer *countDownTimer() const { return m_countDownTimer; }
    QListWidget *jumpTableView() const { return m_jumpTableView; }
    AudioPlayer *audioplayer() const { return m_audioplayer; }

    void initRecord();
    void updateCurrentRecordInfo();

    void actionButtonClick();
    void actionPlay(QPushButton *sender);
    void actionPrev(QPushButton *sender);
    void actionNext(QPushButton *sender);
    void actionJump();
    void hiddenTable();
    void selectJumpRow(int row);
    void actionBack();
    void showFinishTask();
    void actionToFinish();
    void replayAudioFile(const QString &path);
    void handlePlayComplete();
    void updateRecordTime();
    static void removeTemp(const QString &path);

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // AudioRecorderDelegate
    void audioRecorderEncodeErrorDidOccur(AudioRecorder *recorder, const QString &error) override;
    // MicrophoneTapDelegate
    void microphoneHasAudioReceived(MicrophoneTap *tap, const float *buffer, int size) override;
    // AudioPlayerDelegate
    void audioPlayerPlayedAudio(AudioPlayer *player, const float *buffer, int size) override;
    void audioPlayerReachedEndOfFile(AudioPlayer *player) override;
    // VRDTaskHelperController
    void showTaskCompleteError(const QString &text) override;
    void showTaskCompleteSuccess(const QString &text) override;
    void popToRootAnimated() override;

    static QString tmpRecordPath();

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    QString userId();
    Overlay *grayBgView();
    QLabel *ensureCountDownLabel();
    AudioPlayer *ensurePlayer();
    MicrophoneTap *ensureMicrophone();

    void showTimeCount();
    void timeFireMethod();
    void updateButton();
    void updateButtonEnd();
    void hiddenLabel();
    void startCountDownTimer();
    void invalidateCountDownTimer();
    void resetCountDownLabel();
    void performRecording();
    void recordEnd();
    void handleVerdict(double duration, int verdict);
    // False when the take is refused at once; else its save runs and ends in takeStored.
    bool acceptTake(double duration);
    // Puts the take in place and queues it, and with it moves the recorded frontier (the file
    // at `frontierPath`) on to `index` prompts when it lies before: one act, whether or not the
    // screen or the main loop is still there when it ends.
    static bool storeTake(const QString &temp, const QString &target, const std::shared_ptr<VRDTaskFileItem> &item,
                          const QString &frontierPath, long index);
    void takeStored(bool stored, long index);
    void setControlsEnabled(bool enabled);
    void setRecordBtnTakesTouches(bool takes);
    void audioSessionInterrupted(const QVariantMap &userInfo);

    // Inputs.
    QString m_Tid;
    QString m_seriesNumber;
    QStringList m_arrayContent;
    QJsonObject m_userInfoDict;
    QJsonObject m_configuraion;
    std::shared_ptr<Metadata> m_metadata;

    // State.
    long m_currentIndex = 0;
    long m_recordCount = 0;
    long m_contentCount = 0;
    bool m_recording = false;
    bool m_recordBtnTakesTouches = true;
    float m_intervalTime = 0;
    int m_SecondsCountDown = 0;
    QPointer<QTimer> m_countDownTimer;
    QTimer *m_takeClock = nullptr; // the time label while a take runs
    QDateTime m_startTime;
    QString m_stringSavePath;
    QString m_recordFilePath;
    QString m_recordText;
    QString m_recordBtnTitle;
    QString m_userId;
    std::unique_ptr<AudioRecorder> m_recorder;
    MicrophoneTap *m_microphone = nullptr;
    AudioPlayer *m_audioplayer = nullptr;
    QPointer<Overlay> m_grayBgView;
    bool m_jumpTapActive = false;

    // Outlets.
    QLabel *m_labelProgress = nullptr;
    QTextEdit *m_recordContentView = nullptr;
    QLabel *m_tipLabel = nullptr;
    QPushButton *m_recordBtn = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    QPushButton *m_prevBtn = nullptr;
    QPushButton *m_replayBtn = nullptr;
    QPushButton *m_nextBtn = nullptr;
    AudioPlotView *m_waveformView = nullptr;
    QWidget *m_DashedLineView = nullptr;
    QPointer<QLabel> m_countDownLabel;
    QPointer<QListWidget> m_jumpTableView;
    QToolButton *m_backItem = nullptr;
};

// Puts the screen into the screen registry (storyboard and identifier
// "TaskRecorderViewController", the name of its layout).
void registerTaskRecorderScreens();
