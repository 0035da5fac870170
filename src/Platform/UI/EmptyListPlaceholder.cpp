/*
 * Lays a child widget over the list's viewport: an image and two text labels stacked between
 * stretches. Mouse events pass through it to the list. reloadEmptyDataSet() asks the source for
 * every part on each call. It shows the widget only when the model has no rows and the source
 * agrees. The constructor wires reloads to the model's row, reset and layout signals. An event
 * filter on the viewport keeps the geometry matched to resizes. attach() builds the placeholder
 * and evaluates it once straight away.
 */
#include "EmptyListPlaceholder.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

EmptyListPlaceholder::EmptyListPlaceholder(QAbstractItemView *view, EmptyDataSetSource *source)
    : QWidget(view->viewport())
    , m_view(view)
    , m_source(source)
    , m_image(new QLabel(this))
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QLabel *label : {m_image, m_title, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText); // titles may be a server's reply text
        layout->addWidget(label);
    }
    m_description->setStyleSheet(QStringLiteral("color: rgb(167, 167, 167); font-size: 13px;"));
    layout->addStretch();
    view->viewport()->installEventFilter(this);
    // Only the model set at construction is connected. A model given to the view later is read by
    // reloads but sends no signals here.
    if (QAbstractItemModel *model = view->model()) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &EmptyListPlaceholder::reloadEmptyDataSet);
        connect(model, &QAbstractItemModel::modelReset, this, &EmptyListPlaceholder::reloadEmptyDataSet);
        connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyListPlaceholder::reloadEmptyDataSet);
    }
}

EmptyListPlaceholder *EmptyListPlaceholder::attach(QAbstractItemView *view, EmptyDataSetSource *source)
{
    auto *placeholder = new EmptyListPlaceholder(view, source);
    placeholder->reloadEmptyDataSet();
    return placeholder;
}

void EmptyListPlaceholder::reloadEmptyDataSet()
{
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    // A view with no model counts as empty. rowCount() is asked only for the top level, so a tree
    // with no top-level rows is empty.
    const bool empty = !model || model->rowCount() == 0;
    if (!empty || !m_source || !m_source->emptyDataSetShouldDisplay()) {
        hide();
        return;
    }
    const QImage image = m_source->imageForEmptyDataSet();
    m_image->setPixmap(QPixmap::fromImage(image));
    // A null image hides its label so that it takes no room between the stretches.
    m_image->setVisible(!image.isNull());
    m_title->setText(m_source->titleForEmptyDataSet());
    m_title->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90); font-size: %1px;")
                               .arg(m_source->titleFontSizeForEmptyDataSet()));
    const QColor background = m_source->backgroundColorForEmptyDataSet();
    // Filling is switched off again when a later reload returns an invalid colour, so the list
    // shows through.
    setAutoFillBackground(background.isValid());
    if (background.isValid()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, background);
        setPalette(palette);
        setBackgroundRole(QPalette::Window); // not the list's own (Base)
    }
    m_title->setVisible(!m_title->text().isEmpty());
    m_description->setText(m_source->descriptionForEmptyDataSet());
    m_description->setVisible(!m_description->text().isEmpty());
    // The geometry is set on every reload as well as on resize, because the placeholder may have
    // stayed hidden through earlier resizes.
    setGeometry(m_view->viewport()->rect());
    show();
    // raise() keeps the placeholder above any other children of the viewport.
    raise();
}

QString EmptyListPlaceholder::title() const
{
    return m_title->text();
}

bool EmptyListPlaceholder::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view->viewport()->rect());
    // The event is never consumed, so the viewport still resizes normally.
    return QWidget::eventFilter(watched, event);
}
