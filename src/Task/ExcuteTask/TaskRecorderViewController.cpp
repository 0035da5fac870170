/*
 * Runs a recording session over tab-separated corpus sentences, one take per sentence. initRecord
 * restores the saved progress index, which sets m_recordCount (sentences recorded) and
 * m_currentIndex (the one shown); prev, next, the jump list and replay stay within those bounds. A
 * record tap asks for the microphone, shows a countdown overlay and records into one fixed
 * temp.wav; a stop tap lets the recorder run through a second countdown before recordEnd checks
 * the wave off the GUI thread. An accepted take is queued in the task file store together with the
 * progress index, and takeStored then advances. m_recordBtnTakesTouches and setControlsEnabled
 * keep input out while these asynchronous steps run.
 */
#include "TaskRecorderViewController.h"

#include "AnalyticsKit.h"
#include "Assets.h"
#include "AudioPlotView.h"
#include "AudioSession.h"
#include "Dispatch.h"
#include "ForceOperation.h"
#include "KeptQueuedFile.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Overlay.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PropertyList.h"
#include "Storyboard.h"
#include "Toast.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDCustomColor.h"
#include "VRDHelperAudio.h"
#include "VRDHelperPermission.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDRequestRunner.h"
#include "VRDTaskFileManager.h"
#include "VoiceCheckSettings.h"
#include "WaveCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every visible string goes through the "Localizable" translation context.
QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// An unknown verdict gives an empty string, and handleVerdict then shows no alert but still drops
// the take.
QString verdictMessage(int verdict)
{
    switch (verdict) {
    case VoiceVerdictTooLoud: return localized("音量过大，请重录本句");
    case VoiceVerdictTooQuiet: return localized("音量过小，请重录本句");
    case VoiceVerdictLeadingPauseTooShort: return localized("开始说话前停顿时间过短，按录音键后等待1到2秒后再说话");
    case VoiceVerdictTrailingPauseTooShort: return localized("结束说话后停顿时间过短，说完后等待1到2秒后再按停止键");
    case VoiceVerdictLeadingPauseTooLong: return localized("开始说话前停顿时间过长，按录音键后等待1到2秒后再说话");
    case VoiceVerdictTrailingPauseTooLong: return localized("结束说话后停顿时间过长，说完后等待1到2秒后再按停止键");
    default: return QString();
    }
}

// Builds a style sheet colour, e.g. red at alpha 0.5 gives "rgba(255, 0, 0, 0.5)"; the colour's
// own alpha is ignored.
QString cssColor(const QColor &c, double alpha = 1.0)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The dotted rule under the prompt.
class DashedLineView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QPen pen(VRDCustomColor::vrdTableCellSeparatorGrayColor(), 1);
        // The dash pattern is in units of the pen width, so with width 1 this is 3px drawn, 1px
        // gap.
        pen.setDashPattern({3, 1});
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // The half-pixel offset centres the 1px pen on the widget's single pixel row, so the line
        // is not blurred across two rows.
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};

} // namespace

TaskRecorderViewController::TaskRecorderViewController(QWidget *parent)
    : ViewController(parent)
{
}

// Order matters: the countdown timer and the recorder are stopped before the members they call
// back into are destroyed.
TaskRecorderViewController::~TaskRecorderViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    invalidateCountDownTimer();
    if (m_recorder)
        m_recorder->stop();
    if (m_audioplayer)
        m_audioplayer->setDelegate(nullptr);
    // The count-down label and the jump list are children of the overlay and go with it.
    delete m_grayBgView; // lives on the key window
}

// Each kept line has at least one tab, so splitting it always gives two or more fields.
// m_contentCount is taken from this list in initRecord, so the content must be set before
// viewDidLoad.
void TaskRecorderViewController::setArrayContent(const QStringList &lines)
{
    m_arrayContent.clear();
    for (const QString &line : lines) {
        // Blank lines are dropped silently; any other line without a tab is dropped with a
        // warning.
        if (!line.contains(QLatin1Char('\t'))) {
            if (!line.trimmed().isEmpty())
                VRDLogWarn(QStringLiteral("corpus line without a tab left out: %1").arg(line));
            continue;
        }
        m_arrayContent.append(line);
    }
}

// One temp file serves the take being recorded and the copies made for replay, which is why replay
// stays disabled from the start of a take until it is judged or stored.
QString TaskRecorderViewController::tmpRecordPath()
{
    return Paths::tmp() + QStringLiteral("/temp.wav");
}

// A non-empty id is cached for the rest of the screen's life, so a logout afterwards does not
// clear it here.
QString TaskRecorderViewController::userId()
{
    // Not kept while empty: a later login must count.
    if (m_userId.isEmpty())
        m_userId = VRDObject::currentUserId();
    return m_userId;
}

