#pragma once

#include "AlertView.h"
#include "HVNetworkTipView.h"
#include "Metadata.h"
#include "SeriesNumberModel.h"
#include "TaskDetail.h"
#include "VRDTaskNeededInfoDelegate.h"
#include "ViewController.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QWebEngineView;

// One task: its description page, the claim button for a task not yet claimed, the start and
// execution-status buttons for a claimed one. Starting passes the start gate, fetches the
// serial number (and the corpus for speech and handwriting), opens the task's web form and,
// with its answers, the capture screen of the task kind.
class TaskDetailViewController : public ViewController,
                                 public VRDTaskNeededInfoDelegate,
                                 public AlertViewDelegate
{
    Q_OBJECT
    // The task lists open the screen by name and hand it the id as this property.
    Q_PROPERTY(QString Tid READ Tid WRITE setTid)
public:
    static constexpr int LoginAlertTag = 1000;
    static constexpr int UpdateAlertTag = 99999;

    explicit TaskDetailViewController(QWidget *parent = nullptr);
    ~TaskDetailViewController() override;

    QString Tid() const { return m_Tid; }
    void setTid(const QString &taskId) { m_Tid = taskId; }

    std::shared_ptr<TaskDetail> taskDetail() const { return m_taskDetail; }
    std::shared_ptr<SeriesNumberModel> seriesNumberModel() const { return m_seriesNumberModel; }
    std::shared_ptr<Metadata> metadata() const { return m_metadata; }
    QStringList arrayContent() const { return m_arrayContent; }
    QJsonObject userInfoDict() const { return m_userInfoDict; }

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *priceLabel() const { return m_priceLabel; }
    QPushButton *buttonTakeTask() const { return m_buttonTakeTask; }
    QPushButton *buttonDoTask() const { return m_buttonDoTask; }
    QPushButton *excuteStatusBtn() const { return m_excuteStatusBtn; }
    QWebEngineView *wkWebView() const { return m_wkWebView; }
    HVNetworkTipView *networkTipView() const { return m_tipView; }

    void reloadTaskDetail();
    void getTaskInfo();
    void getTaskInfoOver(const QString &reply);
    void updateTaskControlUI();

    void actionTakeTask();
    void actionDoTask();
    void actionShowExcuteDetail();

    bool taskRequiredMeet();
    bool taskInfoGot();
    bool meetMinVersion();
    bool taskImplemented();
    void handleUnImplementedTask();

    void getTaskClaim();
    void getTaskClaimOver(const QString &reply);
    void getTaskMetadata();
    // Off the main thread; the reply lands in seriesNumberModel while the screen is there.
    void getTaskSeriesNumber();
    void executeTask();
    void handleTask();
    void actionBack();

    // VRDTaskNeededInfoDelegate
    void neededInfoVC(VRDNeededInfoGetController *controller, const QJsonObject &answers) override;
    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void buildLayout();
    // The request runs on a pool thread; its reply reaches the handler on the main thread
    // while the screen is still there.
    void requestInBackground(std::function<QString(const QString &taskId)> request,
                             void (TaskDetailViewController::*handler)(const QString &));
    void setTakesTouches(QWidget *widget, bool takes);
    static bool takesTouches(const QWidget *widget);
    bool isLoggedIn() const;
    void showLoginAlert();
    void showMessage(const QString &text);
    QJsonObject configurationDict() const;
    QString serialNumber() const;
    bool serialNumberUsable();
    void metadataFetched(std::shared_ptr<Metadata> metadata);
    // The registered capture screen, or nullptr after the "not available" message.
    template<typename Screen>
    Screen *captureScreen(const QString &storyboard, const QString &identifier);
    void pushCaptureScreen(ViewController *screen);

    QString m_Tid;
    std::shared_ptr<TaskDetail> m_taskDetail;
    std::shared_ptr<SeriesNumberModel> m_seriesNumberModel;
    int m_seriesNumberFetch = 0; // the latest serial-number request; older replies are dropped
    std::shared_ptr<Metadata> m_metadata;
    QStringList m_arrayContent;
    QJsonObject m_userInfoDict;

    QLabel *m_titleLabel = nullptr;
    QLabel *m_priceLabel = nullptr;
    QPushButton *m_buttonTakeTask = nullptr;
    QPushButton *m_buttonDoTask = nullptr;
    QPushButton *m_excuteStatusBtn = nullptr;
    QWidget *m_pageArea = nullptr;
    QWebEngineView *m_wkWebView = nullptr;
    QPointer<HVNetworkTipView> m_tipView;
};

// Puts the task screens into the screen registry: "Task"/"TaskDetailViewController" and
// "Task"/"VRDExcuteDetailWebController".
void registerTaskDetailScreens();
