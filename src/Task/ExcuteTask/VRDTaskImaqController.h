#pragma once

#include "AlertView.h"
#include "ImagePickerController.h"
#include "VRDImageBrowserController.h"
#include "ViewController.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>

class QGridLayout;
class QPushButton;
class QToolButton;
class VRDImaqCollectionCell;
class VRDImaqCollectionFooterView;

// The capture screen of an image task: one visit fills one group of photos (camera or photo
// library) or of videos (library), written straight into the task folder. Upload hands the
// whole group to the captured-file store; leaving by the back button discards it.
class VRDTaskImaqController : public ViewController,
                              public AlertViewDelegate,
                              public ImagePickerControllerDelegate,
                              public VRDImageBrowserDelegate
{
    Q_OBJECT
public:
    enum TaskType { Photos = 1, Videos = 2 };

    explicit VRDTaskImaqController(QWidget *parent = nullptr);
    ~VRDTaskImaqController() override;

    // Inputs, set before the view loads (the title through setTitle).
    QJsonObject configuration() const { return m_configuration; }
    void setConfiguration(const QJsonObject &configuration);
    QJsonObject userInfoDict() const { return m_userInfoDict; }
    void setUserInfoDict(const QJsonObject &answers) { m_userInfoDict = answers; }
    QString Tid() const { return m_Tid; }
    void setTid(const QString &taskId) { m_Tid = taskId; }
    QString seriesNumber() const { return m_seriesNumber; }
    void setSeriesNumber(const QString &serial) { m_seriesNumber = serial; }

    // State.
    QStringList assetPathArr() const { return m_assetPathArr; }
    QStringList vedioAssets() const { return m_vedioAssets; }
    int minImageNum() const { return m_minImageNum; }
    int maxImageNum() const { return m_maxImageNum; }
    QString groupId() const { return m_groupId; }
    int groupIndex() const { return m_groupIndex; }
    QString filePrefix() const { return m_filePrefix; }
    QString relativePath() const { return m_relativePath; }
    uint taskType() const { return m_taskType; }
    // Files of this visit's group: those handed to the store by an upload that was partly
    // refused, and those in assetPathArr.
    int capturedCount() const;
    // Items of the grid: the files not yet handed over plus the add item while below the maximum.
    int numberOfItems() const;

    // Outlets.
    QPushButton *uploadBtn() const { return m_uploadBtn; }
    QToolButton *backItem() const { return m_backItem; }
    VRDImaqCollectionFooterView *footerView() const { return m_footer; }
    QList<VRDImaqCollectionCell *> cells() const { return m_cells; }

    // Actions.
    void showImgChooseView();
    void uploadAllImage();
    void actionBack();
    void didSelectItemAtIndex(int item);
    void pickAssetFromPhotoLibrary();

    // A library video may be chosen when its length, rounded to whole seconds, is 1 to 120.
    static bool isVideoDurationAllowed(double seconds);
    // The configuration with every form answer over it; a null answer removes the key.
    static QJsonObject dataJson(const QJsonObject &configuration, const QJsonObject &answers);

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // ImagePickerControllerDelegate
    void imagePickerController(ImagePickerController *picker, const QImage &originalImage) override;
    // VRDImageBrowserDelegate
    void imageBrowserPickerWithassetPathArray(const QStringList &assetPathArray) override;

protected:
    void viewDidLoad() override;

private:
    enum AlertTag { ChooseSheetTag = 1, BackAlertTag = 2 };

    void buildLayout();
    void initValueWithConfig();
    void refreshUI();
    void updateRelatedLabel();
    void layoutFooter();
    QString ruleText() const;
    void takePhoto();
    // "<filePrefix>_<item, 4 digits>_<seconds since 2001>.<extension>"
    static QString groupFileName(const QString &filePrefix, qsizetype itemNumber, const QString &extension);
    // The picked videos whose length is unknown or not 1 to 120 seconds; any thread.
    static QStringList videosOutOfRange(const QStringList &files);
    void choosePickedFiles(const QStringList &files, const QStringList &outOfRange);
    void didFinishPickingAssets(const QStringList &files);
    void didQueueGroup(const QStringList &refused);
    void loadThumbnail(VRDImaqCollectionCell *cell, int item);

    QJsonObject m_configuration;
    bool m_hasConfiguration = false;
    QJsonObject m_userInfoDict;
    QString m_Tid;
    QString m_seriesNumber;

    QStringList m_assetPathArr;
    QStringList m_vedioAssets;
    int m_handedOver = 0;
    int m_minImageNum = 0;
    int m_maxImageNum = 0;
    int m_minGroupNum = 0;
    int m_maxGroupNum = 0;
    QJsonValue m_once;
    QString m_groupId;
    int m_groupIndex = 0;
    QString m_filePrefix;
    QString m_relativePath;
    uint m_taskType = Photos;

    QPushButton *m_uploadBtn = nullptr;
    QToolButton *m_backItem = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<VRDImaqCollectionCell *> m_cells;
    int m_assetPathArrShown = 0; // the captured items when the cells were made; the add item follows
    VRDImaqCollectionFooterView *m_footer = nullptr;
};

// Puts the capture screen (its layout name "VRDTaskImaqController") and the photo browser
// (storyboard "Task", "ImageBrowserController") into the screen registry.
void registerTaskImaqScreens();
