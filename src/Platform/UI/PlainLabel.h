#pragma once

#include <QLabel>

// A label for text from outside: the service, a page, a scanned code or the worker. It shows
// the characters as they are; a plain QLabel would guess rich text and draw markup (pictures
// of local files included) from them.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};
