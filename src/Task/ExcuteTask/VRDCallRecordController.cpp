/*
 * Runs the call-recording screen. One button starts a recording, then pauses and resumes it;
 * "done", an audio interruption, an encoder error, confirmed back navigation or the screen's
 * destruction finishes it. A 166 ms timer reads the recorder's meter into the rolling waveform and
 * the elapsed-time label. Each recording is marked under way before its WAV file is created.
 * finishRecord hands the path, the answers and that mark to a background job, which processes the
 * file and reports a too-short or failed result as a tip on the main loop. The right bar button
 * opens the recordings list for the same task folder.
 */
#include "VRDCallRecordController.h"

#include "Assets.h"
#include "AudioPlotView.h"
#include "AudioSession.h"
#include "CallRecordFiles.h"
#include "Dispatch.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDCustomColor.h"
#include "VRDHelperPermission.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDRecordListController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

void showTip(const char *message)
{
    (new AlertView(localized("温馨提示"), localized(message), nullptr, localized("知道了")))->show();
}

// The meter runs on every 10th frame of a 60 Hz display.
constexpr int kDisplayLinkMs = 1000 * 10 / 60;

} // namespace

VRDCallRecordController::VRDCallRecordController(QWidget *parent)
    : ViewController(parent)
{
}

VRDCallRecordController::~VRDCallRecordController()
{
    // Observation stops first, so no interruption callback can reach a screen that is being
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    // A recording under way is still kept and processed.
    if (m_active)
        finishRecord();
    // Deleting the timer through its QPointer nulls it, so a timer already deleted by finishRecord
    // is not deleted twice.
    stopDisplayLink();
}

QString VRDCallRecordController::recordFilePath() const
{
    return VRDObject::taskFolder(m_taskId);
}

void VRDCallRecordController::buildLayout()
{
    m_promptLabel = new QLabel(this);
    m_promptLabel->setWordWrap(true);
    m_waveformView = new AudioPlotView(this);
    m_waveformView->setMinimumHeight(120);
    m_timeLabel = new QLabel(QStringLiteral("00:00:00"), this);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_recordBtn = new QPushButton(this);
    m_doneBtn = new QPushButton(this);
    for (QPushButton *b : {m_recordBtn, m_doneBtn})
        b->setMinimumHeight(44);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_waveformView, 1);
    layout->addWidget(m_timeLabel);
    layout->addWidget(m_recordBtn);
    layout->addWidget(m_doneBtn);

    connect(m_recordBtn, &QPushButton::clicked, this, [this] { recordBtnClick(); });
    connect(m_doneBtn, &QPushButton::clicked, this, [this] { finishRecord(); });
}

void VRDCallRecordController::viewDidLoad()
{
    buildLayout();
    setTitle(localized("通话录音"));
    m_fileListBtn = barButton(localized("文件列表"), [this] { showRecordList(); });
    setRightBarButtonItem(m_fileListBtn);
    m_doneBtn->setText(localized("完成"));

    QToolButton *back = barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")), [this] { backAction(); });
    back->setStyleSheet(QStringLiteral("margin-left: -9px;"));
    setLeftBarButtonItem(back);

    for (QPushButton *b : {m_recordBtn, m_doneBtn}) {
        VRDAddition::customAppearance(b, 0);
        VRDAddition::needRoundCorner(b);
    }
    // The layout must exist before this point, because updateBtn touches both buttons.
    updateBtn();

    // One column per meter reading, scrolling left: about the last ten seconds of the level.
    m_waveformView->setStyleSheet(QStringLiteral("background: white;"));
    m_waveformView->setColor(VRDCustomColor::vrdRedColor());
    m_waveformView->setPlotType(AudioPlotView::PlotRolling);
    // 10 * 1000 / 166 is 60 columns, one per timer tick.
    m_waveformView->setRollingHistoryLength(10 * 1000 / kDisplayLinkMs);
    m_waveformView->setShouldFill(true);
    m_waveformView->setShouldMirror(true);

    m_promptLabel->setStyleSheet(QStringLiteral("color: %1;").arg(VRDCustomColor::vrdRedColor().name()));
    m_promptLabel->setText(localized("温馨提示：\n1、音频处理时间大概需要录音时长的一半，请勿马上关闭应用，等处理完成再点击上传，"
                                     "保证数据有效；\n2、最好录音15分钟即保存。"));

    QPointer<VRDCallRecordController> self(this);
    // The observer posts each interruption to the main loop. It acts only if the screen still
    // exists when the posted call runs.
    NotificationCenter::defaultCenter().addObserver(
        this, AudioSession::InterruptionNotification, [self](const Notification &note) {
            Dispatch::async_main([self, info = note.userInfo] {
                if (self)
                    self->audioSessionInterrupted(info);
            });
        });
}

void VRDCallRecordController::updateBtn()
{
    m_doneBtn->setVisible(true);
    m_recordBtn->setVisible(true);
    // "Done" is enabled only while a recording exists, paused or running.
    m_doneBtn->setEnabled(m_active);
    if (!m_active)
        m_recordBtn->setText(localized("开始"));
    else
        m_recordBtn->setText(m_recording ? localized("暂停") : localized("继续"));
}