// Widgets are created here, from viewDidLoad, so every method that touches them must run after it;
// updateCurrentRecordInfo checks m_recordBtn for that reason.
void TaskRecorderViewController::buildLayout()
{
    m_tipLabel = new QLabel(this);
    m_recordContentView = new QTextEdit(this);
    m_recordContentView->setReadOnly(true);
    m_labelProgress = new QLabel(this);
    m_labelProgress->setTextFormat(Qt::RichText);
    m_DashedLineView = new DashedLineView(this);
    m_DashedLineView->setFixedHeight(1);
    m_waveformView = new AudioPlotView(this);
    m_waveformView->setMinimumHeight(80);
    m_recordTimeLabel = new QLabel(this);
    m_recordTimeLabel->setAlignment(Qt::AlignCenter);
    // Refreshes the elapsed-time label once a second while a take runs; performRecording starts it
    // and recordEnd stops it.
    m_takeClock = new QTimer(this);
    m_takeClock->setInterval(1000);
    connect(m_takeClock, &QTimer::timeout, this, &TaskRecorderViewController::updateRecordTime);
    m_recordBtn = new QPushButton(this);
    m_recordBtn->setMinimumHeight(60);
    m_prevBtn = new QPushButton(localized("上一句"), this);
    m_replayBtn = new QPushButton(localized("回放"), this);
    m_nextBtn = new QPushButton(localized("下一句"), this);
    // Only the three navigation buttons get the thin border; the record button keeps its own
    // style, which resizeEvent later replaces.
    const QString border = QStringLiteral("QPushButton { border: 0.5px solid %1; padding: 8px; }")
                               .arg(cssColor(VRDCustomColor::vrdTableCellSeparatorGrayColor()));
    for (QPushButton *b : {m_prevBtn, m_replayBtn, m_nextBtn})
        b->setStyleSheet(border);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_prevBtn);
    buttons->addWidget(m_replayBtn);
    buttons->addWidget(m_nextBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tipLabel);
    layout->addWidget(m_recordContentView, 1);
    layout->addWidget(m_labelProgress);
    layout->addWidget(m_DashedLineView);
    layout->addWidget(m_waveformView);
    layout->addWidget(m_recordTimeLabel);
    layout->addWidget(m_recordBtn);
    layout->addLayout(buttons);
    // The record button is the first stop, where the screen opens: the sentence's text, which
    // only scrolls, comes after the buttons.
    QWidget::setTabOrder(m_recordBtn, m_prevBtn);
    QWidget::setTabOrder(m_prevBtn, m_replayBtn);
    QWidget::setTabOrder(m_replayBtn, m_nextBtn);
    QWidget::setTabOrder(m_nextBtn, m_recordContentView);

    connect(m_recordBtn, &QPushButton::clicked, this, [this] { actionButtonClick(); });
    connect(m_replayBtn, &QPushButton::clicked, this, [this] { actionPlay(m_replayBtn); });
    connect(m_prevBtn, &QPushButton::clicked, this, [this] { actionPrev(m_prevBtn); });
    connect(m_nextBtn, &QPushButton::clicked, this, [this] { actionNext(m_nextBtn); });
}

// initRecord needs m_Tid, m_configuraion and the corpus set before this runs, and buildLayout must
// come first because initRecord fills in the widgets.
void TaskRecorderViewController::viewDidLoad()
{
    buildLayout();
    setTitle(localized("录音"));
    m_backItem = barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")), [this] { actionBack(); });
    m_backItem->setStyleSheet(QStringLiteral("margin-left: -9px;"));
    setLeftBarButtonItem(m_backItem);
    m_tipLabel->setText(localized(" 请读取如下语料:"));

    // The countdown interval is in seconds; startCountDownTimer turns it into milliseconds.
    m_intervalTime = float(VoiceCheckSettings::fromConfiguration(m_configuraion).countdownInterval());
    initRecord();

    // The interruption may be posted from any thread, so it is bounced to the main thread, and the
    // guarded pointer drops it if the screen is gone by then.
    QPointer<TaskRecorderViewController> self(this);
    NotificationCenter::defaultCenter().addObserver(
        this, AudioSession::InterruptionNotification, [self](const Notification &note) {
            Dispatch::async_main([self, info = note.userInfo] {
                if (self)
                    self->audioSessionInterrupted(info);
            });
        });

    // The list button opens the jump list of recorded sentences.
    setRightBarButtonItem(barButton(Assets::iconNamed(QStringLiteral("Recorder_listbtn")), [this] { actionJump(); }));

    m_waveformView->setStyleSheet(QStringLiteral("background: white;"));
    m_waveformView->setColor(Qt::red);
    m_waveformView->setPlotType(AudioPlotView::PlotRolling);
    m_waveformView->setShouldFill(true);
    m_waveformView->setShouldMirror(true);
    m_waveformView->setGain(2.0f);
    m_waveformView->clear();
}

void TaskRecorderViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // Moves the record button's text down by a third of its height, e.g. 20px for a 60px button;
    // resize events can arrive before buildLayout, hence the null check.
    if (m_recordBtn)
        m_recordBtn->setStyleSheet(QStringLiteral("padding-top: %1px;").arg(m_recordBtn->height() / 3));
}

// Only playback is paused; a take that is recording keeps going.
void TaskRecorderViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_audioplayer && m_audioplayer->isPlaying())
        m_audioplayer->pause();
}

