#pragma once

#include <QString>

// One edit of a text field as the phone's change callback sees it: the replaced range of the
// old text and the text put there. Found from the texts before and after.
struct TextFieldEdit
{
    qsizetype location = 0;
    qsizetype length = 0;
    QString replacement;

    static TextFieldEdit between(const QString &before, const QString &after);
};
