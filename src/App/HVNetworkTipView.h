#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
struct Notification;

// The "no network" overlay: a tip and a reload button. Reload, or the network coming back,
// runs the retry action on its target (while the target lives) and takes the overlay away.
// Taking it away hides it and ends its watch of the network until it shows again; the view it
// was shown in keeps owning it.
class HVNetworkTipView : public QWidget
{
    Q_OBJECT
public:
    explicit HVNetworkTipView(QWidget *parent = nullptr);
    HVNetworkTipView(QObject *retryTarget, std::function<void()> retryAction, QWidget *parent = nullptr);
    ~HVNetworkTipView() override;

    QString msg() const { return m_msg; }
    // Shown by the next showInView; an empty text keeps the default tip.
    void setMsg(const QString &msg) { m_msg = msg; }
    QObject *retryTarget() const { return m_retryTarget; }
    void setRetryTarget(QObject *target) { m_retryTarget = target; }
    void setRetryAction(std::function<void()> action) { m_retryAction = std::move(action); }
    bool registerNotif() const { return m_registerNotif; }

    QLabel *tipLabel() const { return m_tipLabel; }
    QPushButton *actionBtn() const { return m_actionBtn; }

    // Covers the view from its top, as large as the screen (49 points less above a tab
    // bar), on top of everything else in it.
    void showInView(QWidget *view, bool belowNav, bool upTab);
    void reloadAction();
    void removeFromSuperview();

protected:
    bool event(QEvent *event) override;

private:
    void didMoveToSuperview();
    void reachabilityChanged(const Notification &note);

    QString m_msg;
    QPointer<QObject> m_retryTarget;
    std::function<void()> m_retryAction;
    bool m_registerNotif = false;
    QLabel *m_tipLabel;
    QPushButton *m_actionBtn;
};
