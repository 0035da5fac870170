/*
 * Shows one task's details and runs its claim and start steps. A first load fetches the task info
 * in the background, caches the reply, fills the title and price, swaps the placeholder for a web
 * view of the task page, and sets which buttons show. A claim request, on success, reloads the
 * info so the buttons follow the new state. A start runs the gate checks, fetches a serial number
 * (and, for most kinds, the corpus metadata), opens the form screen, and on its answers pushes the
 * capture screen for the task kind. Shared state is m_taskDetail, m_seriesNumberModel with its
 * fetch counter, m_metadata, m_arrayContent and m_userInfoDict, and mouse input is blocked per
 * widget while a request is out.
 */
#include "TaskDetailViewController.h"

#include "AppDelegate.h"
#include "DayPartion.h"
#include "Dispatch.h"
#include "HVJSONKit.h"
#include "HVNetworkTipView.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "Storyboard.h"
#include "TaskHandwritingController.h"
#include "TaskRecorderViewController.h"
#include "UIKitVRDAddition.h"
#include "VRDCallRecordController.h"
#include "VRDErrorInfo.h"
#include "VRDExcuteDetailWebController.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDNeededInfoGetController.h"
#include "VRDObject.h"
#include "VRDParser.h"
#include "VRDRequestRunner.h"
#include "VRDTaskImaqController.h"
#include "VRDTaskKind.h"
#include "VRDTaskStart.h"
#include "WebPage.h"
#include "PlainLabel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Looks up the text in the "Localizable" translation context; without a loaded translation Qt
// returns the source text unchanged.
QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// The update address when it is a web address the platform may open.
QUrl appUpdateUrl()
{
    // Reads the stored "appurl" setting; anything that is not a web address becomes an empty QUrl,
    // which callers test with isEmpty().
    const QUrl url(VRDHelper::userDeaultsForKey(QStringLiteral("appurl")).toString());
    return VRDHelper::isWebURL(url) ? url : QUrl();
}

} // namespace

TaskDetailViewController::TaskDetailViewController(QWidget *parent)
    : ViewController(parent)
{
}

TaskDetailViewController::~TaskDetailViewController()
{
    // Drops the login observer that viewDidLoad may have registered for this screen.
    NotificationCenter::defaultCenter().removeObserver(this);
    // An alert may outlive the screen.
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (alert->delegate() == this)
            alert->setDelegate(nullptr);
    }
}

// Three stacked bands with no margins or spacing: a header row with the wrapping title and the
// price, the stretching page area, and the button row.
void TaskDetailViewController::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(15, 10, 15, 10);
    m_titleLabel = new PlainLabel(header);
    m_titleLabel->setWordWrap(true);
    m_priceLabel = new PlainLabel(header);
    m_priceLabel->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48);"));
    headerRow->addWidget(m_titleLabel, 1);
    headerRow->addWidget(m_priceLabel);
    layout->addWidget(header);

    // Stands in for the page until the first description loads.
    m_pageArea = new QWidget(this);
    // Stretch 1 gives the page area all the height the header and buttons leave; getTaskInfoOver
    // later puts the web view in its place.
    layout->addWidget(m_pageArea, 1);

    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(15, 8, 15, 8);
    m_buttonTakeTask = new QPushButton(localized("点击申请"), buttons);
    m_buttonDoTask = new QPushButton(localized("点击执行"), buttons);
    m_excuteStatusBtn = new QPushButton(localized("执行情况"), buttons);
    // Buttons go left to right as status, start, claim; all three get a 40-pixel minimum height.
    for (QPushButton *button : {m_excuteStatusBtn, m_buttonDoTask, m_buttonTakeTask}) {
        button->setMinimumHeight(40);
        row->addWidget(button);
    }
    layout->addWidget(buttons);
    // Only the claim button shows at first; updateTaskControlUI switches to start and status once
    // the info says the task is claimed.
    m_buttonDoTask->hide();
    m_excuteStatusBtn->hide();

    connect(m_buttonTakeTask, &QPushButton::clicked, this, &TaskDetailViewController::actionTakeTask);
    connect(m_buttonDoTask, &QPushButton::clicked, this, &TaskDetailViewController::actionDoTask);
    connect(m_excuteStatusBtn, &QPushButton::clicked, this, &TaskDetailViewController::actionShowExcuteDetail);
}