// Example: 10 sentences and saved index 4 give m_recordCount 4 and m_currentIndex 4, the fifth
// sentence; index 12 is clamped to 10, and with all done the last sentence (9) is shown. With no
// saved index both stay at their defaults.
void TaskRecorderViewController::initRecord()
{
    m_contentCount = m_arrayContent.size();
    const QVariantMap progress = VRDObject::recordRead(m_Tid).value_or(QVariantMap());
    const int index = progress.value(QStringLiteral("index")).toInt();
    if (index > 0) {
        m_recordCount = std::min<long>(m_contentCount, index);
        m_currentIndex = m_recordCount == m_contentCount ? m_contentCount - 1 : m_recordCount;
    }
    // A null folder leaves m_recordFilePath empty in updateCurrentRecordInfo, so no take of this
    // task can be saved.
    m_stringSavePath = VRDObject::taskFolder(m_Tid); // null for an unsafe task id
    if (!m_stringSavePath.isNull())
        VRDObject::createPathIfNotExists(m_stringSavePath);
    updateCurrentRecordInfo();
}

void TaskRecorderViewController::updateCurrentRecordInfo()
{
    // Called from initRecord during viewDidLoad; before buildLayout there is nothing to update.
    if (!m_recordBtn)
        return;
    // Cleared first so an out-of-range index or a refused name leaves no path from the previous
    // sentence, which acceptTake and actionPlay test for.
    m_recordFilePath.clear();
    m_recordText.clear();
    // An index outside the corpus, e.g. with empty content, yields no fields and an empty text
    // view.
    const QStringList fields = m_currentIndex >= 0 && m_currentIndex < m_contentCount
        ? m_arrayContent.at(m_currentIndex).split(QLatin1Char('\t'))
        : QStringList();
    if (fields.size() >= 2) {
        const QString promptId = fields.at(0);
        // Example: user "u1", task "t9", series "s2" and prompt "0005" give "u1_t9_s2_0005.wav";
        // an empty user id still yields a name, and acceptTake refuses the take later.
        const QString fileName = QStringLiteral("%1_%2_%3_%4.%5")
                                     .arg(userId(), m_Tid, m_seriesNumber, promptId, QStringLiteral("wav"));
        // Every part comes from outside; each must be a plain name of its own, and together a
        // name the file system takes.
        if (!m_stringSavePath.isNull() && Paths::areSafeComponents({userId(), m_seriesNumber, promptId, fileName}))
            m_recordFilePath = m_stringSavePath + QLatin1Char('/') + fileName;
        else
            VRDLogError(QStringLiteral("refused file name \"%1\"").arg(fileName));
        // The text stays even when the path is refused, so the sentence can still be read and
        // recorded; only its save fails.
        m_recordText = fields.at(1);
    }
    m_recordContentView->setTextColor(VRDCustomColor::vrdMainTextGrayColor());
    // Fields after the prompt id are shown one per line.
    m_recordContentView->setPlainText(fields.mid(1).join(QLatin1Char('\n')));

    // Example "进度：5/10": the part before the slash is drawn in the main text colour and "/10" in
    // the placeholder colour.
    const QString progress = localized("进度：%1/%2").arg(m_currentIndex + 1).arg(m_contentCount);
    const qsizetype slash = progress.indexOf(QLatin1Char('/'));
    m_labelProgress->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                                 .arg(VRDCustomColor::vrdMainTextGrayColor().name(),
                                      progress.left(slash).toHtmlEscaped(),
                                      VRDCustomColor::vrdTextFieldPlaceholderColor().name(),
                                      progress.mid(slash).toHtmlEscaped()));
    // A sentence below m_recordCount has a take already, so the button offers a retake.
    m_recordBtn->setText(m_currentIndex < m_recordCount ? localized("重新录音") : localized("开始录音"));
}

void TaskRecorderViewController::setControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_prevBtn), static_cast<QWidget *>(m_nextBtn),
                       static_cast<QWidget *>(m_replayBtn), static_cast<QWidget *>(m_backItem)}) {
        if (w)
            w->setEnabled(enabled);
    }
}

bool TaskRecorderViewController::recordBtnTakesTouches() const
{
    return m_recordBtnTakesTouches;
}

// The button stays enabled and keeps the keyboard focus: a disabled one would hand the focus
// on to the next control, where the worker's next Space would land. It only looks disabled.
void TaskRecorderViewController::setRecordBtnTakesTouches(bool takes)
{
    m_recordBtnTakesTouches = takes;
    // A default-constructed palette makes the button use the inherited colours again when touches
    // are taken back.
    QPalette palette; // the inherited one
    if (!takes) {
        palette = m_recordBtn->palette();
        const QColor dimmed = palette.color(QPalette::Disabled, QPalette::ButtonText);
        palette.setColor(QPalette::Active, QPalette::ButtonText, dimmed);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, dimmed);
    }
    m_recordBtn->setPalette(palette);
}

// --- one take ---------------------------------------------------------------------------

void TaskRecorderViewController::actionButtonClick()
{
    // Ignoring the tap, rather than disabling the button, is what keeps the focus here while a
    // take is checked or saved.
    if (!m_recordBtnTakesTouches)
        return;
    // Recording writes temp.wav, the file a replay may be playing from.
    if (m_audioplayer && m_audioplayer->isPlaying())
        m_audioplayer->pause();
    // Blocked at once so a second tap during the permission request or countdown does nothing;
    // each path below hands it back.
    setRecordBtnTakesTouches(false);
    // m_recording turns false now, so the countdown's last tick shows "结束" and calls recordEnd.
    if (m_recording) {
        // Stop tap: the recorder runs on through the stop countdown.
        showTimeCount();
        m_recording = false;
        startCountDownTimer();
        return;
    }
    if (m_contentCount == 0) {
        setRecordBtnTakesTouches(true);
        return;
    }
    // The permission answer may arrive after the screen is gone; the guarded pointer makes the
    // callback do nothing then.
    QPointer<TaskRecorderViewController> self(this);
    Permission::requestRecordPermission([self](bool granted) {
        if (!self)
            return;
        if (!granted) {
            Permission::defaultHandleRecordPermissionDenied();
            self->setRecordBtnTakesTouches(true);
            return;
        }
        self->showTimeCount();
        self->performRecording();
    });
}

