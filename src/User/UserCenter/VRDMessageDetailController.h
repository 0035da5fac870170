#pragma once

#include "ViewController.h"

class QLabel;
class QPlainTextEdit;

// One push message whole: its arrival time and its alert text, which the list's row may cut.
// The text is shown as sent (plain text), scrolls when long and can be selected and copied.
class VRDMessageDetailController : public ViewController
{
    Q_OBJECT
public:
    VRDMessageDetailController(const QString &dateText, const QString &alert, QWidget *parent = nullptr);

    QLabel *timeLabel() const { return m_timeLabel; }
    QPlainTextEdit *textView() const { return m_textView; }

private:
    QLabel *m_timeLabel;
    QPlainTextEdit *m_textView;
};
