#pragma once

#include "AlertView.h"

// A column of choices at the bottom of the window. Indices: the destructive button first,
// then the others, the cancel button last.
class ActionSheet : public AlertView
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {},
                QWidget *host = nullptr);

    int destructiveButtonIndex() const { return m_destructiveIndex; }

protected:
    bool isSheet() const override { return true; }
    bool isDestructive(int index) const override { return index == m_destructiveIndex; }

private:
    int m_destructiveIndex = -1;
};