// Created on the key window so it covers the bars and the whole window; the event filter lets taps
// on it close the jump list.
Overlay *TaskRecorderViewController::grayBgView()
{
    if (!m_grayBgView) {
        m_grayBgView = new Overlay(KeyWindow::get());
        m_grayBgView->setAutoFillBackground(true);
        m_grayBgView->installEventFilter(this);
        m_grayBgView->hide();
    }
    return m_grayBgView;
}

// Starts at "3" because showTimeCount shows it before the first tick, which shows "2".
QLabel *TaskRecorderViewController::ensureCountDownLabel()
{
    if (!m_countDownLabel) {
        m_countDownLabel = new QLabel(QStringLiteral("3"), grayBgView());
        m_countDownLabel->setAlignment(Qt::AlignCenter);
        QFont font = m_countDownLabel->font();
        font.setBold(true);
        font.setPixelSize(45);
        m_countDownLabel->setFont(font);
        m_countDownLabel->resize(150, 100);
    }
    return m_countDownLabel;
}

static void setBackground(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

// Must come before startCountDownTimer: it drops any running countdown and resets the counter to
// 2, which timeFireMethod reads.
void TaskRecorderViewController::showTimeCount()
{
    QLabel *label = ensureCountDownLabel();
    label->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 10px;")
                             .arg(cssColor(VRDCustomColor::vrdRecorderTimerLabelBackgroundColor())));
    Overlay *overlay = grayBgView();
    QColor gray = VRDCustomColor::vrdBackgroundGrayColor();
    gray.setAlphaF(0.7f);
    setBackground(overlay, gray);
    overlay->showOverlay();
    label->move((overlay->width() - label->width()) / 2, (overlay->height() - label->height()) / 2);
    label->show();
    label->raise();
    invalidateCountDownTimer();
    // With a 1 s interval: "3" now, "2" at 1 s, "1" at 2 s, the end at 3 s, and the timer stops at
    // 4 s.
    m_SecondsCountDown = 2;
}

void TaskRecorderViewController::startCountDownTimer()
{
    m_countDownTimer = new QTimer(this);
    // E.g. an interval of 1.5 s gives 1500 ms per tick.
    m_countDownTimer->setInterval(int(m_intervalTime * 1000));
    connect(m_countDownTimer, &QTimer::timeout, this, &TaskRecorderViewController::timeFireMethod);
    m_countDownTimer->start();
}

void TaskRecorderViewController::invalidateCountDownTimer()
{
    if (m_countDownTimer) {
        m_countDownTimer->stop();
        // deleteLater, since this can run inside the timer's own timeout.
        m_countDownTimer->deleteLater();
    }
}

// Off the overlay, ready to open the next countdown with "3".
void TaskRecorderViewController::resetCountDownLabel()
{
    if (m_countDownLabel) {
        m_countDownLabel->hide();
        m_countDownLabel->setText(QStringLiteral("3"));
    }
}

// Decided and drawn by the value before this tick lowers it: "2", then "1", then the end.
void TaskRecorderViewController::timeFireMethod()
{
    // Worked sequence from 2: ticks show "2", "1", then the end state; at -1 the timer stops and
    // the label is reset; any lower value only stops it.
    const int seconds = m_SecondsCountDown;
    if (seconds >= 1) {
        updateButton();
    } else if (seconds == 0) {
        updateButtonEnd();
    } else {
        invalidateCountDownTimer();
        if (seconds == -1)
            resetCountDownLabel();
    }
    // Lowered after the branch, so updateButton reads the value before this tick lowers it.
    --m_SecondsCountDown;
}

void TaskRecorderViewController::updateButton()
{
    ensureCountDownLabel()->setText(QString::number(m_SecondsCountDown));
}

void TaskRecorderViewController::updateButtonEnd()
{
    QLabel *label = ensureCountDownLabel();
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(cssColor(VRDCustomColor::vrdMainTextGrayColor())));
    // During the start countdown the recorder is already running; "开始" is the signal to begin
    // speaking.
    if (m_recording) {
        label->setText(localized("开始"));
    } else {
        label->setText(localized("结束"));
        recordEnd(); // the time label gives the take's length
    }
    // The overlay goes clear for the last second, then hiddenLabel hides it.
    setBackground(grayBgView(), Qt::transparent);
    QTimer::singleShot(1000, this, &TaskRecorderViewController::hiddenLabel);
}

void TaskRecorderViewController::hiddenLabel()
{
    // While the jump list is open the overlay holds it, so it must stay up.
    if (m_grayBgView && !m_jumpTapActive)
        m_grayBgView->hide();
}