void VRDCallRecordController::recordBtnClick()
{
    // An active recording only toggles between pause and record. If resuming fails, m_recording
    // and the button title stay as they were.
    if (m_active) {
        if (m_recording) {
            m_audioRecorder->pause();
        } else {
            QString error;
            if (!m_audioRecorder->record(&error)) {
                VRDAddition::showToastWithInformation(this, localized("录音设备不可用"));
                return;
            }
        }
        m_recording = !m_recording;
        updateBtn();
        return;
    }
    // The user, task and serial become the file's name and its owner on upload.
    if (VRDObject::currentUserId().isEmpty()) {
        VRDAddition::showToastWithInformation(this, localized("登录信息已失效，请重新登录后再录音"));
        return;
    }
    // A null folder means the task id could not become a safe path component. The serial number is
    // checked the same way because it becomes part of the file name.
    if (recordFilePath().isNull() || !Paths::isSafeComponent(m_serialNo)) {
        VRDLogError(QStringLiteral("refused call recording of task \"%1\", serial \"%2\"").arg(m_taskId, m_serialNo));
        VRDAddition::showToastWithInformation(this, localized("任务信息无效，无法录音"));
        return;
    }
    QPointer<VRDCallRecordController> self(this);
    // The permission answer may come after the screen has gone, so the QPointer guards the call to
    // startRecord.
    Permission::requestRecordPermission([self](bool granted) {
        if (!self)
            return;
        if (granted)
            self->startRecord();
        else
            Permission::defaultHandleRecordPermissionDenied();
    });
}

std::unique_ptr<AudioRecorder> VRDCallRecordController::customAudioRecorder()
{
    const QString base = CallRecordFiles::baseName(VRDObject::currentUserId(), m_taskId, m_serialNo,
                                                   QDateTime::currentDateTimeUtc());
    // An empty base name yields no recorder, and startRecord reports that as an unavailable
    // device.
    if (base.isEmpty())
        return nullptr;
    const QString wavFolder =
        VRDAddition::subPathWithName(Paths::expandTilde(recordFilePath()), QStringLiteral("wav"));
    // The result is "<expanded task folder>/wav/<base>.wav", with metering enabled so the display
    // timer can read levels.
    auto recorder = std::make_unique<AudioRecorder>(wavFolder + QLatin1Char('/') + base + QStringLiteral(".wav"));
    recorder->setMeteringEnabled(true);
    return recorder;
}

void VRDCallRecordController::startRecord()
{
    AudioSession::sharedInstance().setActive(true);
    m_audioRecorder = customAudioRecorder();
    QString error;
    // Marked before the file is made: a WAV without its package is otherwise a recording that
    // the end of the process cut, for the list to offer.
    m_underWay = m_audioRecorder ? CallRecordFiles::markUnderWay(m_audioRecorder->path()) : nullptr;
    // On any failure the under-way mark is released together with the recorder, so nothing is left
    // marked for a file that was never recorded.
    if (!m_audioRecorder || !m_audioRecorder->record(&error)) {
        m_underWay.reset();
        m_audioRecorder.reset();
        VRDAddition::showToastWithInformation(this, localized("录音设备不可用"));
        return;
    }
    m_audioRecorder->setDelegate(this);
    VRDLogInfo(QStringLiteral("开始通话录音：%1").arg(QFileInfo(m_audioRecorder->path()).fileName()));
    m_recording = true;
    m_active = true;
    startDisplayLink();
    updateBtn();
}

void VRDCallRecordController::finishRecord()
{
    // This guard makes repeated calls harmless, for example "done" followed by the destructor, or
    // an encoder error followed by an interruption.
    if (!m_active || !m_audioRecorder)
        return;
    // The whole screen stays disabled for 1.2 s, which stops a quick second tap from starting a
    // new recording while this one is being handed off.
    setEnabled(false);
    m_recording = false;
    m_active = false;
    updateBtn();
    m_audioRecorder->stop();
    const QString path = m_audioRecorder->path();
    VRDLogInfo(QStringLiteral("结束通话录音：%1").arg(QFileInfo(path).fileName()));
    stopDisplayLink();
    // One last meter read runs after the stop. Because m_active is already false, it adds a
    // waveform column but leaves the time label alone.
    handleDisplayLink();
    // Ready for the next recording: its time starts from nothing.
    m_timeLabel->setText(QStringLiteral("00:00:00"));
    // processWavFile moves m_underWay out, so the next startRecord begins with an empty mark.
    processWavFile(path);
    QPointer<VRDCallRecordController> self(this);
    Dispatch::after_main(1200, [self] {
        if (self)
            self->setEnabled(true);
    });
}

