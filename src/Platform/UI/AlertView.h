#pragma once

#include "Overlay.h"

#include <QStringList>

#include <functional>

class AlertView;
class QPushButton;

class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView *alert, int buttonIndex) = 0;
    // The alert went away without a button (as when the system cancels it).
    virtual void alertViewCancel(AlertView *) {}
};

// A non-blocking alert over the key window: title, message, buttons (the cancel button, when
// given, has index 0), a tag, a delegate or a completion block. It deletes itself once
// dismissed. Tests find the visible ones with visibleAlerts() and press a button.
class AlertView : public Overlay
{
    Q_OBJECT
public:
    using Completion = std::function<void(AlertView *alert, int buttonIndex)>;

    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {},
              QWidget *host = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Null once a delegate that is a QObject (a screen) has gone: its alert then calls nobody.
    AlertViewDelegate *delegate() const;
    void setDelegate(AlertViewDelegate *delegate);

    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    // What Return presses and where the focus starts: the only button, or the first one that
    // is not the cancel button; none in a sheet.
    int preferredButtonIndex() const;
    // A confirmation whose other button destroys work prefers its safe one (before show()).
    void setPreferredButtonIndex(int index) { m_preferredIndex = index; }
    QPushButton *buttonAtIndex(int index) const;

    // The block replaces the delegate: the alert answers itself.
    void setCompletionBlock(Completion completion);
    Completion completionBlock() const { return m_completion; }
    void showWithCompletionBlock(Completion completion);

    void show();
    // As a tap on the button: tells the delegate and the block, then goes away.
    void pressButton(int index);
    // Goes away without a button: the delegate's cancel, the block with the cancel index.
    void cancel();
    void dismissWithClickedButtonIndex(int index, bool animated);

    static QList<AlertView *> visibleAlerts();

signals:
    void clicked(int buttonIndex);
    void dismissed(int buttonIndex);

protected:
    // Action sheets stand at the bottom with their buttons in a column.
    virtual bool isSheet() const { return false; }
    virtual bool isDestructive(int) const { return false; }
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QStringList m_buttonTitles;
    int m_cancelIndex = -1;

private:
    void build();

    QString m_title;
    QString m_message;
    int m_tag = 0;
    int m_preferredIndex = -1; // -1: as preferredButtonIndex() says
    AlertViewDelegate *m_delegate = nullptr;
    // The delegate, when it is a QObject: it is called only while it lives.
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    Completion m_completion;
    QList<QPushButton *> m_buttons;
    bool m_built = false;
    bool m_done = false;
};