void TaskRecorderViewController::performRecording()
{
    VRDLogInfo(localized("开始录制第%1条").arg(m_currentIndex + 1));
    // Touches come back here so the same button can stop the take; the other controls and the back
    // button stay disabled until the take is judged.
    setRecordBtnTakesTouches(true);
    setControlsEnabled(false);
    // Kept so recordEnd, or a failed start, can restore the start or retake label.
    m_recordBtnTitle = m_recordBtn->text();
    m_recordBtn->setText(localized("结束录音"));
    AudioSession::sharedInstance().setActive(true);
    m_recording = true;
    startCountDownTimer();

    // The recorder writes to temp.wav; the take reaches its own file only in storeTake.
    m_recorder = std::make_unique<AudioRecorder>(tmpRecordPath());
    m_recorder->setDelegate(this);
    QString error;
    if (!m_recorder->record(&error)) {
        // Without a take there is nothing to count down to.
        audioRecorderEncodeErrorDidOccur(m_recorder.get(), error);
        m_recorder.reset();
        m_recording = false;
        invalidateCountDownTimer();
        resetCountDownLabel();
        grayBgView()->hide();
        AudioSession::sharedInstance().setActive(false);
        m_recordBtn->setText(m_recordBtnTitle);
        setControlsEnabled(true);
        return;
    }
    // The rolling plot starts empty for the new take; the microphone tap feeds it through
    // microphoneHasAudioReceived.
    m_waveformView->clear();
    ensureMicrophone()->startFetchingAudio();
    // The start time gives both the live clock and the duration saved with the take.
    m_startTime = QDateTime::currentDateTime();
    updateRecordTime();
    m_takeClock->start();
}

// Reached only from the stop countdown's last tick, so the take ends with the trailing pause the
// worker waited through.
void TaskRecorderViewController::recordEnd()
{
    if (m_recorder)
        m_recorder->stop();
    if (m_microphone)
        m_microphone->stopFetchingAudio();
    // The level no longer moves: the bar goes back to rest rather than stand still.
    m_waveformView->clear();
    AudioSession::sharedInstance().setActive(false);
    const QString path = tmpRecordPath();
    // Rewrites the header of the closed temp file before WaveCheck reads it.
    removeFLLRfromWavHeader(path);
    m_recordBtn->setText(m_recordBtnTitle);
    m_recorder.reset();
    // Taken before the clock stops, so the label and the saved duration agree.
    const double duration = m_startTime.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    m_takeClock->stop();
    m_recordTimeLabel->setText(VRDAddition::stringWithDuration(duration));

    // Settings, path, index, task and user are copied into the worker lambda, which reads no
    // member of the screen.
    const VoiceCheckSettings s = VoiceCheckSettings::fromConfiguration(m_configuraion);
    const long prompt = m_currentIndex + 1;
    const QString taskId = m_Tid;
    const QString user = userId();
    VRDRequestRunner::onGlobalQueue(
        this,
        [=] {
            // The verdict is an int; VoiceVerdictAccepted means the take passes, other values map
            // to the messages of verdictMessage.
            const int verdict = WaveCheck(QFile::encodeName(path).constData(), s.muteThreshold, s.minVolume, s.maxVolume,
                                          s.minMute, s.minMute, s.maxMute, s.maxMute, s.maxRatio);
            VRDLogInfo(localized("录制完成第%1条，结果：%2").arg(prompt).arg(verdict));
            AnalyticsKit::shared().event(QStringLiteral("record"),
                                         {{QStringLiteral("task"), taskId},
                                          {QStringLiteral("user"), user},
                                          {QStringLiteral("test"), QString::number(verdict)}});
            return verdict;
        },
        [this, duration](int verdict) { handleVerdict(duration, verdict); });
}

void TaskRecorderViewController::handleVerdict(double duration, int verdict)
{
    // The record button and controls stay blocked from the stop tap until one of the paths below
    // or takeStored hands them back.
    if (verdict == VoiceVerdictAccepted) {
        if (acceptTake(duration))
            return; // the save hands the controls back
    } else {
        const QString message = verdictMessage(verdict);
        if (!message.isEmpty()) {
            auto *alert = new AlertView(message, QString(), nullptr, localized("确定"));
            alert->show();
        }
        // A rejected take is never kept; the worker records the sentence again.
        removeTemp(tmpRecordPath());
    }
    // Reached for a rejected take and for an accepted one that acceptTake refused.
    setRecordBtnTakesTouches(true);
    setControlsEnabled(true);
}

