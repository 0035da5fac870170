#pragma once

#include "AlertView.h"
#include "ViewController.h"

class QCheckBox;
class QListWidget;

// Settings: uploads over mobile data, deleting the uploaded files, clearing the caches.
class VRDSetViewController : public ViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    static constexpr int ClearUploadedTag = 1000;
    static constexpr int ClearCacheTag = 1001;

    explicit VRDSetViewController(QWidget *parent = nullptr);

    QCheckBox *gprsSwitch() const { return m_gprsSwitch; }
    QListWidget *tableView() const { return m_tableView; }

    void valueChanged(bool on);
    // Only the row index chooses the question.
    void tableView_didSelectRowAtIndexPath(int section, int row);

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;

private:
    void clearUploadedFiles();
    void clearCaches();

    QCheckBox *m_gprsSwitch = nullptr;
    QListWidget *m_tableView = nullptr;
};