void VRDCallRecordController::audioRecorderEncodeErrorDidOccur(AudioRecorder *, const QString &error)
{
    VRDLogError(QStringLiteral("录制失败：%1").arg(error));
    // Offering "继续" would start the file afresh; what was recorded is finished and kept.
    finishRecord();
    showTip("录音出错已停止，已录制的部分已保存");
}

void VRDCallRecordController::processWavFile(const QString &path)
{
    // Runs on after the screen has gone; it needs nothing of it. The recording stays under way
    // until its packing has marked it.
    Dispatch::async_global([path, answers = m_userInfoDict, underWay = std::move(m_underWay)] {
        switch (CallRecordFiles::processWavFile(path, answers)) {
        case CallRecordFiles::Outcome::TooShort:
            Dispatch::async_main([] { showTip("录音时长小于10秒已被删除"); });
            break;
        case CallRecordFiles::Outcome::Failed:
            Dispatch::async_main([] { showTip("录音处理失败，原始录音已保留"); });
            break;
        case CallRecordFiles::Outcome::Processed:
            break;
        }
    });
}

void VRDCallRecordController::startDisplayLink()
{
    stopDisplayLink();
    m_displayLink = new QTimer(this);
    m_displayLink->setInterval(kDisplayLinkMs);
    connect(m_displayLink, &QTimer::timeout, this, &VRDCallRecordController::handleDisplayLink);
    m_displayLink->start();
}

void VRDCallRecordController::stopDisplayLink()
{
    delete m_displayLink;
}

double VRDCallRecordController::_normalizedPowerLevelFromDecibels(double decibels)
{
    // Anything below -60 dB, and exactly 0.0, gives 0.
    if (decibels < -60.0 || decibels == 0.0)
        return 0.0;
    const float minAmplitude = 0.001f; // -60 dB
    // Linear amplitude is shifted down so that -60 dB lands at 0, scaled by about 1/0.999, and
    // then square-rooted. For -20 dB: 10^-1 = 0.1, minus 0.001 gives 0.099, times 1.001001 gives
    // about 0.0991, and the square root is about 0.315.
    return std::sqrt((std::pow(10.0f, 0.05f * float(decibels)) - minAmplitude) * 1.001001f);
}

void VRDCallRecordController::handleDisplayLink()
{
    if (!m_audioRecorder)
        return;
    m_audioRecorder->updateMeters();
    const float level = float(_normalizedPowerLevelFromDecibels(m_audioRecorder->averagePower(0)));
    // Each tick pushes exactly one value, which advances the rolling plot by one column.
    m_waveformView->updateBuffer(&level, 1);
    if (m_active)
        m_timeLabel->setText(VRDAddition::stringWithDuration(m_audioRecorder->currentTime()));
}

void VRDCallRecordController::audioSessionInterrupted(const QVariantMap &userInfo)
{
    // The end of an interruption starts nothing: that recording was finished when it began.
    if (userInfo.value(AudioSession::InterruptionTypeKey).toInt() == AudioSession::InterruptionTypeBegan)
        finishRecord();
}

void VRDCallRecordController::backAction()
{
    if (!m_active) {
        goBack();
        return;
    }
    auto *alert = new AlertView(localized("温馨提示"), localized("录音尚未完成，返回后将停止当前录音，确认返回？"), this,
                                localized("取消"), {localized("确定")});
    // The tag lets clickedButtonAtIndex tell this alert apart from any other alert that reports to
    // this screen.
    alert->setTag(999);
    // Stopping drops a recording shorter than the least that is kept.
    alert->setPreferredButtonIndex(alert->cancelButtonIndex());
    alert->show();
}

void VRDCallRecordController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // The button after cancel is the single other button, the confirmation. The screen finishes
    // the recording before it leaves, so the recording is still processed.
    if (alert->tag() == 999 && buttonIndex == alert->cancelButtonIndex() + 1) {
        finishRecord();
        goBack();
    }
}

void VRDCallRecordController::goBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void VRDCallRecordController::showRecordList()
{
    ViewController *list = Storyboard::instantiate(QStringLiteral("Task"), QStringLiteral("VRDRecordListController"));
    NavigationController *nav = navigationController();
    // A screen that was created but cannot be pushed is deleted here; deleting a null pointer does
    // nothing.
    if (!list || !nav) {
        delete list;
        return;
    }
    prepareForSegue(QStringLiteral("showRecordList"), list);
    nav->pushViewController(list, true);
}

void VRDCallRecordController::prepareForSegue(const QString &identifier, ViewController *destination)
{
    auto *list = qobject_cast<VRDRecordListController *>(destination);
    // Any other identifier or destination type leaves the destination untouched.
    if (identifier != QLatin1String("showRecordList") || !list)
        return;
    list->setTaskId(m_taskId);
    list->setSerialNo(m_serialNo);
    list->setUserInfoDict(m_userInfoDict);
    list->setPath(recordFilePath());
}

void registerCallRecordScreens()
{
    const QString storyboard = QStringLiteral("Task");
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDCallRecordController"),
                               [] { return new VRDCallRecordController; });
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDRecordListController"),
                               [] { return new VRDRecordListController; });
}
