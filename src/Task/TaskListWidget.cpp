/*
 * Builds the pieces the task lists share and loads the pictures their rows draw. makeTable and
 * makeSegmentedControl style stock widgets, while makeTaskDetail and push open a task's detail
 * screen from the screen registry. A row's painter asks TaskImages for each picture. It answers
 * from memory at once, or with the placeholder while ImageCache fetches the picture, and repaints
 * the view when the picture lands. Its shown check lets the cache ask whether any row on screen
 * still needs an address.
 */
#include "TaskListWidget.h"

#include "Assets.h"
#include "ImageCache.h"
#include "NavigationController.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "VRDCustomColor.h"
#include "VRDLog.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPointer>

namespace TaskListWidget {

QListView *makeTable(QWidget *parent, QAbstractItemModel *model, QAbstractItemDelegate *cell)
{
    auto *table = new QListView(parent);
    table->setFrameShape(QFrame::NoFrame);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows of one height: laying out thousands asks for no row's size.
    table->setUniformItemSizes(true);
    table->setStyleSheet(QStringLiteral("QListView::item { border-bottom: 1px solid rgb(217, 217, 217); }"));
    table->setModel(model);
    table->setItemDelegate(cell);
    return table;
}

SegmentedControl *makeSegmentedControl(const QStringList &titles, int pixelSize, QWidget *parent)
{
    auto *control = new SegmentedControl(titles, parent);
    QFont font = control->font();
    font.setPixelSize(pixelSize);
    control->setFont(font);
    control->setTextColor(VRDCustomColor::vrdTitleTextGrayColor());
    control->setTintColor(VRDCustomColor::vrdRedColor());
    control->setAutoFillBackground(true);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, Qt::white);
    control->setPalette(palette);
    return control;
}

ViewController *makeTaskDetail(const QString &taskId)
{
    ViewController *detail = Storyboard::instantiate(QStringLiteral("Task"), QStringLiteral("TaskDetailViewController"));
    // With no screen registered under that name, the caller gets nullptr and must not push.
    if (!detail)
        return nullptr;
    // The detail screen takes its task id as the property "Tid".
    detail->setProperty("Tid", taskId);
    detail->setHidesBottomBarWhenPushed(true);
    return detail;
}

void push(ViewController *source, ViewController *screen)
{
    if (NavigationController *nav = source->navigationController()) {
        nav->pushViewController(screen, true);
        return;
    }
    VRDLogError(QStringLiteral("%1 is outside a navigation stack: %2 not shown")
                    .arg(QString::fromLatin1(source->metaObject()->className()),
                         QString::fromLatin1(screen->metaObject()->className())));
    // Nothing took the screen, so it is deleted here instead of being left behind.
    delete screen;
}

TaskImages::TaskImages(QObject *context, const QSize &size)
    : m_context(context)
    , m_size(size)
{
}

QImage TaskImages::imageFor(const QModelIndex &index, QWidget *view)
{
    // Scaled once, on the first call, and then reused for every row without a picture.
    if (m_placeholder.isNull()) {
        // The picture fills its square as the phone's did.
        m_placeholder = Assets::imageNamed(QStringLiteral("vrd_default"))
                            .scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Connected once for each new model. Every reset clears the failed addresses, so a reload asks
    // for them again. The connection is tied to m_context and ends with that object.
    if (index.model() && index.model() != m_model) {
        // A reload asks again for the pictures that did not come.
        m_model = index.model();
        QObject::connect(m_model, &QAbstractItemModel::modelReset, m_context, [this] { m_missing.clear(); });
    }
    // The latest view drawn into is the one that shown() checks.
    if (auto *list = qobject_cast<QAbstractItemView *>(view))
        m_view = list;
    const QString url = index.data(TaskListModel::ImageRole).toString();
    if (url.isEmpty() || m_missing.contains(url))
        return m_placeholder;
    const auto known = m_images.constFind(url);
    if (known != m_images.constEnd())
        return *known;
    // A fetch that gave way to the rows shown meanwhile is asked for again.
    if (m_asked.contains(url) && ImageCache::shared().isLoading(QUrl(url)))
        return m_placeholder;
    m_asked.insert(url);
    QPointer<QWidget> repaint(view);
    ImageCache::shared().loadImage(
        QUrl(url), m_context,
        [this, url, repaint](const QImage &image) {
            m_asked.remove(url);
            if (image.isNull()) {
                m_missing.insert(url);
                return;
            }
            m_images.insert(url, image);
            if (repaint)
                repaint->update();
        },
        ImageCache::NoOption, m_size, [this, url] { return shown(url); });
    return m_images.value(url, m_placeholder); // a picture in memory comes at once
}

bool TaskImages::shown(const QString &url) const
{
    const QAbstractItemView *view = m_view;
    if (!view || !view->isVisible())
        return false;
    // The list may lie in a scrolled page of its own: what of it the page shows.
    const QRect area = view->viewport()->visibleRegion().boundingRect();
    if (area.isEmpty())
        return false;
    // Walks down from the row at the top of the visible area and stops at the first row below it
    // or at the model's end. For example, if rows 4 to 9 are in view, only those rows are checked.
    for (QModelIndex row = view->indexAt(area.topLeft()); row.isValid(); row = row.siblingAtRow(row.row() + 1)) {
        if (!view->visualRect(row).intersects(area))
            break;
        if (row.data(TaskListModel::ImageRole).toString() == url)
            return true;
    }
    return false;
}

} // namespace TaskListWidget
