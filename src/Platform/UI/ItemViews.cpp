#include "ItemViews.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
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
        if (watched != m_view || !m_context || event->type() != QEvent::KeyPress)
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

// Reached with Tab: the current row, or the first one in sight when that is out of it, is
// marked, so the keys act on the row the worker sees marked.
class TabMark : public QObject
{
public:
    explicit TabMark(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            markRowInView();
        return false;
    }

private:
    void markRowInView()
    {
        QItemSelectionModel *selection = m_view->selectionModel();
        if (!selection)
            return;
        QModelIndex row = m_view->currentIndex();
        if (!row.isValid() || !m_view->viewport()->rect().intersects(m_view->visualRect(row)))
            row = m_view->indexAt(QPoint(1, 1));
        if (row.isValid() && !selection->isSelected(row))
            selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QAbstractItemView *m_view;
};

} // namespace

namespace ItemViews {

void onRowOpened(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open)
{
    // Clicks only: a double click's second press emits activated, not clicked.
    QObject::connect(view, &QAbstractItemView::clicked, context, open);
    new RowKeys(view, context, std::move(open));
    markRowOnTab(view);
}

void markRowOnTab(QAbstractItemView *view)
{
    new TabMark(view);
}

int textInset(const QWidget *view)
{
    // As the styles place an item's text: one pixel past the focus frame's margin.
    return RowInset + view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

void deselectAll(QAbstractItemView *view)
{
    // The current row stays: a list that gets the focus back without one makes its first row
    // current and scrolls there.
    if (QItemSelectionModel *selection = view->selectionModel())
        selection->clearSelection();
}

void markCurrentRow(QAbstractItemView *view)
{
    QItemSelectionModel *selection = view->selectionModel();
    if (!selection)
        return;
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
}

void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    QStyleOptionViewItem row(option);
    row.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    row.text.clear();
    row.icon = QIcon();
    if (!(row.state & QStyle::State_Selected))
        row.state &= ~QStyle::State_HasFocus;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, option.widget);
}

void InsetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    paintRowBackground(painter, row);
    QStyle *style = row.widget ? row.widget->style() : QApplication::style();
    // The content over it, without a second background.
    row.rect.adjust(RowInset, 0, -RowInset, 0);
    row.backgroundBrush = Qt::NoBrush;
    row.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);
}

} // namespace ItemViews