void TaskDetailViewController::viewDidLoad()
{
    setTitle(localized("任务详情"));
    buildLayout();
    // The buttons must exist before their appearance is set, so buildLayout runs first.
    VRDAddition::customAppearance(m_buttonDoTask, 0);
    VRDAddition::customAppearance(m_buttonTakeTask, 0);
    VRDAddition::customAppearance(m_excuteStatusBtn, 4);
    // When logged out, a later login reloads the detail, since the claim state it shows depends on
    // the user; the QPointer guard makes a reload queued after the screen is gone do nothing.
    if (!isLoggedIn()) {
        QPointer<TaskDetailViewController> guard(this);
        NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("VRDUserDidLogin"),
                                                        [guard](const Notification &) {
                                                            Dispatch::async_main([guard] {
                                                                if (guard)
                                                                    guard->reloadTaskDetail();
                                                            });
                                                        });
    }
    // The first load runs whether or not the user is logged in.
    reloadTaskDetail();
}

void TaskDetailViewController::viewWillDisappear(bool)
{
    // The HUD is shown through static calls, so it is hidden here to keep it from staying over the
    // next screen.
    ProgressHUD::hide();
}

bool TaskDetailViewController::isLoggedIn() const
{
    return AppDelegate::shared().isLoggedIn();
}

// A widget transparent for mouse events lets clicks pass through, but keyboard activation still
// reaches it; the action methods check takesTouches for that case.
void TaskDetailViewController::setTakesTouches(QWidget *widget, bool takes)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

