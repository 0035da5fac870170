#pragma once

#include "EmptyListPlaceholder.h"
#include "VRDMessageManager.h"
#include "ViewController.h"

class QListView;
class QToolButton;
class VRDMessageCell;
class VRDMessageListModel;

// The stored push messages, newest first, one a section. Opening the list marks them read, as
// does a message that arrives while it is open, which shows at once; a
// row shows its message whole when opened; a message goes by its delete action (swipe on the
// phone: the context menu or the Delete key here), all of them by the clear button after a
// question. Talks to no server.
class VRDMessageController : public ViewController, public EmptyDataSetSource
{
    Q_OBJECT
public:
    explicit VRDMessageController(QWidget *parent = nullptr);
    ~VRDMessageController() override;

    VRDMessageManager *msgManager() const { return m_msgManager; }
    std::shared_ptr<VRDMessageList> messages() const { return m_messages; }
    QListView *tableView() const { return m_tableView; }
    VRDMessageListModel *messageModel() const { return m_model; }
    QToolButton *clearButton() const { return m_clearButton; }
    EmptyListPlaceholder *placeholder() const { return m_placeholder; }

    int numberOfSections() const;
    int heightForRow(int section) const;
    void commitDelete(int section);
    // Pushes the message's whole text.
    void showMessage(int section);
    void clearMessage();

    // The empty list.
    QImage imageForEmptyDataSet() override;
    QString titleForEmptyDataSet() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void reloadData();
    // Messages stored while the list is open: shown at once, read as the list's are.
    void messagesArrived();

    VRDMessageManager *m_msgManager = nullptr;
    std::shared_ptr<VRDMessageList> m_messages;
    VRDMessageListModel *m_model;
    VRDMessageCell *m_cell;
    QListView *m_tableView;
    QToolButton *m_clearButton = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
};
