/*
 * Builds an action sheet on the alert view by adding its buttons itself, so the destructive one
 * takes index 0 and cancel the last index.
 */
#include "ActionSheet.h"

ActionSheet::ActionSheet(const QString &title, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles,
                         QWidget *host)
    : AlertView(title, QString(), delegate, QString(), {}, host)
{
    // A null title means no such button; an empty but non-null one still adds a button.
    if (!destructiveButtonTitle.isNull())
        m_destructiveIndex = addButtonWithTitle(destructiveButtonTitle);
    for (const QString &other : otherButtonTitles)
        addButtonWithTitle(other);
    if (!cancelButtonTitle.isNull())
        m_cancelIndex = addButtonWithTitle(cancelButtonTitle);
}