bool TaskDetailViewController::takesTouches(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void TaskDetailViewController::showMessage(const QString &text)
{
    VRDAddition::showToastWithInformation(this, text);
}

// An empty object when there is no detail, no task config, or no configuration in it.
QJsonObject TaskDetailViewController::configurationDict() const
{
    if (!m_taskDetail || !m_taskDetail->taskConfig())
        return QJsonObject();
    return m_taskDetail->taskConfig()->configuration().value_or(QJsonObject());
}

// An empty string until a serial number model is stored.
QString TaskDetailViewController::serialNumber() const
{
    return m_seriesNumberModel ? m_seriesNumberModel->number() : QString();
}

// ---- detail ----

void TaskDetailViewController::reloadTaskDetail()
{
    // Mouse input on the whole screen stays off until getTaskInfoOver turns it back on.
    ProgressHUD::show(QString(), ProgressHUD::MaskNone);
    setTakesTouches(this, false);
    getTaskInfo();
}

// The task id is copied when the request starts; the request runs on the global queue and the
// reply goes to the member handler, with this passed to the runner as context.
void TaskDetailViewController::requestInBackground(std::function<QString(const QString &taskId)> request,
                                                   void (TaskDetailViewController::*handler)(const QString &))
{
    const QString taskId = m_Tid;
    VRDRequestRunner::onGlobalQueue(
        this, [taskId, request] { return request(taskId); },
        [this, handler](const QString &reply) { (this->*handler)(reply); });
}

void TaskDetailViewController::getTaskInfo()
{
    requestInBackground([](const QString &taskId) { return VRDInterface().taskInfo(taskId); },
                        &TaskDetailViewController::getTaskInfoOver);
}

void TaskDetailViewController::getTaskInfoOver(const QString &reply)
{
    // Touches come back first, so both the error and the success path leave the screen usable.
    setTakesTouches(this, true);
    const std::shared_ptr<TaskDetail> detail = VRDParser::parserTaskInfo(reply);
    // A network error shows a retry tip view, made once and reused on later failures; any other
    // error is a toast. Either way m_taskDetail keeps its previous value.
    if (detail->hasError()) {
        ProgressHUD::hide();
        if (detail->networkErr()) {
            if (!m_tipView) {
                QPointer<TaskDetailViewController> guard(this);
                m_tipView = new HVNetworkTipView(this, [guard] {
                    if (guard)
                        guard->reloadTaskDetail();
                });
            }
            m_tipView->setMsg(detail->errorDescription());
            m_tipView->showInView(this, true, false);
        } else {
            showMessage(detail->errorDescription());
        }
        return;
    }
    // The cache key is the id the reply carries, falling back to m_Tid when the reply has no info
    // or an empty id.
    const QString taskId = detail->taskInfo() && !detail->taskInfo()->tid().isEmpty() ? detail->taskInfo()->tid() : m_Tid;
    // A failed cache write is only logged; the screen goes on with the fresh detail.
    if (!VRDObject::taskDetailSave(reply, taskId))
        VRDLogError(QStringLiteral("task detail of %1 not cached").arg(taskId));
    m_taskDetail = detail;
    if (const auto info = detail->taskInfo()) {
        m_titleLabel->setText(info->title());
        // Two decimals always, for example a price of 12.5 shows as "￥12.50".
        m_priceLabel->setText(QString::asprintf("￥%.2f", info->price()));
    }
    // Runs after m_taskDetail is set, because it reads the stored detail.
    updateTaskControlUI();

    // The web view is made on the first successful load only: replaceWidget hands back the old
    // layout item, which is deleted, and the placeholder widget is deleted later; reloads reuse
    // the view. The engine's own error page is turned off.
    if (!m_wkWebView) {
        m_wkWebView = new QWebEngineView(this);
        m_wkWebView->setPage(new WebPage(m_wkWebView));
        m_wkWebView->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        delete layout()->replaceWidget(m_pageArea, m_wkWebView);
        m_pageArea->deleteLater();
        m_pageArea = nullptr;
    }
    // The page address is built from m_Tid, not from the id in the reply.
    m_wkWebView->load(VRDTaskStart::taskInfoPageUrl(m_Tid));
    ProgressHUD::hide();
}

void TaskDetailViewController::updateTaskControlUI()
{
    // Nothing changes without task info, so the buttons keep their last state.
    const auto info = m_taskDetail ? m_taskDetail->taskInfo() : nullptr;
    if (!info)
        return;
    if (!info->isClaim()) {
        m_buttonDoTask->hide();
        m_excuteStatusBtn->hide();
        m_buttonTakeTask->show();
        return;
    }
    m_buttonTakeTask->hide();
    m_buttonDoTask->show();
    m_excuteStatusBtn->show();
    // Status 2 is treated as under review: the start button stays visible but disabled and
    // relabelled, and no serial number is prefetched.
    const bool underReview = info->taskStatus() == 2;
    m_buttonDoTask->setEnabled(!underReview);
    m_buttonDoTask->setText(underReview ? localized("任务审核中") : localized("点击执行"));
    // Prefetches the serial number so a later start has one; getTaskMetadata fetches again anyway.
    if (!underReview)
        getTaskSeriesNumber();
}

// ---- start gate ----

bool TaskDetailViewController::taskRequiredMeet()
{
    // The checks short-circuit in this order, so meetMinVersion and taskImplemented, which read
    // m_taskDetail without a null test, run only after taskInfoGot found a detail without error.
    return taskInfoGot() && meetMinVersion() && taskImplemented();
}

bool TaskDetailViewController::taskInfoGot()
{
    if (m_taskDetail && !m_taskDetail->hasError())
        return true;
    showMessage(localized("任务详情获取失败，可能网络状态不好导致"));
    return false;
}

bool TaskDetailViewController::meetMinVersion()
{
    // With no task config the minimum version is an empty string, passed as is to
    // VRDTaskStart::meetsMinVersion.
    const QString minVersion = m_taskDetail->taskConfig() ? m_taskDetail->taskConfig()->minVersion() : QString();
    if (VRDTaskStart::meetsMinVersion(VRDHelper::buildVersion(), minVersion))
        return true;
    AlertView *alert;
    // Without a usable update address the alert has one button and no delegate; with one, this
    // screen is the delegate and the UpdateAlertTag lets clickedButtonAtIndex offer the update.
    if (appUpdateUrl().isEmpty()) {
        alert = new AlertView(localized("温馨提示"), localized("请您更新应用来执行此任务"), nullptr, localized("确定"));
    } else {
        alert = new AlertView(localized("温馨提示"), localized("需要更新到最新版才能执行该任务"), this, localized("取消"),
                              {localized("立即更新")});
        alert->setTag(UpdateAlertTag);
    }
    alert->show();
    return false;
}

bool TaskDetailViewController::taskImplemented()
{
    const auto info = m_taskDetail->taskInfo();
    // Missing info and VRDTaskKindNone both count as not implemented and only show a toast.
    if (info && info->taskKind() != VRDTaskKindNone)
        return true;
    handleUnImplementedTask();
    return false;
}

void TaskDetailViewController::handleUnImplementedTask()
{
    showMessage(localized("该功能暂未实现，敬请期待！"));
}

void TaskDetailViewController::showLoginAlert()
{
    // Tagged so clickedButtonAtIndex can tell it from the update alert.
    auto *alert = new AlertView(localized("是否要登录"), QString(), this, localized("取消"), {localized("确定")});
    alert->setTag(LoginAlertTag);
    alert->show();
}

// ---- claim ----

void TaskDetailViewController::actionTakeTask()
{
    // Space or Enter reach the button while its request is out: one claim only.
    if (!takesTouches(m_buttonTakeTask))
        return;
    // The gate runs before the login check, so a logged-out user still sees the gate's messages
    // first.
    if (!taskRequiredMeet())
        return;
    if (!isLoggedIn()) {
        showLoginAlert();
        return;
    }
    // The claim button ignores the mouse until getTaskClaimOver, whichever way the claim ends.
    setTakesTouches(m_buttonTakeTask, false);
    getTaskClaim();
}

void TaskDetailViewController::getTaskClaim()
{
    requestInBackground([](const QString &taskId) { return VRDInterface().taskClaim(taskId); },
                        &TaskDetailViewController::getTaskClaimOver);
}

void TaskDetailViewController::getTaskClaimOver(const QString &reply)
{
    setTakesTouches(m_buttonTakeTask, true);
    const VRDErrorInfo result(reply);
    if (result.hasError()) {
        showMessage(result.errorDescription());
        VRDLogInfo(QStringLiteral("申请任务%1失败：%2").arg(m_Tid, result.errorDescription()));
        return;
    }
    showMessage(localized("申请任务成功"));
    // Other screens listening for this notice refetch their task lists; getTaskInfo then reloads
    // this detail, whose updateTaskControlUI sets the buttons again and prefetches the serial
    // number.
    NotificationCenter::defaultCenter().post(QStringLiteral("VRDNeedRegetMyTaskList"));
    getTaskInfo();
    VRDLogInfo(QStringLiteral("申请任务%1成功").arg(m_Tid));
    // The next step is the start: the focus goes from the claim to it, not off the screen.
    const bool claimFocused = window()->focusWidget() == m_buttonTakeTask;
    setTakesTouches(m_excuteStatusBtn, true);
    m_buttonDoTask->show();
    m_buttonTakeTask->hide();
    if (claimFocused)
        m_buttonDoTask->setFocus(Qt::OtherFocusReason);
}

// ---- start ----

void TaskDetailViewController::actionDoTask()
{
    if (!takesTouches(m_buttonDoTask))
        return;
    if (!taskRequiredMeet())
        return;
    if (!isLoggedIn()) {
        showLoginAlert();
        return;
    }
    getTaskMetadata();
}

namespace {

// Runs the request and parses its reply in one call; both callers run it off the main thread.
std::shared_ptr<SeriesNumberModel> fetchSeriesNumber(const QString &taskId, const QString &inviteCode)
{
    return VRDParser::parserSeriesNumberModel(VRDInterface().taskSeriesNumber(taskId, inviteCode));
}

QString inviteCodeOf(const std::shared_ptr<TaskDetail> &detail)
{
    // An empty invite code when there is no detail or no implementation part.
    return detail && detail->implementation() ? detail->implementation()->myInviteCode() : QString();
}

} // namespace

void TaskDetailViewController::getTaskSeriesNumber()
{
    // Each fetch takes a new number and only the latest one's reply is kept. Example: the prefetch
    // takes 3, a start then raises the counter to 4, and the prefetch's late reply for 3 is
    // dropped instead of replacing the start's serial.
    const int fetch = ++m_seriesNumberFetch;
    VRDRequestRunner::onGlobalQueue(
        this, [taskId = m_Tid, inviteCode = inviteCodeOf(m_taskDetail)] { return fetchSeriesNumber(taskId, inviteCode); },
        [this, fetch](const std::shared_ptr<SeriesNumberModel> &serial) {
            // A start asked again meanwhile: its own reply counts.
            if (fetch == m_seriesNumberFetch)
                m_seriesNumberModel = serial;
        });
}

bool TaskDetailViewController::serialNumberUsable()
{
    // A missing model and a model with an error both stop the start, with the model's error text
    // as the toast when there is one.
    if (!m_seriesNumberModel || m_seriesNumberModel->hasError()) {
        showMessage(m_seriesNumberModel ? m_seriesNumberModel->errorDescription() : QString());
        return false;
    }
    if (m_seriesNumberModel->number().isEmpty()) {
        showMessage(localized("没有获取到授权编号"));
        return false;
    }
    return true;
}

void TaskDetailViewController::getTaskMetadata()
{
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    setTakesTouches(m_buttonDoTask, false);
    // Raising the counter makes any prefetch reply still on its way count as stale.
    ++m_seriesNumberFetch;
    QPointer<TaskDetailViewController> guard(this);
    const QString taskId = m_Tid;
    const QString inviteCode = inviteCodeOf(m_taskDetail);
    // The serial fetch runs on the global queue; the hop back to the main queue checks the guard
    // before touching any member, so a screen closed meanwhile is left alone.
    Dispatch::async_global([guard, taskId, inviteCode] {
        const std::shared_ptr<SeriesNumberModel> serial = fetchSeriesNumber(taskId, inviteCode);
        Dispatch::async_main([guard, serial, taskId] {
            if (!guard)
                return;
            ProgressHUD::hide();
            guard->m_seriesNumberModel = serial;
            if (!guard->serialNumberUsable()) {
                guard->setTakesTouches(guard->m_buttonDoTask, true);
                return;
            }
            const quint64 kind = guard->m_taskDetail->taskInfo()->taskKind();
            // Call record and image tasks need no corpus, so they go straight to the form without
            // a metadata request.
            if (kind == VRDTaskKindCallRecord || kind == VRDTaskKindImage) {
                guard->executeTask();
                guard->setTakesTouches(guard->m_buttonDoTask, true);
                return;
            }
            // The metadata request is given the screen as the runner's context, as
            // requestInBackground does.
            TaskDetailViewController *screen = guard;
            VRDRequestRunner::onGlobalQueue(
                screen, [taskId] { return VRDParser::parserMetadata(VRDInterface().metadataGet(taskId)); },
                [screen](const std::shared_ptr<Metadata> &metadata) { screen->metadataFetched(metadata); });
        });
    });
}

void TaskDetailViewController::metadataFetched(std::shared_ptr<Metadata> metadata)
{
    // The metadata is kept even when it carries an error, and the start button takes clicks again
    // in every outcome.
    m_metadata = metadata;
    setTakesTouches(m_buttonDoTask, true);
    if (metadata->hasError()) {
        showMessage(metadata->errorDescription());
        return;
    }
    // Empty bytes fail the same way as bytes that corpusLines cannot split.
    const std::optional<QStringList> lines = metadata->bytes().isEmpty()
                                                 ? std::nullopt
                                                 : VRDTaskStart::corpusLines(metadata->bytes());
    if (!lines) {
        showMessage(localized("语料获取失败"));
        return;
    }
    m_arrayContent = *lines;
    executeTask();
}

void TaskDetailViewController::executeTask()
{
    const auto info = m_taskDetail->taskInfo();
    const QJsonObject configuration = configurationDict();
    // An image task with cycle type 1 and a true "once" setting stops when its last upload and now
    // give the same DayPartion::dayPartDate; a missing or invalid last date lets it go on.
    if (info->taskKind() == VRDTaskKindImage && info->cycleType() == 1
        && ValueHelper::boolValueOf(configuration.value(QStringLiteral("once")))) {
        const QDateTime last = VRDObject::taskLastUploadDate(m_Tid);
        if (last.isValid() && DayPartion::dayPartDate(last) == DayPartion::dayPartDate(QDateTime::currentDateTime())) {
            showMessage(QStringLiteral("今日已完成该任务 ^_^"));
            return;
        }
    }
    // Answers saved for this task earlier become the starting answers, replaced if the form
    // returns more than one.
    m_userInfoDict = VRDObject::userEnvInfoRead(m_Tid).toObject();

    // A configured address is used only when it is a web address; a non-empty one of another
    // scheme is logged, and then the default form for the task and template id is used.
    const QString configured = m_taskDetail->taskConfig() ? m_taskDetail->taskConfig()->url() : QString();
    QUrl formUrl(configured);
    // The form gets the bridge: only a web page of the service, else the default form.
    if (!configured.isEmpty() && !VRDHelper::isWebURL(formUrl))
        VRDLogError(QStringLiteral("task form address refused: scheme \"%1\"").arg(formUrl.scheme()));
    if (!VRDHelper::isWebURL(formUrl))
        formUrl = VRDTaskStart::defaultFormUrl(m_Tid, info->templateId());
    auto *form = new VRDNeededInfoGetController;
    form->setUrl(formUrl);
    form->setAllowWebkit(false);
    form->setInfoDelegate(this);
    form->setTaskId(m_Tid);
    // Without a navigation controller nothing owns the form, so it is deleted.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(form, true);
    else
        delete form;
}

void TaskDetailViewController::neededInfoVC(VRDNeededInfoGetController *controller, const QJsonObject &answers)
{
    NavigationController *nav = navigationController();
    // The form is popped without animation, and only when it is still on top.
    if (nav && nav->topViewController() == controller)
        nav->popViewController(false);
    // A reply with one answer or none ends here without starting the task; the completion is
    // logged either way.
    if (answers.size() > 1) {
        m_userInfoDict = answers;
        // Image tasks keep the answers in memory only; other kinds also save them, and a failed
        // save is only logged.
        if (m_taskDetail->taskInfo()->taskKind() != VRDTaskKindImage && !VRDObject::userInfoSave(answers, m_Tid))
            VRDLogError(QStringLiteral("form answers of task %1 not saved").arg(m_Tid));
        handleTask();
    }
    VRDLogInfo(QStringLiteral("完成%1任务的表单信息").arg(m_Tid));
}

void TaskDetailViewController::handleTask()
{
    // The serial number is checked again, since the form may have been open a long time and the
    // model may have changed.
    if (!serialNumberUsable())
        return;
    const auto info = m_taskDetail->taskInfo();
    VRDLogInfo(QStringLiteral("开始执行任务%1 - %2 授权号：%3").arg(m_Tid, info->title(), serialNumber()));
    // Speech screens are built directly with the corpus lines; the other kinds come from the
    // storyboard registry, and a kind with no case does nothing.
    switch (info->taskKind()) {
    case VRDTaskKindNone:
        handleUnImplementedTask();
        break;
    case VRDTaskKindSpeech: {
        auto *recorder = new TaskRecorderViewController;
        recorder->setTid(m_Tid);
        recorder->setSeriesNumber(serialNumber());
        recorder->setMetadata(m_metadata);
        recorder->setArrayContent(m_arrayContent);
        recorder->setUserInfoDict(m_userInfoDict);
        recorder->setConfiguraion(configurationDict());
        pushCaptureScreen(recorder);
        break;
    }
    case VRDTaskKindCallRecord:
        if (auto *calls = captureScreen<VRDCallRecordController>(QStringLiteral("Task"),
                                                                 QStringLiteral("VRDCallRecordController"))) {
            calls->setTaskId(m_Tid);
            calls->setUserInfoDict(m_userInfoDict);
            calls->setSerialNo(serialNumber());
            pushCaptureScreen(calls);
        }
        break;
    case VRDTaskKindImage:
        if (auto *photos = captureScreen<VRDTaskImaqController>(QStringLiteral("VRDTaskImaqController"),
                                                                QStringLiteral("VRDTaskImaqController"))) {
            photos->setConfiguration(configurationDict());
            photos->setTitle(info->title());
            photos->setTid(m_Tid);
            photos->setSeriesNumber(serialNumber());
            photos->setUserInfoDict(m_userInfoDict);
            pushCaptureScreen(photos);
        }
        break;
    case VRDTaskKindHandwriting:
        if (auto *handwriting = captureScreen<TaskHandwritingController>(QStringLiteral("Task"),
                                                                         QStringLiteral("TaskHandwritingController"))) {
            handwriting->setMetadata(m_metadata);
            handwriting->setTaskId(m_Tid);
            handwriting->setSerialNo(serialNumber());
            handwriting->setUserInfoDict(m_userInfoDict);
            pushCaptureScreen(handwriting);
        }
        break;
    default:
        break;
    }
}

template<typename Screen>
Screen *TaskDetailViewController::captureScreen(const QString &storyboard, const QString &identifier)
{
    // Null when the pair is not registered or the screen is of another type; in both cases the
    // user gets the not-implemented toast.
    auto *screen = qobject_cast<Screen *>(Storyboard::contains(storyboard, identifier)
                                              ? Storyboard::instantiate(storyboard, identifier)
                                              : nullptr);
    if (!screen) {
        VRDLogError(QStringLiteral("no capture screen %1/%2").arg(storyboard, identifier));
        handleUnImplementedTask();
    }
    return screen;
}

void TaskDetailViewController::pushCaptureScreen(ViewController *screen)
{
    // The screen is deleted when there is no navigation controller to own it.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

// ---- other actions ----

void TaskDetailViewController::actionShowExcuteDetail()
{
    auto *page = qobject_cast<VRDExcuteDetailWebController *>(
        Storyboard::instantiate(QStringLiteral("Task"), QStringLiteral("VRDExcuteDetailWebController")));
    NavigationController *nav = navigationController();
    // A page that is not registered, or no navigation controller, ends the action; deleting a null
    // page does nothing.
    if (!page || !nav) {
        delete page;
        return;
    }
    page->setTaskDetail(m_taskDetail);
    nav->pushViewController(page, true);
}

void TaskDetailViewController::actionBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void TaskDetailViewController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Any button but cancel opens the login screen from the "User" storyboard; a missing login
    // screen or navigation controller leaves nothing open.
    if (alert->tag() == LoginAlertTag && buttonIndex != alert->cancelButtonIndex()) {
        ViewController *login = Storyboard::instantiate(QStringLiteral("User"), QStringLiteral("UserLoginViewController"));
        NavigationController *nav = navigationController();
        if (login && nav)
            nav->pushViewController(login, true);
        else
            delete login;
        return;
    }
    // The update button is matched by its title; the app exits after the open attempt whether or
    // not the address opened.
    if (alert->tag() == UpdateAlertTag && alert->buttonTitleAtIndex(buttonIndex) == localized("立即更新")) {
        const QUrl url = appUpdateUrl();
        if (!url.isEmpty() && !QDesktopServices::openUrl(url))
            VRDLogError(QStringLiteral("the update address could not be opened"));
        QCoreApplication::exit(0);
    }
}

void registerTaskDetailScreens()
{
    // Both factories go under the "Task" storyboard, where actionShowExcuteDetail and other
    // screens look them up.
    Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("TaskDetailViewController"),
                               [] { return new TaskDetailViewController; });
    Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("VRDExcuteDetailWebController"),
                               [] { return new VRDExcuteDetailWebController; });
}
