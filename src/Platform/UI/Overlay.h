#pragma once

#include <QPointer>
#include <QWidget>

// A widget that covers a host widget (by default the key window) and follows its size:
// the base of alerts, sheets, the HUD and presented screens. Without any window it becomes
// a phone-sized window of its own. While it holds the keyboard focus, Tab stays within it;
// when it goes, the focus goes back to where it was before it showed.
class Overlay : public QWidget
{
    Q_OBJECT
public:
    explicit Overlay(QWidget *host = nullptr);

    QWidget *host() const { return m_host; }
    // Covers the host and comes to the top.
    void showOverlay();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_focusBefore;
};
