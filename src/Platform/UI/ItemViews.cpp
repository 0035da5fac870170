#include "ItemViews.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>

namespace {

// The activation keys on the selected row; a row that is only current (deselected when the
// screen came back) is not opened, so the key selects it first.
class RowKeys : public QObject
{
public:
    RowKeys(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open)
        : QObject(view)
        , m_view(view)
        , m_context(context)
        , m_open(std::move(open))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress || !m_context)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space)
            return false;
        const QModelIndex current = m_view->currentIndex();
        const QItemSelectionModel *selection = m_view->selectionModel();
        if (!current.isValid() || !selection || !selection->isSelected(current))
            return false;
        m_open(current);
        return true;
    }

private:
    QAbstractItemView *m_view;
    QPointer<QObject> m_context;
    std::function<void(const QModelIndex &)> m_open;
};

} // namespace

namespace ItemViews {

void onRowOpened(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open)
{
    // Clicks only: a double click's second press emits activated, not clicked.
    QObject::connect(view, &QAbstractItemView::clicked, context, open);
    new RowKeys(view, context, std::move(open));
}

void setStaticRowInset(QListWidget *list)
{
    list->setStyleSheet(QStringLiteral("QListView::item { padding-left: %1px; padding-right: %1px; }").arg(RowInset));
}

} // namespace ItemViews
