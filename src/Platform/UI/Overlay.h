#pragma once

#include <QPointer>
#include <QWidget>

// A widget that covers a host widget (by default the key window) and follows its size:
// the base of alerts, sheets, the HUD and presented screens. Without any window it becomes
// a phone-sized window of its own.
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

private:
    QPointer<QWidget> m_host;
};
