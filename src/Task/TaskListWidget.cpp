#include "TaskListWidget.h"

#include "Assets.h"
#include "ImageCache.h"
#include "NavigationController.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "VRDCustomColor.h"
#include "VRDLog.h"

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
    delete screen;
}

TaskImages::TaskImages(QObject *context, const QSize &size)
    : m_context(context)
    , m_size(size)
{
}

QImage TaskImages::fitted(const QImage &image) const
{
    // Scaled once, not on every paint; the picture fills its square as the phone's did.
    return image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TaskImages::imageFor(const QModelIndex &index, QWidget *view)
{
    if (m_placeholder.isNull())
        m_placeholder = fitted(Assets::imageNamed(QStringLiteral("vrd_default")));
    if (index.model() && index.model() != m_model) {
        // A reload asks again for the pictures that did not come.
        m_model = index.model();
        QObject::connect(m_model, &QAbstractItemModel::modelReset, m_context, [this] {
            erase_if(m_images, [](const auto &entry) { return entry.value().isNull(); });
        });
    }
    const QString url = index.data(TaskListModel::ImageRole).toString();
    if (url.isEmpty())
        return m_placeholder;
    const auto known = m_images.constFind(url);
    if (known != m_images.constEnd())
        return known->isNull() ? m_placeholder : *known;
    m_images.insert(url, QImage());
    QPointer<QWidget> repaint(view);
    ImageCache::shared().loadImage(QUrl(url), m_context, [this, url, repaint](const QImage &image) {
        if (image.isNull())
            return;
        m_images.insert(url, fitted(image));
        if (repaint)
            repaint->update();
    });
    const QImage now = m_images.value(url); // a cached picture comes at once
    return now.isNull() ? m_placeholder : now;
}

} // namespace TaskListWidget
