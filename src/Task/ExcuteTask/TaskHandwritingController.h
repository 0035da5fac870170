#pragma once

#include "VRDTaskHelper.h"
#include "ViewController.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

class HVDrawingView;
class Metadata;
class QLabel;
class QPushButton;
class VRDTaskFileItem;

// The capture screen of a handwriting task: one corpus prompt at a time, written on a canvas.
// Each written prompt is kept as a JPEG preview and a scrambled record, and the record is
// queued for upload at once. A progress file per user, task, serial and corpus remembers
// where the worker stands.
class TaskHandwritingController : public ViewController, public VRDTaskHelperController
{
    Q_OBJECT
public:
    explicit TaskHandwritingController(QWidget *parent = nullptr);

    // Inputs, set before the view loads.
    std::shared_ptr<Metadata> metadata() const { return m_metadata; }
    void setMetadata(std::shared_ptr<Metadata> metadata) { m_metadata = std::move(metadata); }
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId) { m_taskId = taskId; }
    QString serialNo() const { return m_serialNo; }
    void setSerialNo(const QString &serialNo) { m_serialNo = serialNo; }
    QJsonObject userInfoDict() const { return m_userInfoDict; }
    void setUserInfoDict(const QJsonObject &answers) { m_userInfoDict = answers; }

    QString userId() const { return m_userId; }
    QStringList contentArray() const { return m_contentArray; }
    uint curIndex() const { return m_curIndex; }
    uint finishedCount() const { return m_finishedCount; }
    bool isSaving() const { return m_saving; }

    // Outlets.
    QLabel *textLabel() const { return m_textLabel; }
    HVDrawingView *drawingView() const { return m_drawingView; }
    QLabel *progressLabel() const { return m_progressLabel; }

    // Actions.
    void handlePrev();
    void handleUndo();
    void hanldleRewrite();
    void hanldleNext();
    void handleFinishTask();

    QString filePrefix();
    QString excuteInfoPath();
    QString taskRootNoExpandPath() const;
    QString taskRootExpandingPath() const;
    QString contentOfIndex(uint index) const;
    QString fileNumberOfIndex(uint index) const;

    // The 10-byte key every record is scrambled with (the service reads the records with it).
    static QByteArray recordKey();

    // VRDTaskHelperController
    void showTaskCompleteError(const QString &text) override;
    void showTaskCompleteSuccess(const QString &text) override;
    void popToRootAnimated() override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void buildLayout();
    void initExcuteInfo();
    // What a save of the page on the canvas writes, taken on the window's thread.
    struct Page
    {
        QString recordPath;
        QString previewPath;
        QImage image;
        QJsonArray strokes;
        QJsonObject record;
        std::shared_ptr<VRDTaskFileItem> item;
        // Counting the page: the progress file then says this page is written and the count
        // is `countTo`. Empty when the save does not count it.
        QString progressPath;
        uint index = 0;
        uint countTo = 0;
    };
    // What came of a save.
    struct Saved
    {
        bool stored = false;
        bool counted = false;
    };
    // Saves the page on a pool thread, counted with it when `count` (the page at the count
    // saved through "next"), then runs `then`; nothing follows a save that fails (no account,
    // a name that cannot be a file, a failed write), which says so.
    void saveCurHandwriting(bool count, const std::function<void()> &then);
    // The page is queued and counted in one step, whether or not the screen or the main loop
    // is still there when it ends: the screen only shows what it did.
    static Saved storePage(const Page &page);
    // The progress file counting the page, written whole beside its place; null (logged) when
    // it cannot be.
    static QString stageExcuteInfo(const Page &page);
    void setSaving(bool saving);
    void showPrevious();
    void showNext();
    void claimFinish();
    // Strokes on the canvas that no save of this page has taken.
    bool hasUnsavedStrokes() const;
    void loadResourceForIndex(uint index);
    QString stemOfIndex(uint index);

    std::shared_ptr<Metadata> m_metadata;
    QString m_taskId;
    QString m_serialNo;
    QJsonObject m_userInfoDict;
    QString m_userId;
    QStringList m_contentArray;
    uint m_curIndex = 0;
    uint m_finishedCount = 0;
    QString m_filePrefix;
    QString m_excuteInfoPath;
    // The strokes the last save took, and of which page.
    uint m_savedIndex = 0;
    QJsonArray m_savedStrokes;
    // A save runs: the buttons and the canvas wait for it.
    bool m_saving = false;

    QLabel *m_textLabel = nullptr;
    HVDrawingView *m_drawingView = nullptr;
    QLabel *m_progressLabel = nullptr;
};

// Puts the screen into the screen registry (storyboard "Task", "TaskHandwritingController").
void registerTaskHandwritingScreens();