bool TaskRecorderViewController::acceptTake(double duration)
{
    // A take without an owner or a safe name never becomes a captured file.
    if (userId().isEmpty()) {
        VRDLogError(QStringLiteral("take of task %1 not kept: no current account").arg(m_Tid));
        VRDAddition::showToastWithInformation(this, localized("登录信息已失效，本句录音未保存，请重新登录后再录"));
        return false;
    }
    // Empty when the prompt line lacked fields, the task folder was null or the name failed the
    // safety check.
    if (m_recordFilePath.isEmpty()) {
        VRDAddition::showToastWithInformation(this, localized("语料编号无效，本句录音无法保存"));
        return false;
    }
    // The store gets the expanded path; the item keeps the path as written.
    const QString target = Paths::expandTilde(m_recordFilePath);
    // Saved with the take: the prompt text, its length in seconds and the caller-supplied user
    // info.
    const QJsonObject description{{QStringLiteral("defaultContent"), m_recordText},
                                  {QStringLiteral("DURATION"), duration},
                                  {QStringLiteral("userinfo"), m_userInfoDict}};
    const QString fileName = m_recordFilePath.section(QLatin1Char('/'), -1);
    // The ".uploaded" path is where actionPlay looks for the take when it is no longer at its own
    // place.
    auto item = std::make_shared<VRDTaskFileItem>(fileName, m_recordFilePath,
                                                  m_recordFilePath + QStringLiteral(".uploaded"), description, true);
    // Progress is 1-based: storing sentence index 4 means five sentences done.
    const long index = m_currentIndex + 1;
    // The frontier of the take's owner, who may have logged out by the time it is saved.
    const QString frontierPath = VRDObject::recordPath(m_Tid, userId());
    // The move, the store's commit and the frontier wait for the disk, and for the store when
    // another writer holds it: off the window's thread, the record button ignoring input
    // meanwhile.
    VRDRequestRunner::onGlobalQueue(
        this,
        [temp = tmpRecordPath(), target, item, frontierPath, index] {
            return storeTake(temp, target, item, frontierPath, index);
        },
        [this, index](bool stored) { takeStored(stored, index); });
    return true;
}

// Runs on the worker queue; it touches only its arguments and the shared store, never the screen's
// members.
bool TaskRecorderViewController::storeTake(const QString &temp, const QString &target,
                                           const std::shared_ptr<VRDTaskFileItem> &item, const QString &frontierPath,
                                           long index)
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    // The frontier goes with the take or not at all: a take queued with its sentence unrecorded
    // is recorded and reported twice, a sentence recorded without its take is never sent.
    KeptQueuedFile::Bookkeeping frontier;
    frontier.path = frontierPath;
    bool frontierStaged = true;
    // A null frontier path skips the frontier and queues the take alone.
    if (!frontier.path.isNull()) {
        const QVariantMap recorded = PropertyList::readDictionary(frontier.path);
        // The frontier never goes down: a retake of sentence 3 with 5 already recorded leaves it
        // at 5.
        if (index > recorded.value(QStringLiteral("index")).toLongLong()) {
            // The index is written as a string; toLongLong on read converts it back.
            const QByteArray xml = PropertyList::toXml(QVariantMap{{QStringLiteral("index"), QString::number(index)}});
            frontier.staged = KeptQueuedFile::stageBeside(
                frontier.path, [&xml](QIODevice &out) { return out.write(xml) == xml.size(); });
            frontierStaged = !frontier.staged.isNull();
        }
    }
    // Beside its place first (a copy when "temp.wav" lies on another file system), then put in
    // place and queued in one step of the store: the upload moving the earlier take aside
    // cannot take the new one for it. A take recorded before stays queued until the new one is.
    const QString staged = KeptQueuedFile::moveBeside(temp, target);
    KeptQueuedFile earlier(target);
    // Each step runs only if the one before succeeded; the earlier take is kept first so it stays
    // queued if putting the new one in place fails.
    if (!staged.isNull() && frontierStaged && earlier.keep(store)
        && earlier.putInPlaceAndQueue(store, staged, item, &frontier))
        return true;
    // A staged frontier that was never put in place is removed, so the recorded index stays as it
    // was.
    if (!frontier.staged.isNull() && !frontier.placed)
        QFile::remove(frontier.staged);
    // Not queued, so not recorded: the worker records it again. Left in the task folder it
    // would count as recorded without ever going up; a take queued before is as it was.
    if (!staged.isNull() && !QFile::remove(staged) && QFile::exists(staged))
        VRDLogError(QStringLiteral("unqueued take %1 could not be removed").arg(item->fileName()));
    return false;
}

// Runs back on the GUI thread once storeTake returns.
void TaskRecorderViewController::takeStored(bool stored, long index)
{
    if (!stored) {
        VRDAddition::showToastWithInformation(this, localized("录音保存失败，请重录本句"));
    } else {
        // max, so storing a retake of an earlier sentence never lowers the count.
        m_recordCount = std::max(m_recordCount, index);
        // Example: 10 sentences, storing sentence 10 at index 9 keeps the index at 9;
        // m_recordCount 10 makes the button read "重新录音".
        if (m_currentIndex + 1 < m_contentCount) {
            ++m_currentIndex;
            updateCurrentRecordInfo();
        } else {
            // The last sentence: nothing comes after it, and the button offers a retake.
            updateCurrentRecordInfo();
            VRDAddition::showToastWithInformation(this, localized("您已经完成录音"));
        }
    }
    setRecordBtnTakesTouches(true);
    setControlsEnabled(true);
}

void TaskRecorderViewController::removeTemp(const QString &path)
{
    QFile::remove(path);
}

// Shows the time since m_startTime, e.g. 65 s as formatted by stringWithDuration.
void TaskRecorderViewController::updateRecordTime()
{
    m_recordTimeLabel->setText(VRDAddition::stringWithDuration(m_startTime.msecsTo(QDateTime::currentDateTime()) / 1000.0));
}

// Only logged; performRecording undoes the start itself after calling this.
void TaskRecorderViewController::audioRecorderEncodeErrorDidOccur(AudioRecorder *, const QString &error)
{
    VRDLogError(localized("录制失败：%1").arg(error));
}

// --- replay -----------------------------------------------------------------------------

