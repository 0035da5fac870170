#include "TaskListWidget.h"

#include "Assets.h"
#include "ImageCache.h"
#include "NavigationController.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "VRDCustomColor.h"
#include "VRDLog.h"

#include <QLabel>
#include <QListWidget>

namespace TaskListWidget {

QListWidget *makeTable(QWidget *parent)
{
    auto *table = new QListWidget(parent);
    table->setFrameShape(QFrame::NoFrame);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid rgb(217, 217, 217); }"));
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

void addRow(QListWidget *table, QWidget *cell, int height)
{
    auto *item = new QListWidgetItem(table);
    item->setSizeHint(QSize(0, height));
    table->setItemWidget(item, cell);
}

void setTaskImage(QLabel *view, const QString &url)
{
    const QImage placeholder = Assets::imageNamed(QStringLiteral("vrd_default"));
    if (!url.isEmpty())
        ImageCache::setImageWithURL(view, QUrl(url), placeholder);
    else
        view->setPixmap(QPixmap::fromImage(placeholder));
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

} // namespace TaskListWidget