MicrophoneTap *TaskRecorderViewController::ensureMicrophone()
{
    // Created once and reused for every take; it feeds the waveform while recording.
    if (!m_microphone)
        m_microphone = new MicrophoneTap(this, this);
    return m_microphone;
}

// The delegate connection makes the player report samples and its end of file back here.
AudioPlayer *TaskRecorderViewController::ensurePlayer()
{
    if (!m_audioplayer) {
        m_audioplayer = new AudioPlayer(this);
        m_audioplayer->setDelegate(this);
    }
    return m_audioplayer;
}

// The same button toggles: a tap while playing only pauses.
void TaskRecorderViewController::actionPlay(QPushButton *sender)
{
    if (m_audioplayer && m_audioplayer->isPlaying()) {
        m_audioplayer->pause();
        return;
    }
    // No path means no sentence or a refused name, so there is nothing to look for.
    if (m_recordFilePath.isEmpty())
        return;
    if (sender)
        sender->setEnabled(false);
    // The take is copied into temp.wav and the copy is played, so the player never holds the file
    // the store queues.
    const QString temp = tmpRecordPath();
    bool steppedBack = false;
    for (;;) {
        const QString path = Paths::expandTilde(m_recordFilePath);
        const QString uploaded = path + QStringLiteral(".uploaded");
        // The take in place comes first; once it has gone up only the ".uploaded" copy is left.
        if (QFile::exists(path)) {
            ForceOperation::forceCopyItemAtPath(path, temp);
            replayAudioFile(temp);
            break;
        }
        if (QFile::exists(uploaded)) {
            QString error;
            if (ForceOperation::forceCopyItemAtPath(uploaded, temp, &error))
                replayAudioFile(temp);
            else
                VRDLogWarn(QStringLiteral("file copy error:%1").arg(error));
            break;
        }
        // A missing take for a sentence before the last recorded one is reported; on the last
        // recorded or the first unrecorded one it is not.
        if (m_currentIndex < m_recordCount - 1)
            Toast::showText(window(), localized("文件已删除"), 0.5);
        // On the first unrecorded prompt the replay plays the take before it.
        if (steppedBack || m_currentIndex == 0 || m_recordFilePath.isEmpty())
            break;
        // Only one step back: example, with 4 recorded and the fifth shown, the screen moves to
        // the fourth sentence and plays its take.
        steppedBack = true;
        // The step back changes the shown sentence for good, not only for this replay.
        --m_currentIndex;
        updateCurrentRecordInfo();
        if (m_recordFilePath.isEmpty())
            break;
    }
    if (sender)
        sender->setEnabled(true);
}

// The waveform is cleared so the playback plot starts empty; a file that fails to open is not
// played.
void TaskRecorderViewController::replayAudioFile(const QString &path)
{
    AudioSession::sharedInstance().setActive(true);
    m_waveformView->clear();
    AudioPlayer *player = ensurePlayer();
    if (player->openFile(path))
        player->play();
}

// The old player is replaced by a new one rather than rewound, so the next replay starts from a
// fresh player.
void TaskRecorderViewController::handlePlayComplete()
{
    if (m_audioplayer) {
        // Detached first so the dying player sends nothing more here.
        m_audioplayer->setDelegate(nullptr);
        m_audioplayer->pause();
        m_audioplayer->deleteLater(); // may be inside its own callback
        m_audioplayer = nullptr;
    }
    ensurePlayer();
}

// Both the live microphone and replay draw into the same rolling plot.
void TaskRecorderViewController::microphoneHasAudioReceived(MicrophoneTap *, const float *buffer, int size)
{
    // The tap and the player report on the GUI thread that started them.
    m_waveformView->updateBuffer(buffer, size);
}

void TaskRecorderViewController::audioPlayerPlayedAudio(AudioPlayer *, const float *buffer, int size)
{
    m_waveformView->updateBuffer(buffer, size);
}

void TaskRecorderViewController::audioPlayerReachedEndOfFile(AudioPlayer *)
{
    handlePlayComplete();
}

// Only the start of an interruption ends playback; its end does nothing here.
void TaskRecorderViewController::audioSessionInterrupted(const QVariantMap &userInfo)
{
    if (userInfo.value(AudioSession::InterruptionTypeKey).toInt() == AudioSession::InterruptionTypeBegan)
        handlePlayComplete();
}

// --- navigation -------------------------------------------------------------------------

void TaskRecorderViewController::actionPrev(QPushButton *sender)
{
    // Disabled for the step so repeated taps cannot move past a sentence before its text is
    // updated.
    if (sender)
        sender->setEnabled(false);
    // Index 0 is the first sentence.
    if (m_currentIndex < 1) {
        Toast::showText(window(), localized("已经是第一句了"), 1.0);
    } else {
        --m_currentIndex;
        updateCurrentRecordInfo();
    }
    if (sender)
        sender->setEnabled(true);
}

void TaskRecorderViewController::actionNext(QPushButton *)
{
    if (m_currentIndex + 1 < m_contentCount) {
        // Only a sentence already recorded lets the worker move on: with 4 recorded, index 3 can
        // go to 4 but index 4 cannot.
        if (m_currentIndex < m_recordCount) {
            ++m_currentIndex;
            updateCurrentRecordInfo();
        } else {
            Toast::showText(window(), localized("此句未完成，不能跳转到下一条"), 1.2);
        }
    } else {
        Toast::showText(window(), localized("已经是最后一句了"), 1.0);
    }
}

// Lists only the recorded sentences, as rows 1 to min(m_recordCount, m_contentCount).
void TaskRecorderViewController::actionJump()
{
    // With nothing recorded there is no list to show.
    if (m_recordCount == 0)
        return;
    Overlay *overlay = grayBgView();
    setBackground(overlay, Qt::transparent);
    if (!m_jumpTableView) {
        // Created once on the overlay and refilled on each opening.
        m_jumpTableView = new QListWidget(overlay);
        setBackground(m_jumpTableView, VRDCustomColor::vrdBackgroundGrayColor());
        connect(m_jumpTableView, &QListWidget::itemClicked, this,
                [this](QListWidgetItem *item) { selectJumpRow(m_jumpTableView->row(item)); });
    }
    setTitle(localized("录音列表"));
    overlay->showOverlay();
    // Under the bars, down to the bottom of the window.
    const int top = overlay->mapFromGlobal(mapToGlobal(QPoint(0, 0))).y();
    // The top is this view's top in overlay coordinates, so the list starts below the navigation
    // bar.
    m_jumpTableView->setGeometry(0, top, overlay->width(), overlay->height() - top);
    m_jumpTableView->clear();
    // The clamp guards a saved index above the corpus size.
    const long rows = std::min(m_recordCount, m_contentCount);
    for (long row = 0; row < rows; ++row) {
        const QString text = m_arrayContent.at(row).split(QLatin1Char('\t')).mid(1).join(QLatin1Char('\n'));
        auto *item = new QListWidgetItem(localized("第%1句: %2").arg(row + 1).arg(text), m_jumpTableView);
        item->setSizeHint(QSize(overlay->width(), 43));
    }
    m_jumpTableView->show();
    m_jumpTableView->raise();
    // Keeps hiddenLabel from hiding the overlay and makes eventFilter take taps on it.
    m_jumpTapActive = true;
}

// The same bounds as actionJump, so a row refers to a recorded sentence.
void TaskRecorderViewController::selectJumpRow(int row)
{
    // Rows outside the list, such as -1 for no item, are ignored.
    if (row < 0 || row >= std::min(m_recordCount, m_contentCount))
        return;
    m_currentIndex = row;
    updateCurrentRecordInfo();
    m_jumpTapActive = false;
    m_jumpTableView->hide();
    grayBgView()->hide();
}

// Closing by a tap on the overlay also restores the screen's title.
void TaskRecorderViewController::hiddenTable()
{
    m_jumpTapActive = false;
    if (m_jumpTableView)
        m_jumpTableView->hide();
    grayBgView()->hide();
    setTitle(localized("录音"));
}

// Installed on the overlay only, by grayBgView.
bool TaskRecorderViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Taps on the overlay itself, not on the list's rows. The type is checked first: the
    // overlay's last events come from ~QWidget, when it is no longer an Overlay to compare.
    if (event->type() == QEvent::MouseButtonRelease && m_jumpTapActive && watched == m_grayBgView) {
        hiddenTable();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

// Leaving the screen runs no save of its own; takes are stored as each one is accepted.
void TaskRecorderViewController::actionBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

// --- finishing --------------------------------------------------------------------------

void TaskRecorderViewController::showFinishTask()
{
    // Tag 1000 marks this alert for clickedButtonAtIndex.
    auto *alert = new AlertView(localized("您已经完成录音，确定提交任务？"), QString(), this, localized("取消"),
                                {localized("确定")});
    // With cancel at its index, "确定" is the next one, which is the index clickedButtonAtIndex
    // looks for.
    alert->setTag(1000);
    alert->show();

    // The existing right item is moved into this row, so both it and "完成" stay in the bar.
    auto *items = new QWidget;
    auto *row = new QHBoxLayout(items);
    row->setContentsMargins(0, 0, 0, 0);
    if (QWidget *existing = rightBarButtonItem())
        row->addWidget(existing);
    row->addWidget(barButton(localized("完成"), [this] { actionToFinish(); }));
    setRightBarButtonItem(items);
}

void TaskRecorderViewController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Only the "确定" button of the finish alert submits; cancel and other alerts do nothing.
    if (alert->tag() == 1000 && buttonIndex == alert->cancelButtonIndex() + 1)
        actionToFinish();
}

// The helper is given this screen as its controller while it claims the task's finish.
void TaskRecorderViewController::actionToFinish()
{
    auto helper = VRDTaskHelper::create();
    helper->setController(this);
    helper->claimFinishTask(m_Tid, {});
}

// Shown with a black mask behind the message.
void TaskRecorderViewController::showTaskCompleteError(const QString &text)
{
    ProgressHUD::showError(text, ProgressHUD::MaskBlack);
}

void TaskRecorderViewController::showTaskCompleteSuccess(const QString &text)
{
    ProgressHUD::showSuccess(text, ProgressHUD::MaskBlack);
}

// Returns to the first screen of the navigation stack, if this screen is in one.
void TaskRecorderViewController::popToRootAnimated()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}

// Registers a factory under the class name, used as both the screen name and its identifier.
void registerTaskRecorderScreens()
{
    const QString name = QStringLiteral("TaskRecorderViewController");
    Storyboard::registerScreen(name, name, [] { return new TaskRecorderViewController; });
}
